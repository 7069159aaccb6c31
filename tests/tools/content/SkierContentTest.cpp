// The skier template as the rag doll, the balance joints and the animation mixer read it.
#include "game/physics/CollisionSetP2.h"
#include "game/physics/EllipsoidShapeP2.h"
#include "game/physics/RagDollP2.h"
#include "game/physics/SystemP2.h"
#include "platform/foundation/math/OrientedBoxFit.h"
#include "platform/foundation/scene/Animation.h"
#include "platform/foundation/scene/Bone.h"
#include "platform/foundation/scene/Mixer.h"
#include "platform/foundation/scene/SkinningShader.h"
#include "tests/support/SkierPoses.h"
#include "tests/tools/content/ContentFixture.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <tuple>

using namespace Du3;

namespace {

// The skier's sixteen bodies: the bone, where it ends, and the offset of one without an end.
struct DollBone {
    const char* name;
    const char* end;
    Vector3 offset;
    const char* parent; // what the nearest-ancestor rule must find
};

const DollBone kDoll[] = {
    {"bkn_c", nullptr, {0, 0, 0}, nullptr},
    {"hft_r", "kni_r", {}, "bkn_c"},
    {"hft_l", "kni_l", {}, "bkn_c"},
    {"kni_r", "frs_r", {}, "hft_r"},
    {"kni_l", "frs_l", {}, "hft_l"},
    {"elb_2_r", "hnd_r", {}, "slt_2_r"},
    {"elb_2_l", "hnd_l", {}, "slt_2_l"},
    {"slt_2_r", "elb_2_r", {}, "brs_c"},
    {"slt_2_l", "elb_2_l", {}, "brs_c"},
    {"rkn_c", "slt_c", {}, "bkn_c"},
    {"brs_c", "slt_c", {}, "rkn_c"},
    {"hls_1_c", nullptr, {0, 0.2f, 0}, "brs_c"},
    {"ctrl_stk_r", nullptr, {0, 0, -0.6f}, "elb_2_r"},
    {"ctrl_stk_l", nullptr, {0, 0, -0.6f}, "elb_2_l"},
    {"frs_r", nullptr, {0, -0.1f, 0}, "kni_r"},
    {"frs_l", nullptr, {0, -0.1f, 0}, "kni_l"},
};

class SkierContentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        skier = LoadRoot("scene/skier/skier");
        ASSERT_NE(skier, nullptr);
        skeleton = DynamicCast<Bone>(skier->GetObjectByName("bkn_c"));
        ASSERT_NE(skeleton, nullptr);
        ASSERT_NE(skeleton->GetMixer(), nullptr);
        skier->UpdateGS(0.0);
    }

    Pointer<Node> skier;
    Bone* skeleton = nullptr;
};

TEST_F(SkierContentTest, TheRagDollFindsEachBonesParentByTheNearestAncestor)
{
    SystemP2 world(0.01f);
    CollisionSetP2 shapes;
    GeometricShapeP2* shape = shapes.AddShape(std::make_unique<EllipsoidShapeP2>(0.05f, 0.1f, 0.05f));
    shapes.Build();
    auto* doll = new RagDollP2(world, skeleton, skeleton);
    world.AddManipulator(doll);
    for (const DollBone& def : kDoll) {
        RagDollBoneSpecP2 settings;
        settings.doll = doll;
        settings.nodeName = def.name;
        settings.offset = def.offset;
        settings.mass = 5;
        settings.inertiaLimp = settings.inertiaRacing = Matrix3::Diagonal(0.1f, 0.1f, 0.1f);
        settings.shape = shape;
        ASSERT_NE(doll->AddBone(def.end, settings), nullptr) << def.name;
    }
    doll->LinkBones();
    ASSERT_EQ(doll->GetBones().size(), std::size(kDoll));
    for (size_t i = 0; i < std::size(kDoll); ++i) {
        const RagDollBoneP2* bone = doll->GetBones()[i];
        const std::string parent = bone->mpParent ? bone->mpParent->mspNode->GetName().c_str() : "";
        EXPECT_EQ(parent, kDoll[i].parent ? kDoll[i].parent : "") << kDoll[i].name;
        // A bone along +x or +z has a degenerate frame.
        if (kDoll[i].end) {
            const Vector3 along = (bone->mspEndNode->GetWorldTranslate() - bone->mspNode->GetWorldTranslate()).Normalized();
            EXPECT_LT(Math::FAbs(along.Dot(Vector3::UnitX())), 0.99f) << kDoll[i].name;
            EXPECT_LT(along.Dot(Vector3::UnitZ()), 0.99f) << kDoll[i].name;
        }
    }
    EXPECT_EQ(doll->GetRootBone()->mspNode->GetName(), String("bkn_c"));
}

