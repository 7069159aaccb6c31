#include "platform/foundation/scene/Bone.h"
#include "platform/foundation/scene/Mixer.h"
#include "platform/foundation/scene/MixerController.h"
#include "platform/foundation/scene/SkinningShader.h"
#include "platform/foundation/scene/TriMesh.h"
#include "tests/platform/foundation/scene/SceneTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace Du3;

namespace {

class SkeletonTest : public ::testing::Test {
protected:
    void SetUp() override { Main::Initialize(); }
};

void ExpectClose(const Vector3& actual, const Vector3& expected, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-5f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-5f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-5f) << what;
}

void ExpectClose(const Matrix3& actual, const Matrix3& expected, const char* what)
{
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column)
            EXPECT_NEAR(actual(row, column), expected(row, column), 1e-5f) << what << " " << row << column;
    }
}

Quaternion AboutZ(float angle)
{
    return Quaternion::FromAxisAngle(Vector3::UnitZ(), angle);
}

// One track for the bone: from (rotation 0, at start) at time 0 to (angle about z, at end) at 1.
Pointer<Animation> MakeAnimation(const String& name, const String& bone, float angle, const Vector3& start, const Vector3& end)
{
    Pointer<Animation> animation = new Animation;
    animation->SetName(name);
    animation->SetDuration(1);
    int track = animation->AddTrack(bone);
    animation->AddKey(track, 0, Quaternion(), start);
    animation->AddKey(track, 1, AboutZ(angle), end);
    return animation;
}

// bkn_c (root bone, holds the mixer) -> plain node "holder" at (0, 1, 0) -> bone "hft_r", each
// bone with a mixer controller.
struct Skeleton {
    Pointer<Bone> root = new Bone;
    Pointer<Node> holder = new Node;
    Pointer<Bone> thigh = new Bone;
    Pointer<Mixer> mixer = new Mixer;
    MixerController* rootController = new MixerController;
    MixerController* thighController = new MixerController;

    Skeleton()
    {
        root->SetName("bkn_c");
        holder->SetName("holder");
        thigh->SetName("hft_r");
        root->AttachChild(holder);
        holder->AttachChild(thigh);
        holder->SetLocalTranslate(Vector3(0, 1, 0));
        root->SetMixer(mixer);
        root->SetController(rootController);
        thigh->SetController(thighController);
    }
};

TEST_F(SkeletonTest, AnAnimationEvaluatedAtATimeGivesTheKeyFramedPose)
{
    Skeleton skeleton;
    EXPECT_EQ(skeleton.thigh->GetMixer(), skeleton.mixer.Get());
    EXPECT_EQ(skeleton.mixer->GetSkeleton(), skeleton.root.Get());
    int walk = skeleton.mixer->RegisterAnimation(MakeAnimation("walk", "hft_r", Math::HALF_PI, {0, 0, 0}, {2, 0, 0}));
    EXPECT_EQ(walk, 0);
    EXPECT_EQ(skeleton.mixer->GetNumAnimations(), 1);
    EXPECT_EQ(skeleton.mixer->FindAnimation("walk"), 0);
    ASSERT_TRUE(skeleton.mixer->StartAnimation(walk, false, 1, 10, 1, 0));

    skeleton.mixer->Evaluate(10.5);
    ExpectClose(skeleton.thigh->GetPoseTranslate(), Vector3(1, 0, 0), "half way");
    ExpectClose(skeleton.thigh->GetPoseRotate(), Matrix3::RotationZ(Math::PI / 4), "half the angle");
    // The skeleton-space pose runs through the plain node's local translation.
    ExpectClose(skeleton.thigh->GetPoseWorldTranslate(), Vector3(1, 1, 0), "pose in skeleton space");
    // A bone without a track keeps its pose.
    EXPECT_EQ(skeleton.root->GetPoseRotate(), Matrix3());

    // Not looped: past the end the last key holds; before the start the first.
    skeleton.mixer->Evaluate(12);
    ExpectClose(skeleton.thigh->GetPoseTranslate(), Vector3(2, 0, 0), "after the end");
    skeleton.mixer->Evaluate(9);
    ExpectClose(skeleton.thigh->GetPoseTranslate(), Vector3(0, 0, 0), "before the start");
    // Looped at twice the speed: 10.75 is 1.5 animation seconds in, so 0.5.
    skeleton.mixer->StartAnimation(walk, true, 1, 10, 2, 0);
    skeleton.mixer->Evaluate(10.75);
    ExpectClose(skeleton.thigh->GetPoseTranslate(), Vector3(1, 0, 0), "looped");
    // A start time of 0 starts at the next evaluation.
    skeleton.mixer->StartAnimation(walk, false, 1, 0, 1, 0);
    skeleton.mixer->Evaluate(50);
    ExpectClose(skeleton.thigh->GetPoseTranslate(), Vector3(0, 0, 0), "started now");
    skeleton.mixer->Evaluate(50.25);
    ExpectClose(skeleton.thigh->GetPoseTranslate(), Vector3(0.5f, 0, 0), "a quarter in");
}

