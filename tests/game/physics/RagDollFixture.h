/*
 * Builds the rag doll test world: a named skeleton of Du3::Bone nodes from a static table, sixteen
 * bone specs from a second table, six collision shapes and, if asked, a flat ground mesh.
 * RagDollWorld's constructor runs its steps in a fixed order: shapes and ground are registered
 * before mShapes.Build, every bone is added before LinkBones, and the doll becomes a manipulator
 * before mWorld.AddBodies. The pose and display skeletons are either one shared tree or two trees
 * built separately, and the display tree may lack one node. Tests reach the bones by node name
 * through Bone.
 */
#pragma once

#include "game/physics/CollisionSetP2.h"
#include "game/physics/CuboidShapeP2.h"
#include "game/physics/EllipsoidShapeP2.h"
#include "game/physics/RagDollP2.h"
#include "game/physics/SystemP2.h"
#include "platform/foundation/scene/Bone.h"
#include "platform/foundation/scene/Mixer.h"
#include "platform/foundation/scene/MixerController.h"

#include <cstring>
#include <memory>
#include <vector>

// A small skier-like skeleton: every node a Du3::Bone with a MixerController, the root holding
// the mixer; the feet at height 0, the arms along -x and +x. "ski1"/"ski2" are plain nodes on the
// feet (the skis' meshes).
struct SkeletonNodeDef {
    const char* name;
    // Name of the parent node; null only for "root", which MakeTestSkeleton makes the tree's root
    // and gives the mixer.
    const char* parent;
    // Translation from the parent node. Summed down a chain this gives the set-up positions, e.g.
    // frs_r is at height 0.95 - 0.05 - 0.45 - 0.45 = 0, with x -0.1 and z 0.05.
    Vector3 local;
};

// Every parent appears in the table before its children, because MakeTestSkeleton attaches each
// node to a parent it has already made.
inline const std::vector<SkeletonNodeDef>& TestSkeletonNodes()
{
    // A function-local static, so every caller shares the one table and its order.
    static const std::vector<SkeletonNodeDef> nodes = {
        {"root", nullptr, {0, 0, 0}},           {"bkn_c", "root", {0, 0.95f, 0}},
        {"hft_r", "bkn_c", {-0.1f, -0.05f, 0}}, {"kni_r", "hft_r", {0, -0.45f, 0}},
        {"frs_r", "kni_r", {0, -0.45f, 0.05f}}, {"hft_l", "bkn_c", {0.1f, -0.05f, 0}},
        {"kni_l", "hft_l", {0, -0.45f, 0}},     {"frs_l", "kni_l", {0, -0.45f, 0.05f}},
        {"rkn_c", "bkn_c", {0, 0.15f, 0}},      {"brs_c", "rkn_c", {0, 0.2f, 0}},
        {"slt_c", "brs_c", {0, 0.2f, 0}},       {"hls_1_c", "slt_c", {0, 0.1f, 0}},
        {"slt_2_r", "slt_c", {-0.2f, 0, 0}},    {"elb_2_r", "slt_2_r", {-0.3f, 0, 0}},
        {"hnd_r", "elb_2_r", {-0.25f, 0, 0}},   {"ctrl_stk_r", "hnd_r", {0, 0, 0}},
        {"slt_2_l", "slt_c", {0.2f, 0, 0}},     {"elb_2_l", "slt_2_l", {0.3f, 0, 0}},
        {"hnd_l", "elb_2_l", {0.25f, 0, 0}},    {"ctrl_stk_l", "hnd_l", {0, 0, 0}},
    };
    return nodes;
}