TEST_F(SkierContentTest, FeetStandWhereTheBalanceJointsHoldTheSkisAndTheSkisSpanTwoUnits)
{
    for (const char* foot : {"frs_r", "frs_l"}) {
        auto* bone = DynamicCast<Bone>(skeleton->GetObjectByName(foot));
        ASSERT_NE(bone, nullptr);
        EXPECT_NEAR(bone->GetPoseWorldTranslate().y, 0.09f, 0.005f) << foot;
        EXPECT_NEAR(bone->GetWorldTranslate().y, 0.09f, 0.005f) << foot;
    }
    // The right foot is on the skier's right (-x, facing +z).
    EXPECT_LT(skeleton->GetObjectByName("frs_r") ? DynamicCast<Spatial>(skeleton->GetObjectByName("frs_r"))->GetWorldTranslate().x : 0, 0.0f);
    auto* ski = DynamicCast<TriMesh>(skier->GetObjectByName("game_skiShape"));
    ASSERT_NE(ski, nullptr);
    float low = 1e9f, high = -1e9f, bottom = 1e9f;
    for (const Vector3& v : ski->GetVertices()->GetData()) {
        low = std::min(low, v.z);
        high = std::max(high, v.z);
        bottom = std::min(bottom, v.y);
    }
    EXPECT_NEAR(low, -1.0f, 0.01f);
    EXPECT_NEAR(high, 1.0f, 0.01f);
    // Hung below a foot, the ski's running surface lies on the snow under the main body (0.1 below it).
    auto* holder = DynamicCast<Spatial>(skier->GetObjectByName("game_ski"));
    EXPECT_NEAR(0.09f + holder->GetLocalTranslate().y + bottom, -0.1f, 0.02f);
}

// The pole bone's body: at its hand plus 0.6 along the pole node's -z turned by the mesh's fitted
// box; the pole runs there, so the body lies inside the pole.
TEST_F(SkierContentTest, ThePoleBodySitsInsideThePole)
{
    auto* shape = DynamicCast<TriMesh>(skier->GetObjectByName("game_poleShape"));
    ASSERT_NE(shape, nullptr);
    const std::vector<Vector3>& vertices = shape->GetVertices()->GetData();
    const Box3 box = FitOrientedBox(vertices.data(), int(vertices.size()));
    const Matrix3 axes = Matrix3::FromColumns(box.axis[0], box.axis[1], box.axis[2]);
    float length = 0;
    for (const Vector3& v : vertices)
        length = std::max(length, -v.z);
    EXPECT_NEAR(length, 1.2f, 0.01f);
    for (const char* hand : {"ctrl_stk_r", "ctrl_stk_l"}) {
        // The avatar builder hangs a copy of the pole node below the holder.
        Pointer<Spatial> pole = DynamicCast<Spatial>(skier->GetObjectByName("game_pole")->Copy().Get());
        auto* holder = DynamicCast<Node>(skeleton->GetObjectByName(hand));
        holder->AttachChild(pole);
        skier->UpdateGS(0.0);
        const Matrix3 orientation = pole->GetWorldRotate() * axes;
        const Vector3 centre = holder->GetWorldTranslate() + orientation * Vector3(0, 0, -0.6f);
        const Vector3 inPole = pole->GetWorldRotate().Transpose() * (centre - pole->GetWorldTranslate());
        EXPECT_NEAR(inPole.x, 0.0f, 0.01f) << hand;
        EXPECT_NEAR(inPole.y, 0.0f, 0.01f) << hand;
        EXPECT_NEAR(inPole.z, -0.6f, 0.01f) << hand;
        // Down and back, the tip above the snow.
        const Vector3 tip = pole->GetWorldTranslate() + pole->GetWorldRotate() * Vector3(0, 0, -1.2f);
        EXPECT_GT(tip.y, -0.05f) << hand;
        EXPECT_LT(tip.z, holder->GetWorldTranslate().z) << hand;
        holder->DetachChild(pole);
    }
}