TEST_F(SkeletonTest, WeightsBlendAndFadeIn)
{
    Skeleton skeleton;
    int a = skeleton.mixer->RegisterAnimation(MakeAnimation("a", "hft_r", 0, {4, 0, 0}, {4, 0, 0}));
    int b = skeleton.mixer->RegisterAnimation(MakeAnimation("b", "hft_r", Math::HALF_PI, {0, 8, 0}, {0, 8, 0}));
    skeleton.mixer->StartAnimation(a, true, 1, 1, 1, 0);
    skeleton.mixer->StartAnimation(b, true, 0, 1, 1, 0);
    skeleton.mixer->SetAnimationWeight(a, 0.25f);
    skeleton.mixer->SetAnimationWeight(b, 0.75f);
    skeleton.mixer->Evaluate(1.0);
    ExpectClose(skeleton.thigh->GetPoseTranslate(), Vector3(1, 6, 0), "translations by weight");
    // At t = 1 the animations stand at their first key (rotation 0) - move to their last.
    skeleton.mixer->StartAnimation(a, false, 1, 0.5, 1, 0);
    skeleton.mixer->StartAnimation(b, false, 1, 0.5, 1, 0);
    skeleton.mixer->Evaluate(2.0);
    ExpectClose(skeleton.thigh->GetPoseRotate(), Matrix3::RotationZ(Math::PI / 4), "equal weights: the middle rotation");

    // Weight 0 for both: the pose stays as it was.
    skeleton.mixer->SetAnimationWeight(a, 0);
    skeleton.mixer->SetAnimationWeight(b, 0);
    skeleton.mixer->Evaluate(3.0);
    ExpectClose(skeleton.thigh->GetPoseTranslate(), Vector3(2, 4, 0), "kept");
    // Fading in over 2 s: a quarter of the way after 0.5 s, against b at weight 1.
    skeleton.mixer->StartAnimation(a, true, 3, 10, 1, 2);
    skeleton.mixer->SetAnimationWeight(b, 1);
    skeleton.mixer->Evaluate(10.5);
    ExpectClose(skeleton.thigh->GetPoseTranslate(), Vector3(4 * 0.75f / 1.75f, 8 / 1.75f, 0), "fade-in");
    EXPECT_TRUE(skeleton.mixer->StopAnimation(a));
    EXPECT_FALSE(skeleton.mixer->IsPlaying(a));
    EXPECT_FALSE(skeleton.mixer->StartAnimation(7, true, 1, 0, 1, 0));
}

// One tree serves as the animated skeleton and as the displayed one: display values written
// through the controllers never reach the pose, and the mixer never overwrites the display.
TEST_F(SkeletonTest, TheDisplayPoseNeverChangesTheAnimatedPose)
{
    Skeleton skeleton;
    skeleton.mixer->RegisterAnimation(MakeAnimation("walk", "hft_r", Math::HALF_PI, {0, 0, 0}, {2, 0, 0}));
    skeleton.mixer->StartAnimation(0, false, 1, 1, 1, 0);

    skeleton.root->UpdateGS(1.5);
    ExpectClose(skeleton.thigh->GetLocalTranslate(), Vector3(1, 0, 0), "without override the pose is shown");
    ExpectClose(skeleton.thigh->GetWorldTranslate(), Vector3(1, 1, 0), "and drawn below the holder");

    // A rag doll writes display values.
    skeleton.thighController->setTranslation(Vector3(7, 7, 7));
    skeleton.thighController->setRotation(Matrix3::RotationX(1));
    skeleton.thighController->SetOverride(true);
    skeleton.root->UpdateGS(1.5);
    EXPECT_EQ(skeleton.thigh->GetLocalTranslate(), Vector3(7, 7, 7));
    ExpectClose(skeleton.thigh->GetPoseTranslate(), Vector3(1, 0, 0), "pose untouched");
    ExpectClose(skeleton.thigh->GetPoseRotate(), Matrix3::RotationZ(Math::PI / 4), "pose rotation untouched");
    ExpectClose(skeleton.thigh->GetPoseWorldTranslate(), Vector3(1, 1, 0), "pose in skeleton space untouched");

    // The physics step evaluates the mixer at its own time: the display stays.
    skeleton.mixer->Evaluate(2.0);
    ExpectClose(skeleton.thigh->GetPoseTranslate(), Vector3(2, 0, 0), "pose moved on");
    EXPECT_EQ(skeleton.thigh->GetLocalTranslate(), Vector3(7, 7, 7));
    skeleton.root->UpdateGS(2.0);
    EXPECT_EQ(skeleton.thigh->GetLocalTranslate(), Vector3(7, 7, 7));
    ExpectClose(skeleton.thigh->GetLocalRotate(), Matrix3::RotationX(1), "display rotation");

    // While the root shows the pose, the pose is drawn; afterwards the display values again.
    skeleton.root->SetPoseShown(true);
    skeleton.root->UpdateGS(2.0);
    ExpectClose(skeleton.thigh->GetLocalTranslate(), Vector3(2, 0, 0), "pose shown");
    skeleton.root->SetPoseShown(false);
    skeleton.root->UpdateGS(2.0);
    EXPECT_EQ(skeleton.thigh->GetLocalTranslate(), Vector3(7, 7, 7));
}