// The skeleton; the node named skip is left out (its children hang on its parent).
inline Du3::Pointer<Du3::Bone> MakeTestSkeleton(const char* skip = nullptr)
{
    // Nodes made so far, by name; find searches this list linearly and returns null for a name not
    // yet made.
    std::vector<std::pair<const char*, Du3::Node*>> made;
    auto find = [&](const char* name) -> Du3::Node* {
        for (auto& [n, node] : made) {
            if (std::strcmp(n, name) == 0)
                return node;
        }
        return nullptr;
    };
    // Pairs of (skipped name, that node's parent name), so that the skipped node's children attach
    // one level up.
    std::vector<std::pair<const char*, const char*>> redirect;
    Du3::Pointer<Du3::Bone> root;
    for (const SkeletonNodeDef& def : TestSkeletonNodes()) {
        const char* parentName = def.parent;
        // Rewrites parentName when it names the skipped node; e.g. with skip "brs_c", the parent
        // of slt_c becomes rkn_c.
        for (auto& [from, to] : redirect) {
            if (parentName && std::strcmp(parentName, from) == 0)
                parentName = to;
        }
        // The skipped node is not created. Recording its parent (already redirected above) is what
        // moves its children up.
        if (skip && std::strcmp(def.name, skip) == 0) {
            redirect.emplace_back(def.name, parentName);
            continue;
        }
        auto* bone = new Du3::Bone;
        bone->SetName(def.name);
        bone->SetLocalTranslate(def.local);
        // The pose starts with no rotation and the node's own translation, which is what the
        // display test expects to read back for every unanimated node.
        bone->SetPose(Matrix3::Identity(), def.local);
        // Each bone gets its own MixerController; the detach test reads the foot's controller back
        // through GetController(0).
        bone->SetController(new Du3::MixerController);
        // Only the entry without a parent becomes root and owns the Mixer. With this table that is
        // "root".
        if (!parentName) {
            root = bone;
            root->SetMixer(new Du3::Mixer);
        } else {
            find(parentName)->AttachChild(bone);
        }
        made.emplace_back(def.name, bone);
    }
    // Plain Du3::Node children of the feet, ski1 on frs_r and ski2 on frs_l. RagDollWorld uses
    // them as the foot bones' attachments.
    for (const char* ski : {"ski1", "ski2"}) {
        auto* node = new Du3::Node;
        node->SetName(ski);
        find(std::strcmp(ski, "ski1") == 0 ? "frs_r" : "frs_l")->AttachChild(node);
    }
    // The tree is updated once at time 0 before it is returned, so it is ready before any rag doll
    // reads it.
    root->UpdateGS(0.0);
    return root;
}

// One rag doll bone: its node, an end node (null puts the body at the node plus offset with an
// identity frame, as a test checks), the mass and shape index, the per-axis joint limits and
// strengths, the damping, and an optional swing limit copied onto the bone after AddBone.
struct TestBoneDef {
    const char* name;
    const char* end;
    Vector3 offset;
    float mass;
    int shape;  // index into RagDollWorld::mShapes
    // Copied to the spec's jointLimits. The middle value is Math::MAX_REAL for every bone except
    // the two ctrl_stk bones, whose values are all 0.
    float limits[3];
    float strengths[3];
    float damping;
    // When true, the bone returned by AddBone gets mHasSwingLimit and the next four fields. The
    // tests expect exactly these links to own a limit joint.
    bool swing;
    Vector3 axis;
    float twistMax, twistMin, swingAngle;
};