std::vector<std::string> AnimationNames()
{
    std::vector<std::string> names;
    char name[32];
    for (int l = 1; l <= 3; ++l)
        for (int h = 1; h <= 3; ++h)
            for (int s = 1; s <= 2; ++s)
                for (int k = 1; k <= 2; ++k) {
                    std::snprintf(name, sizeof(name), "h%ul%us%uk%u", h, l, s, k);
                    names.push_back(name);
                    std::snprintf(name, sizeof(name), "h%ul%us%uz%uk%u", h, l, s, 1, k);
                    names.push_back(name);
                }
    for (int j = 1; j <= 3; ++j)
        for (int l = 1; l <= 3; ++l) {
            std::snprintf(name, sizeof(name), "j%ul%u", j, l);
            names.push_back(name);
        }
    for (int i = 1; i <= 6; ++i)
        names.push_back("ziel_c_0" + std::to_string(i));
    for (int i = 1; i <= 3; ++i)
        names.push_back("start_c_0" + std::to_string(i));
    names.push_back("menu");
    return names;
}

// Plays one animation alone and answers the pose it gives at the time.
struct PoseProbe {
    Bone* skeleton;
    Vector3 Joint(const char* bone) const
    {
        return DynamicCast<Bone>(skeleton->GetObjectByName(bone))->GetPoseWorldTranslate();
    }
    void Show(int index, double time)
    {
        Mixer* mixer = skeleton->GetMixer();
        for (int i = 0; i < mixer->GetNumAnimations(); ++i)
            mixer->StopAnimation(i);
        mixer->StartAnimation(index, true, 1.0f, 0.0, 1.0f, 0.0f);
        mixer->Evaluate(0.0);
        mixer->Evaluate(time);
    }
};

