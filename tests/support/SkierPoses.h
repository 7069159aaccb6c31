#pragma once

#include "platform/foundation/math/Math.h"
#include "platform/foundation/math/Matrix3.h"
#include "platform/foundation/scene/Bone.h"
#include "platform/foundation/scene/Mixer.h"
#include "platform/foundation/scene/MixerController.h"
#include "platform/foundation/scene/SkinningShader.h"
#include "platform/foundation/scene/TriMesh.h"

#include <gtest/gtest.h>

#include <vector>

// Poses of the generated skier's skeleton that bend its skinned body: frames of a jump, of the
// push-off and of a cheer, and a fall whose bones are bent through their mixer controllers, as a
// rag doll writes its bodies into the skeleton that is drawn; and where the skins put the body.
namespace SkierPoses {

struct Pose {
    const char* name;
    const char* animation; // null: the fall
    double time;           // into the animation
};

inline constexpr Pose kPoses[] = {
    {"jump", "j1l3", 0.25}, {"push", "start_c_03", 0.8}, {"cheer", "ziel_c_03", 1.2}, {"fall", nullptr, 0.0}};

inline void Release(Du3::Node& skeleton)
{
    if (auto* controller = Du3::DynamicCast<Du3::MixerController>(skeleton.GetController(0)))
        controller->SetOverride(false);
    for (int i = 0; i < skeleton.GetQuantity(); ++i) {
        if (auto* child = Du3::DynamicCast<Du3::Node>(skeleton.GetChild(i)))
            Release(*child);
    }
}

// Shows the mixer's animation at the time: the other animations stopped and the bones' overrides
// released, the scene updated once to start it and once at the time. clock is the scene's time
// (moved on).
inline void ShowAnimation(Du3::Node& scene, Du3::Bone& skeleton, int animation, double time, double& clock)
{
    Release(skeleton);
    Du3::Mixer* mixer = skeleton.GetMixer();
    for (int i = 0; i < mixer->GetNumAnimations(); ++i)
        mixer->StopAnimation(i);
    mixer->StartAnimation(animation, true, 1.0f, 0.0, 1.0f, 0.0f);
    clock += 10.0;
    scene.UpdateGS(clock);
    clock += time;
    scene.UpdateGS(clock);
}

// The fall: on the side, the pelvis dropped, the right knee bent hard, the arms flung out, the back
// bent and twisted, the head turned.
inline void ShowFall(Du3::Node& scene, Du3::Bone& skeleton, double& clock)
{
    struct Bend {
        const char* bone;
        Matrix3 turn;
        float drop;
    };
    const float deg = Math::DEG_TO_RAD;
    const Bend bends[] = {
        {"bkn_c", Matrix3::RotationZ(70 * deg) * Matrix3::RotationX(-20 * deg), 0.55f},
        {"hft_r", Matrix3::RotationX(-75 * deg), 0},
        {"kni_r", Matrix3::RotationX(110 * deg), 0},
        {"hft_l", Matrix3::RotationX(25 * deg) * Matrix3::RotationZ(20 * deg), 0},
        {"kni_l", Matrix3::RotationX(35 * deg), 0},
        {"rkn_c", Matrix3::RotationX(30 * deg), 0},
        {"brs_c", Matrix3::RotationY(25 * deg), 0},
        {"hls_1_c", Matrix3::RotationZ(-35 * deg) * Matrix3::RotationX(20 * deg), 0},
        {"slt_2_r", Matrix3::RotationZ(-110 * deg), 0},
        {"elb_2_r", Matrix3::RotationX(-70 * deg), 0},
        {"slt_2_l", Matrix3::RotationX(-60 * deg) * Matrix3::RotationZ(40 * deg), 0},
        {"elb_2_l", Matrix3::RotationX(-95 * deg), 0},
    };
    for (const Bend& bend : bends) {
        auto* bone = Du3::DynamicCast<Du3::Bone>(skeleton.GetObjectByName(bend.bone));
        ASSERT_NE(bone, nullptr) << bend.bone;
        auto* controller = Du3::DynamicCast<Du3::MixerController>(bone->GetController(0));
        ASSERT_NE(controller, nullptr) << bend.bone;
        // From the rest pose the bones carry as their pose.
        controller->setRotation(bone->GetPoseRotate() * bend.turn);
        controller->setTranslation(bone->GetPoseTranslate() - Vector3(0, bend.drop, 0));
        controller->SetOverride(true);
    }
    clock += 10.0;
    scene.UpdateGS(clock);
}

// The skinned shapes below a node.
inline void CollectSkinned(Du3::Spatial* spatial, std::vector<Du3::TriMesh*>& shapes)
{
    if (auto* mesh = Du3::DynamicCast<Du3::TriMesh>(spatial); mesh && Du3::DynamicCast<Du3::SkinningShader>(mesh->GetEffect()))
        shapes.push_back(mesh);
    if (auto* node = Du3::DynamicCast<Du3::Node>(spatial)) {
        for (int i = 0; i < node->GetQuantity(); ++i)
            CollectSkinned(node->GetChild(i), shapes);
    }
}

// The middle of the shape's vertices as its skin places them (those of one bone where named).
inline Vector3 PlacedMiddle(Du3::TriMesh& shape, const char* bone = nullptr)
{
    auto* skin = Du3::DynamicCast<Du3::SkinningShader>(shape.GetEffect());
    std::vector<Vector3> placed;
    skin->Deform(shape.GetWorld(), shape.GetVertices()->GetData(), nullptr, placed, nullptr);
    Vector3 sum;
    int count = 0;
    for (size_t v = 0; v < placed.size(); ++v) {
        const int index = skin->GetBoneIndices()[v * Du3::SkinningShader::INFLUENCES];
        if (!bone || skin->GetBone(index)->GetName() == bone) {
            sum += placed[v];
            ++count;
        }
    }
    return count ? sum / float(count) : sum;
}

} // namespace SkierPoses