// Sixteen bones with the skier's joint settings.
inline const std::vector<TestBoneDef>& TestBones()
{
    constexpr float MAX = Math::MAX_REAL;
    // bkn_c is the bone the tests expect as the doll's root. With sixteen entries they expect
    // fifteen links, one for each other bone.
    static const std::vector<TestBoneDef> bones = {
        {"bkn_c", nullptr, {0, 0, 0}, 20, 0, {0.01f, MAX, 0.01f}, {10, 0, 20}, 5, false, {}, 0, 0, 0},
        {"hft_r", "kni_r", {}, 15, 1, {0.2f, MAX, 0.08f}, {10, 0, 20}, 20, true, {1, 0, 0}, 0, -90, 40},
        {"hft_l", "kni_l", {}, 15, 1, {0.2f, MAX, 0.08f}, {10, 0, 20}, 20, true, {1, 0, 0}, 0, -90, 40},
        {"kni_r", "frs_r", {}, 10, 1, {0.2f, MAX, 0.03f}, {20, 0, 20}, 20, true, {1, 0, 0}, 130, 0, 0},
        {"kni_l", "frs_l", {}, 10, 1, {0.2f, MAX, 0.03f}, {20, 0, 20}, 20, true, {1, 0, 0}, 130, 0, 0},
        {"elb_2_r", "hnd_r", {}, 3, 1, {0.1f, MAX, 0.1f}, {2, 0, 2}, 20, true, {0, 1, 0}, 100, 0, 0},
        {"elb_2_l", "hnd_l", {}, 3, 1, {0.1f, MAX, 0.1f}, {2, 0, 2}, 20, true, {0, 1, 0}, -100, 0, 0},
        {"slt_2_r", "elb_2_r", {}, 5, 1, {0.2f, MAX, 0.01f}, {15, 0, 15}, 20, true, {0, 0, 1}, 80, -20, 50},
        {"slt_2_l", "elb_2_l", {}, 5, 1, {0.03f, MAX, 0.01f}, {15, 0, 15}, 20, true, {0, 0, 1}, -80, 20, 50},
        {"rkn_c", "slt_c", {}, 10, 0, {0.1f, MAX, 0.048f}, {30, 0, 20}, 4, true, {0, 1, 0}, 10, -10, 20},
        {"brs_c", "slt_c", {}, 10, 4, {0.1f, MAX, 0.048f}, {30, 0, 20}, 4, true, {0, 1, 0}, 10, -10, 20},
        {"hls_1_c", nullptr, {0, 0.2f, 0}, 6, 3, {0.08f, MAX, 0.04f}, {10, 0, 20}, 4, true, {1, 0, 0}, 40, -30, 40},
        {"ctrl_stk_r", nullptr, {0, 0, -0.3f}, 2, 5, {0, 0, 0}, {0, 0, 0}, 4, false, {}, 0, 0, 0},
        {"ctrl_stk_l", nullptr, {0, 0, -0.3f}, 2, 5, {0, 0, 0}, {0, 0, 0}, 4, false, {}, 0, 0, 0},
        {"frs_r", nullptr, {0, -0.1f, 0}, 5, 2, {0.1f, MAX, 0.01f}, {100, 0, 20}, 2, false, {}, 0, 0, 0},
        {"frs_l", nullptr, {0, -0.1f, 0}, 5, 2, {0.1f, MAX, 0.01f}, {100, 0, 20}, 2, false, {}, 0, 0, 0},
    };
    return bones;
}