TEST_F(SkierContentTest, AnimationsKeyOnlyTheSkeletonsBonesAndKeepTheFeetOnTheSkis)
{
    std::set<std::string> bones;
    std::vector<Object*> all;
    for (const char* name : {"bkn_c", "hft_r", "hft_l", "kni_r", "kni_l", "frs_r", "frs_l", "elb_2_r", "elb_2_l", "hnd_r",
                             "hnd_l", "slt_2_r", "slt_2_l", "rkn_c", "brs_c", "slt_c", "hls_1_c", "ctrl_stk_r",
                             "ctrl_stk_l", "kfr_c"})
        bones.insert(name);
    Mixer* mixer = skeleton->GetMixer();
    std::map<std::string, int> index;
    for (const std::string& name : AnimationNames()) {
        std::vector<Pointer<Object>> objects = LoadObjects(("scene/skier/ani/" + name).c_str());
        ASSERT_EQ(objects.size(), 1u) << name;
        auto* animation = DynamicCast<Animation>(objects[0].Get());
        ASSERT_NE(animation, nullptr) << name;
        EXPECT_GT(animation->GetDuration(), 0.0f) << name;
        ASSERT_EQ(animation->GetTrackQuantity(), int(bones.size())) << name;
        for (int t = 0; t < animation->GetTrackQuantity(); ++t) {
            EXPECT_EQ(bones.count(animation->GetTrack(t).boneName.c_str()), 1u) << name;
            EXPECT_GE(animation->GetTrack(t).times.size(), 2u) << name;
        }
        index[name] = mixer->RegisterAnimation(animation);
    }
    PoseProbe probe{skeleton};
    // Racing and jumping, the feet stay 0.09 above the main body, where the ski joints hold them.
    for (const auto& [name, i] : index) {
        if (name[0] != 'h' && name[0] != 'j')
            continue;
        for (double time : {0.0, 0.3, 0.7}) {
            probe.Show(i, time);
            for (const char* foot : {"frs_r", "frs_l"})
                EXPECT_NEAR(probe.Joint(foot).y, 0.09f, 0.01f) << name << " " << foot;
        }
    }
    // Each axis of the grid changes the pose: stance the pelvis height, lean its side, grip the
    // feet's roll, turn the hands.
    auto pelvis = [&](const char* name) {
        probe.Show(index[name], 0.0);
        return probe.Joint("bkn_c");
    };
    EXPECT_LT(pelvis("h1l2s1k1").y + 0.1f, pelvis("h2l2s1k1").y);
    EXPECT_LT(pelvis("h2l2s1k1").y + 0.05f, pelvis("h3l2s1k1").y);
    EXPECT_GT(pelvis("h2l1s1k1").x, pelvis("h2l2s1k1").x + 0.1f);
    EXPECT_LT(pelvis("h2l3s1k1").x, pelvis("h2l2s1k1").x - 0.1f);
    auto roll = [&](const char* name) {
        probe.Show(index[name], 0.0);
        return DynamicCast<Bone>(skeleton->GetObjectByName("frs_r"))->GetPoseWorldRotate().GetColumn(1).x;
    };
    EXPECT_GT(Math::FAbs(roll("h2l3s2k1") - roll("h2l3s1k1")), 0.1f);
    auto hand = [&](const char* name) {
        probe.Show(index[name], 0.0);
        return probe.Joint("hnd_r");
    };
    EXPECT_GT((hand("h2l2s1k2") - hand("h2l2s1k1")).Length(), 0.03f);
    // The physics test mode's grid is the same poses under its own names.
    EXPECT_EQ(pelvis("h3l1s2z1k2"), pelvis("h3l1s2k2"));
    // The loops end where they start.
    for (const char* name : {"h2l2s1k1", "j2l2", "menu"}) {
        Animation* animation = mixer->GetAnimation(index[name]);
        probe.Show(index[name], 0.0);
        const Vector3 first = probe.Joint("hnd_l");
        probe.Show(index[name], animation->GetDuration() - 1e-4);
        EXPECT_LT((probe.Joint("hnd_l") - first).Length(), 0.005f) << name;
    }
}

// The skinned parts: each shape, the bones it follows, and whether each vertex follows one bone
// alone (by its side for the gloves and the boots).
struct SkinnedPart {
    std::string shape;
    std::set<std::string> bones;
    bool rigid;
};

std::vector<SkinnedPart> SkinnedParts()
{
    std::vector<SkinnedPart> parts;
    for (const char* g : {"male", "female"}) {
        const std::string gender = g;
        // The dress ends above the boots and short of the gloves.
        parts.push_back({gender + "_dressShape",
                         {"bkn_c", "rkn_c", "brs_c", "slt_c", "hls_1_c", "hft_r", "kni_r", "hft_l", "kni_l", "slt_2_r",
                          "elb_2_r", "slt_2_l", "elb_2_l"},
                         false});
        for (const char* part : {"_faceShape", "_helmetShape", "_glassframeShape", "_glassShape"})
            parts.push_back({gender + part, {"kfr_c"}, true});
        parts.push_back({gender + "_glovesShape", {"hnd_r", "hnd_l"}, true});
    }
    parts.push_back({"shoesShape", {"frs_r", "frs_l"}, true});
    return parts;
}

