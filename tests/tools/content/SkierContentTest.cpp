// The skier template as the rag doll, the balance joints and the animation mixer read it.
#include "game/physics/CollisionSetP2.h"
#include "game/physics/EllipsoidShapeP2.h"
#include "game/physics/RagDollP2.h"
#include "game/physics/SystemP2.h"
#include "platform/foundation/math/OrientedBoxFit.h"
#include "platform/foundation/scene/Animation.h"
#include "platform/foundation/scene/Bone.h"
#include "platform/foundation/scene/Mixer.h"
#include "tests/tools/content/ContentFixture.h"

#include <cstdio>
#include <set>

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

} // namespace