// A world with a 16-bone rag doll on the test skeleton (pose and display one tree, or two), over
// a flat ground at height 0 when asked.
struct RagDollWorld {
    // mPose is initialised before mDisplay because it is declared first, which lets mDisplay reuse
    // it. With oneTree both hold the same tree, and displaySkip has no effect.
    explicit RagDollWorld(bool oneTree, bool ground = true, const char* displaySkip = nullptr)
        : mPose(MakeTestSkeleton()), mDisplay(oneTree ? mPose : MakeTestSkeleton(displaySkip))
    {
        // The order of the AddShape calls fixes the indices in TestBoneDef::shape: 0 for bkn_c and
        // rkn_c, 1 for the limbs, 2 for frs_r and frs_l, 3 for hls_1_c, 4 for brs_c and 5 for the
        // ctrl_stk bones.
        mShapes.AddShape(std::make_unique<EllipsoidShapeP2>(0.13f, 0.15f, 0.12f));
        mShapes.AddShape(std::make_unique<CuboidShapeP2>(0.05f, 0.2f, 0.05f));
        mShapes.AddShape(std::make_unique<CuboidShapeP2>(0.05f, 0.05f, 0.6f));
        mShapes.AddShape(std::make_unique<EllipsoidShapeP2>(0.13f, 0.13f, 0.13f));
        mShapes.AddShape(std::make_unique<EllipsoidShapeP2>(0.05f, 0.051f, 0.051f));
        mShapes.AddShape(std::make_unique<EllipsoidShapeP2>(0.03f, 0.03f, 0.3f));
        // The world holds only a raw pointer to the height map; mGround owns it.
        if (ground) {
            GroundMeshVertices();
            mWorld.mHeightMaps.push_back(mGround.get());
        }
        mShapes.Build();
        // The doll reads the animated pose from mPose and writes the simulated result to mDisplay.
        // The display tests check both sides.
        mDoll = new RagDollP2(mWorld, mPose, mDisplay);
        for (const TestBoneDef& def : TestBones()) {
            GeometricShapeP2* shape = mShapes.mShapes[def.shape].get();
            RagDollBoneSpecP2 spec;
            spec.doll = mDoll;
            spec.nodeName = def.name;
            spec.offset = def.offset;
            spec.mass = def.mass;
            // Limp inertia is the shape's unit inertia times the mass, and racing inertia is 40
            // times that. For example, the 15 kg hft_r bone gets 15 x and 600 x the cuboid's unit
            // inertia.
            spec.inertiaLimp = shape->mUnitInertia * def.mass;
            spec.inertiaRacing = spec.inertiaLimp * 40.0f;
            // As the skier's: poles and skis take 0.1 x identity for both.
            if (def.shape == 2 || def.shape == 5)
                spec.inertiaLimp = spec.inertiaRacing = Matrix3::Diagonal(0.1f, 0.1f, 0.1f);
            spec.shape = shape;
            spec.slideFriction = 0.4f;
            for (int i = 0; i < 3; ++i) {
                spec.jointLimits[i] = def.limits[i];
                spec.jointStrengths[i] = def.strengths[i];
            }
            spec.jointDamping = def.damping;
            // AddBone takes the end node's name (null for none) and returns the new bone. The
            // result is used directly, so every name in TestBones must exist in the skeleton.
            RagDollBoneP2* bone = mDoll->AddBone(def.end, spec);
            if (def.swing) {
                bone->mHasSwingLimit = true;
                bone->mLimitAxis = def.axis;
                bone->mTwistMax = def.twistMax;
                bone->mTwistMin = def.twistMin;
                bone->mSwingAngle = def.swingAngle;
            }
            mBones.push_back(bone);
        }
        // Each foot bone carries its ski node: frs_r gets ski1 and frs_l gets ski2. The foot is
        // stored as the attachment's parent, so DetachBone and AttachBone can unhook the node and
        // hook it back, as a test checks.
        for (int i = 0; i < 2; ++i) {
            RagDollBoneP2* ski = Bone(i == 0 ? "frs_r" : "frs_l");
            ski->mspAttachment = Du3::DynamicCast<Du3::Node>(mPose->GetObjectByName(i == 0 ? "ski1" : "ski2"));
            ski->mspAttachmentParent = ski->mspAttachment->GetParent();
        }
        // Joints are built only once every bone exists. After that the doll is registered as a
        // manipulator and AddBodies brings the bodies into the world.
        mDoll->LinkBones();
        mWorld.AddManipulator(mDoll);
        mWorld.AddBodies();
    }

    // Linear search by node name, returning null when no bone sits on that node. Callers
    // dereference the result, so the name must be one from TestBones.
    RagDollBoneP2* Bone(const char* name) const
    {
        for (RagDollBoneP2* bone : mBones) {
            if (bone->mspNode->GetName() == String(name))
                return bone;
        }
        return nullptr;
    }

    // A 40 by 40 square at height 0 centred on the origin, made of triangles (0,1,2) and (0,2,3).
    // The view points into the member vectors, which outlive this call.
    void GroundMeshVertices()
    {
        mGroundVertices = {{-20, 0, -20}, {-20, 0, 20}, {20, 0, 20}, {20, 0, -20}};
        mGroundIndices = {0, 1, 2, 0, 2, 3};
        TriMeshViewP2 view;
        view.vertices = mGroundVertices.data();
        view.vertexCount = 4;
        view.indices = mGroundIndices.data();
        view.triangleCount = 2;
        auto map = std::make_unique<HeightMapTriMeshP2>();
        map->AddTriMesh(view);
        map->BuildTree();
        mGround = std::move(map);
    }

    // Built with 0.01f, the step length the mixer-time test multiplies by.
    SystemP2 mWorld{0.01f};
    CollisionSetP2 mShapes;
    std::vector<Vector3> mGroundVertices;
    std::vector<int> mGroundIndices;
    std::unique_ptr<HeightMapP2> mGround;
    Du3::Pointer<Du3::Bone> mPose;
    Du3::Pointer<Du3::Bone> mDisplay;
    RagDollP2* mDoll = nullptr;
    // Bones in TestBones order, the list that Bone searches.
    std::vector<RagDollBoneP2*> mBones;
};