// Each bone's reach: from its joint to each child bone's joint (its joint alone at an end).
using Reach = std::map<const Spatial*, std::vector<std::pair<Vector3, Vector3>>>;
Reach BoneReach(Bone& skeleton)
{
    Reach reach;
    std::function<void(Node&)> walk = [&](Node& bone) {
        std::vector<std::pair<Vector3, Vector3>>& segments = reach[&bone];
        for (int i = 0; i < bone.GetQuantity(); ++i) {
            if (auto* child = DynamicCast<Bone>(bone.GetChild(i))) {
                segments.emplace_back(bone.GetWorldTranslate(), child->GetWorldTranslate());
                walk(*child);
            }
        }
        if (segments.empty())
            segments.emplace_back(bone.GetWorldTranslate(), bone.GetWorldTranslate());
    };
    walk(skeleton);
    return reach;
}

// How far the point is from the bones that weigh the vertex.
float DistanceToBones(const Vector3& p, const SkinningShader& skin, size_t vertex, const Reach& reach)
{
    float nearest = 1e9f;
    for (size_t k = vertex * SkinningShader::INFLUENCES; k < (vertex + 1) * SkinningShader::INFLUENCES; ++k) {
        if (skin.GetWeights()[k] <= 0.0f)
            continue;
        for (const auto& [a, b] : reach.at(skin.GetBone(skin.GetBoneIndices()[k]))) {
            const Vector3 ab = b - a;
            const float t = ab.Dot(ab) > 0.0f ? std::clamp((p - a).Dot(ab) / ab.Dot(ab), 0.0f, 1.0f) : 0.0f;
            nearest = std::min(nearest, (p - (a + ab * t)).Length());
        }
    }
    return nearest;
}

// Every body part carries the skinning effect of the skeleton in its own file, lies beside the
// skeleton (never below a bone it follows: the bones' links would close a cycle a load refuses),
// weighs each vertex to one (the rigid parts to their one bone), and at the rest pose stands where
// it was modelled.
TEST_F(SkierContentTest, TheBodyIsSkinnedToItsSkeletonBesideIt)
{
    for (const SkinnedPart& part : SkinnedParts()) {
        SCOPED_TRACE(part.shape);
        auto* shape = DynamicCast<TriMesh>(skier->GetObjectByName(part.shape.c_str()));
        ASSERT_NE(shape, nullptr);
        auto* skin = DynamicCast<SkinningShader>(shape->GetEffect());
        ASSERT_NE(skin, nullptr);
        EXPECT_GE(skin->GetTextureQuantity(), 1);
        std::set<std::string> names;
        for (int b = 0; b < skin->GetBoneQuantity(); ++b) {
            Spatial* bone = skin->GetBone(b);
            names.insert(bone->GetName().c_str());
            EXPECT_EQ(skeleton->GetObjectByName(bone->GetName()), bone) << bone->GetName().c_str();
            for (Spatial* above = shape->GetParent(); above; above = above->GetParent())
                EXPECT_NE(above, bone) << "below its bone " << bone->GetName().c_str();
        }
        EXPECT_EQ(names, part.bones);

        const std::vector<Vector3>& vertices = shape->GetVertices()->GetData();
        ASSERT_EQ(skin->GetWeights().size(), vertices.size() * SkinningShader::INFLUENCES);
        for (size_t v = 0; v < vertices.size(); ++v) {
            float sum = 0;
            int bones = 0;
            for (size_t k = v * SkinningShader::INFLUENCES; k < (v + 1) * SkinningShader::INFLUENCES; ++k) {
                ASSERT_GE(skin->GetWeights()[k], 0.0f);
                sum += skin->GetWeights()[k];
                if (skin->GetWeights()[k] > 0.0f) {
                    ++bones;
                    // The gloves and boots follow the hand or foot of their side (the right is -x).
                    if (part.rigid && part.bones.size() == 2) {
                        const std::string bone = skin->GetBone(skin->GetBoneIndices()[k])->GetName().c_str();
                        EXPECT_EQ(bone.back() == 'r', vertices[v].x < 0.0f) << v;
                    }
                }
            }
            EXPECT_NEAR(sum, 1.0f, 1e-5f) << v;
            if (part.rigid) {
                EXPECT_EQ(bones, 1) << v;
            }
        }
        std::vector<Vector3> placed;
        skin->Deform(shape->GetWorld(), vertices, nullptr, placed, nullptr);
        float moved = 0;
        for (size_t v = 0; v < vertices.size(); ++v)
            moved = std::max(moved, (placed[v] - vertices[v]).Length());
        EXPECT_LT(moved, 1e-5f);
    }
}