TEST_F(SkeletonTest, ASkeletonCopiesAndStreamsWithItsMixerAndAnimations)
{
    Skeleton skeleton;
    skeleton.mixer->RegisterAnimation(MakeAnimation("walk", "hft_r", Math::HALF_PI, {0, 0, 0}, {2, 0, 0}));
    skeleton.mixer->RegisterAnimation(MakeAnimation("menu", "bkn_c", 0, {0, 0, 0}, {0, 3, 0}));
    skeleton.mixer->StartAnimation(0, true, 0.5f, 4, 1.5f, 0.25f);
    skeleton.thighController->SetOverride(true);
    skeleton.thighController->setTranslation(Vector3(1, 2, 3));
    skeleton.thigh->SetPose(Matrix3::RotationY(0.25f), Vector3(0, 0, 9));

    Pointer<Bone> copy = DynamicCast<Bone>(skeleton.root->Copy().Get());
    ASSERT_NE(copy, nullptr);
    Mixer* mixer = copy->GetMixer();
    ASSERT_NE(mixer, nullptr);
    EXPECT_NE(mixer, skeleton.mixer.Get());
    EXPECT_EQ(mixer->GetSkeleton(), copy.Get());
    ASSERT_EQ(mixer->GetNumAnimations(), 2);
    EXPECT_EQ(mixer->FindAnimation("menu"), 1);
    EXPECT_TRUE(mixer->IsPlaying(0));
    EXPECT_EQ(mixer->GetAnimationWeight(0), 0.5f);
    auto* thigh = DynamicCast<Bone>(copy->GetObjectByName("hft_r"));
    ASSERT_NE(thigh, nullptr);
    EXPECT_EQ(thigh->GetMixer(), mixer);
    EXPECT_EQ(thigh->GetPoseTranslate(), Vector3(0, 0, 9));
    auto* controller = DynamicCast<MixerController>(thigh->GetController(0));
    ASSERT_NE(controller, nullptr);
    EXPECT_TRUE(controller->GetOverride());
    EXPECT_EQ(controller->GetTranslation(), Vector3(1, 2, 3));
    const Animation::Track& track = mixer->GetAnimation(0)->GetTrack(0);
    EXPECT_EQ(track.boneName, "hft_r");
    EXPECT_EQ(track.times, (std::vector<float>{0, 1}));
    EXPECT_EQ(track.rotations[1], AboutZ(Math::HALF_PI));

    // The copy animates its own bones only; it evaluates the same pose as the original.
    mixer->Evaluate(4.5);
    skeleton.mixer->Evaluate(4.5);
    EXPECT_EQ(thigh->GetPoseTranslate(), skeleton.thigh->GetPoseTranslate());
    skeleton.mixer->Evaluate(4.6);
    EXPECT_NE(thigh->GetPoseTranslate(), skeleton.thigh->GetPoseTranslate());
    // The same bytes again after a round trip through a stream.
    EXPECT_EQ(SaveStream({copy.Get()}), SaveStream({RoundTrip<Bone>(*copy).Get()}));
}

// A skinned mesh beside its skeleton: the copy's effect points at the copy's bones.
TEST_F(SkeletonTest, ASkinnedMeshCopiesWithItsBones)
{
    Skeleton skeleton;
    Pointer<Node> avatar = new Node;
    avatar->AttachChild(skeleton.root);
    Pointer<TriMesh> dress = new TriMesh(new Vector3Array({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), new IntArray({0, 1, 2}));
    dress->SetName("male_dressShape");
    avatar->AttachChild(dress);
    Pointer<SkinningShader> skin = new SkinningShader;
    Transformation offset;
    offset.SetTranslate(Vector3(0, -1, 0));
    EXPECT_EQ(skin->AddBone(skeleton.root, Transformation()), 0);
    EXPECT_EQ(skin->AddBone(skeleton.thigh, offset), 1);
    skin->GetBoneIndices() = {0, 1, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0};
    skin->GetWeights() = {0.5f, 0.5f, 0, 0, 1, 0, 0, 0, 0.25f, 0.75f, 0, 0};
    dress->SetEffect(skin);

    Pointer<Node> copy = DynamicCast<Node>(avatar->Copy().Get());
    ASSERT_NE(copy, nullptr);
    auto* copySkin = DynamicCast<SkinningShader>(DynamicCast<TriMesh>(copy->GetObjectByName("male_dressShape"))->GetEffect());
    ASSERT_NE(copySkin, nullptr);
    ASSERT_EQ(copySkin->GetBoneQuantity(), 2);
    EXPECT_EQ(copySkin->GetBone(1), copy->GetObjectByName("hft_r"));
    EXPECT_EQ(copySkin->GetOffset(1).GetTranslate(), Vector3(0, -1, 0));
    EXPECT_EQ(copySkin->GetWeights(), skin->GetWeights());
    EXPECT_EQ(copySkin->GetBoneIndices(), skin->GetBoneIndices());

    skin->GetBoneIndices()[5] = 2;
    EXPECT_NE(LoadRefusal(SaveStream({avatar.Get()})).find("skinning entry out of range"), std::string::npos);
    skin->GetBoneIndices().resize(11);
    skin->GetWeights().resize(11);
    EXPECT_NE(LoadRefusal(SaveStream({avatar.Get()})).find("not whole vertices"), std::string::npos);
}

TEST_F(SkeletonTest, SkinningPlacesVerticesByTheWeightedBones)
{
    // Bone a stands turned a quarter about z at (1, 0, 0); bone b at (0, 2, 0) with scale 2. Bone
    // b's offset takes the mesh down by one before the bone's own transformation.
    Pointer<Node> root = new Node;
    Pointer<Bone> a = new Bone, b = new Bone;
    a->SetLocalRotate(Matrix3(0, -1, 0, 1, 0, 0, 0, 0, 1));
    a->SetLocalTranslate(Vector3(1, 0, 0));
    b->SetLocalTranslate(Vector3(0, 2, 0));
    b->SetLocalScale(2);
    root->AttachChild(a);
    root->AttachChild(b);
    root->UpdateGS();
    Pointer<SkinningShader> skin = new SkinningShader;
    Transformation down;
    down.SetTranslate(Vector3(0, -1, 0));
    skin->AddBone(a, Transformation());
    skin->AddBone(b, down);
    // Vertex 0 on a alone, vertex 1 a quarter on a and three quarters on b, vertex 2 names a bone
    // that does not exist (nothing added), vertex 3 has no entries at all.
    skin->GetBoneIndices() = {0, 0, 0, 0, 0, 1, 0, 0, 7, 0, 0, 0};
    skin->GetWeights() = {1, 0, 0, 0, 0.25f, 0.75f, 0, 0, 1, 0, 0, 0};
    Transformation meshWorld;
    meshWorld.SetTranslate(Vector3(0, 0, 10));
    const std::vector<Vector3> vertices = {{1, 0, 0}, {1, 1, 0}, {0, 0, 1}, {0, 0, 1}};
    const std::vector<Vector3> normals = {{1, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, 1, 0}};
    std::vector<Vector3> placed, turned;
    skin->Deform(meshWorld, vertices, &normals, placed, &turned);
    ASSERT_EQ(placed.size(), 4u);
    ASSERT_EQ(turned.size(), 4u);
    ExpectClose(placed[0], Vector3(1, 1, 0), "on a");
    // a: (1, 1, 0) -> (0, 1, 0) + (1, 0, 0); b: (1, 0, 0) x 2 + (0, 2, 0).
    ExpectClose(placed[1], Vector3(0.25f * 0 + 0.75f * 2, 0.25f * 1 + 0.75f * 2, 0), "blended");
    ExpectClose(placed[2], Vector3(0, 0, 0), "no bone");
    ExpectClose(placed[3], Vector3(0, 0, 11), "no entries");
    ExpectClose(turned[0], Vector3(0, 1, 0), "normal on a");
    ExpectClose(turned[1], Vector3(0.75f, 0.25f, 0), "blended normal");
    ExpectClose(turned[3], Vector3(0, 1, 0), "normal without entries");

    // The bones' current world transformations count: moving a moves its vertex.
    a->SetLocalTranslate(Vector3(3, 0, 0));
    root->UpdateGS();
    skin->Deform(meshWorld, vertices, nullptr, placed, &turned);
    ExpectClose(placed[0], Vector3(3, 1, 0), "moved");
    EXPECT_TRUE(turned.empty());
}

TEST_F(SkeletonTest, MalformedSkeletonStreamsAreRefused)
{
    auto animationBytes = [](std::vector<float> times) {
        Pointer<Animation> animation = new Animation;
        animation->SetDuration(1);
        int track = animation->AddTrack("b");
        std::vector<unsigned char> bytes = SaveStream({animation.Get()});
        (void)track;
        // Replace the empty track by one with the given key times, patched in by hand: the key
        // count and the keys follow the name at the end of the stream.
        bytes.resize(bytes.size() - 4);
        auto u32 = [&](uint32_t v) {
            for (int i = 0; i < 4; ++i)
                bytes.push_back(static_cast<unsigned char>(v >> (8 * i)));
        };
        u32(static_cast<uint32_t>(times.size()));
        for (float t : times) {
            uint32_t bits;
            std::memcpy(&bits, &t, 4);
            u32(bits);
            for (float v : {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}) {
                std::memcpy(&bits, &v, 4);
                u32(bits);
            }
        }
        // The record's field byte count grows with the keys.
        size_t nameLength = 4 + std::strlen("Animation");
        size_t sizeAt = 12 + 4 + 4 + nameLength + 4;
        uint32_t size = static_cast<uint32_t>(bytes.size() - sizeAt - 4);
        std::memcpy(bytes.data() + sizeAt, &size, 4);
        return bytes;
    };
    {
        Stream loading;
        EXPECT_TRUE(loading.Load(animationBytes({0, 0.5f}))) << "the hand-made form is right";
    }
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
        const char* reason;
    };
    Pointer<Bone> a = new Bone;
    Pointer<Bone> b = new Bone;
    Pointer<Node> top = new Node;
    top->AttachChild(a);
    top->AttachChild(b);
    Pointer<Mixer> shared = new Mixer;
    a->SetMixer(shared);
    Pointer<Mixer> other = new Mixer;
    b->SetMixer(other);
    std::vector<unsigned char> twoBones = SaveStream({top.Get()});
    // Records: top 1, a 2, a's mixer 3, b 4, b's mixer 5. Point b's mixer link (after its Node
    // part) at a's mixer.
    {
        auto u32At = [&](size_t at) {
            uint32_t v;
            std::memcpy(&v, twoBones.data() + at, 4);
            return v;
        };
        size_t at = 12 + 4 + 4;
        for (int i = 0; i < 3; ++i) {
            size_t nameLength = u32At(at);
            at += 4 + nameLength + 4;
            at += 4 + u32At(at);
        }
        size_t nameLength = u32At(at);
        size_t fieldsSize = u32At(at + 4 + nameLength + 4);
        size_t fieldsEnd = at + 4 + nameLength + 8 + fieldsSize;
        size_t mixerLink = fieldsEnd - Stream::MATRIX3_SIZE - Stream::VECTOR3_SIZE - 4;
        uint32_t id = 3;
        std::memcpy(twoBones.data() + mixerLink, &id, 4);
    }
    std::vector<Case> cases = {
        {"key times not increasing", animationBytes({0, 0.5f, 0.5f}), "not increasing"},
        {"key time not finite", animationBytes({0, std::numeric_limits<float>::infinity()}), "not increasing"},
        {"track without keys", animationBytes({}), "without keys"},
        {"mixer of two bones", twoBones, "mixer of more than one bone"},
    };
    for (const Case& c : cases) {
        EXPECT_NE(LoadRefusal(c.bytes).find(c.reason), std::string::npos) << c.what << ": " << LoadRefusal(c.bytes);
    }
}

} // namespace