// Bent by jumping, pushing off, cheering and falling, the body follows the skeleton: no vertex
// strays from the bones further than it lay from them at rest, the joints blend (no triangle is
// torn long across a bend) and what coincides at rest stays together (no crack opens at a seam).
TEST_F(SkierContentTest, APosedSkeletonBendsTheBodyWithoutTearing)
{
    struct Rest {
        TriMesh* shape;
        SkinningShader* skin;
        std::vector<float> distance;
    };
    std::vector<Rest> rest;
    const Reach restReach = BoneReach(*skeleton);
    for (const SkinnedPart& part : SkinnedParts()) {
        auto* shape = DynamicCast<TriMesh>(skier->GetObjectByName(part.shape.c_str()));
        ASSERT_NE(shape, nullptr) << part.shape;
        Rest entry{shape, DynamicCast<SkinningShader>(shape->GetEffect()), {}};
        ASSERT_NE(entry.skin, nullptr) << part.shape;
        const std::vector<Vector3>& vertices = shape->GetVertices()->GetData();
        for (size_t v = 0; v < vertices.size(); ++v)
            entry.distance.push_back(DistanceToBones(vertices[v], *entry.skin, v, restReach));
        rest.push_back(entry);
    }
    double clock = 0;
    for (const SkierPoses::Pose& pose : SkierPoses::kPoses) {
        SCOPED_TRACE(pose.name);
        ShowPose(*skier, *skeleton, pose, clock);
        if (HasFatalFailure())
            return;
        const Reach posedReach = BoneReach(*skeleton);
        for (const Rest& part : rest) {
            SCOPED_TRACE(part.shape->GetName().c_str());
            const std::vector<Vector3>& vertices = part.shape->GetVertices()->GetData();
            std::vector<Vector3> placed;
            part.skin->Deform(part.shape->GetWorld(), vertices, nullptr, placed, nullptr);
            float strayed = 0, stretched = 0, cracked = 0;
            for (size_t v = 0; v < vertices.size(); ++v)
                strayed = std::max(strayed, DistanceToBones(placed[v], *part.skin, v, posedReach) - part.distance[v]);
            const std::vector<int32_t>& triangles = part.shape->GetIndices()->GetData();
            for (size_t t = 0; t < triangles.size(); t += 3) {
                for (int e = 0; e < 3; ++e) {
                    const size_t a = size_t(triangles[t + size_t(e)]), b = size_t(triangles[t + size_t(e + 1) % 3]);
                    const float before = (vertices[a] - vertices[b]).Length();
                    if (before > 1e-4f)
                        stretched = std::max(stretched, (placed[a] - placed[b]).Length() / before);
                }
            }
            std::map<std::tuple<float, float, float>, size_t> first;
            for (size_t v = 0; v < vertices.size(); ++v) {
                const auto [at, fresh] = first.emplace(std::make_tuple(vertices[v].x, vertices[v].y, vertices[v].z), v);
                if (!fresh)
                    cracked = std::max(cracked, (placed[v] - placed[at->second]).Length());
            }
            // A body left at its modelled stance strays by the bones' whole movement; a joint that
            // hands its vertices from bone to bone without a blend stretches triangles over 2.3 times.
            EXPECT_LT(strayed, 0.04f);
            EXPECT_LT(stretched, 2.0f);
            EXPECT_LT(cracked, 1e-5f);
        }
    }
}

} // namespace
