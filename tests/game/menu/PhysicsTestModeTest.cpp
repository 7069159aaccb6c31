// The physics test mode through the game with "-initialmode physicstestmode" in this process, on
// the generated ground scene and skier: its clock and keys, the world's steps, the animations, the
// avatar, the track collision and what it draws.
#include "game/menu/PhysicsTestMode.h"
#include "game/physics/BalanceManipulatorP2.h"
#include "game/physics/GameCameraP2.h"
#include "game/physics/RagDollP2.h"
#include "game/physics/RigidBodyP2.h"
#include "game/physics/SkierPhysics.h"
#include "game/physics/SystemP2.h"
#include "game/menu/DeveloperModeScene.h"
#include "platform/engine/KeyEvent.h"
#include "platform/engine/KroSystem.h"
#include "platform/foundation/math/Math.h"
#include "platform/foundation/scene/Animation.h"
#include "platform/foundation/scene/Effect.h"
#include "platform/foundation/scene/ImageDefinition.h"
#include "platform/foundation/scene/Texture.h"
#include "tests/game/menu/DeveloperModeFixture.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Du3::Node;
using Du3::Pointer;
using Du3::Spatial;

// The mode after its first frame (the scene built, still paused).
struct PhysicsRun {
    PhysicsRun(const std::vector<std::string>& leftOut = {}) : run("physicstestmode", leftOut)
    {
        started = run.Run().Start() && run.Frames(1);
        mode = run.Mode<PhysicsTestMode>();
    }

    // The key event as the engine hands it to the mode.
    void Key(int code, bool down) { mode->HandleEvent(KeyEvent(0, code, wchar_t(0), down)); }
    void Press(int code) { Key(code, true), Key(code, false); }

    DeveloperModeRun run;
    bool started = false;
    PhysicsTestMode* mode = nullptr;
};

bool SameBits(const Vector3& a, const Vector3& b)
{
    return std::memcmp(&a, &b, sizeof(Vector3)) == 0;
}

TEST(PhysicsTestMode, ItsClockWaitsForThePauseKeyAndItsWorldForTheStartKey)
{
    PhysicsRun p;
    ASSERT_TRUE(p.started);
    ASSERT_NE(p.mode, nullptr);
    ASSERT_NE(p.mode->GetController(), nullptr);
    SystemP2& world = *p.mode->GetWorld();
    SkierPhysics& controller = *p.mode->GetController();

    // Paused from the start: the clock stands, whatever the frames.
    ASSERT_TRUE(p.run.Frames(5, 0.2));
    EXPECT_TRUE(p.mode->IsPaused());
    EXPECT_EQ(p.mode->GetTime(), 0.0);
    // Running, but the skier is idle: no step.
    p.Press(PhysicsTestMode::KEY_PAUSE);
    ASSERT_TRUE(p.run.Frames(3, 0.05));
    EXPECT_NEAR(p.mode->GetTime(), 0.15, 1e-9);
    EXPECT_EQ(world.mStepCount, 0u);

    // The first start key places the skier and counts the steps from now.
    const double startTime = p.mode->GetTime();
    p.Key(PhysicsTestMode::KEY_ACCELERATE, true);
    EXPECT_TRUE(p.mode->IsStarted());
    EXPECT_EQ(world.mStartTime, startTime);
    EXPECT_TRUE(SameBits(p.mode->GetMainBody()->mPosition, PhysicsTestMode::kStartPosition));
    EXPECT_NE(controller.GetState(), SKIER_IDLE);
    EXPECT_EQ(controller.mAccelerate, 1);
    ASSERT_TRUE(p.run.Frames(1, 0.05));
    EXPECT_EQ(world.mStepCount, 5u);

    // Released and pressed again: only the input; the skier stays where it is.
    p.Key(PhysicsTestMode::KEY_ACCELERATE, false);
    EXPECT_EQ(controller.mAccelerate, 0);
    const Vector3 before = p.mode->GetMainBody()->mPosition;
    p.Key(PhysicsTestMode::KEY_ACCELERATE, true);
    EXPECT_TRUE(SameBits(p.mode->GetMainBody()->mPosition, before));
    EXPECT_EQ(world.mStartTime, startTime);
    EXPECT_EQ(controller.mAccelerate, 1);

    // Pause stops the clock again; a second press lets it go on.
    p.Press(PhysicsTestMode::KEY_PAUSE);
    const double paused = p.mode->GetTime();
    ASSERT_TRUE(p.run.Frames(2, 0.05));
    EXPECT_EQ(p.mode->GetTime(), paused);
    p.Press(PhysicsTestMode::KEY_PAUSE);
    EXPECT_FALSE(p.mode->IsPaused());
}

TEST(PhysicsTestMode, ItsTimeScaleAndCameraKeys)
{
    PhysicsRun p;
    ASSERT_TRUE(p.started);
    ASSERT_NE(p.mode, nullptr);
    p.Press(PhysicsTestMode::KEY_PAUSE);

    // A slow frame advances the clock by at most 0.1 s.
    double time = p.mode->GetTime();
    ASSERT_TRUE(p.run.Frames(1, 0.5));
    EXPECT_NEAR(p.mode->GetTime() - time, 0.1, 1e-9);
    // Halved twice and doubled once: 0.5.
    for (int key : {PhysicsTestMode::KEY_SLOWER, PhysicsTestMode::KEY_SLOWER, PhysicsTestMode::KEY_FASTER})
        p.Press(key);
    EXPECT_EQ(p.mode->GetTimeScale(), 0.5);
    time = p.mode->GetTime();
    ASSERT_TRUE(p.run.Frames(1, 0.1));
    EXPECT_NEAR(p.mode->GetTime() - time, 0.05, 1e-9);
    // The clamp applies after the scale.
    time = p.mode->GetTime();
    ASSERT_TRUE(p.run.Frames(1, 0.5));
    EXPECT_NEAR(p.mode->GetTime() - time, 0.1, 1e-9);

    // Key 7 on its press only.
    EXPECT_EQ(p.mode->GetCameraMode(), 0);
    p.Key(PhysicsTestMode::KEY_CAMERA, true);
    EXPECT_EQ(p.mode->GetCameraMode(), 1);
    p.Key(PhysicsTestMode::KEY_CAMERA, false);
    EXPECT_EQ(p.mode->GetCameraMode(), 1);
    p.Press(PhysicsTestMode::KEY_CAMERA);
    EXPECT_EQ(p.mode->GetCameraMode(), 0);
}

TEST(PhysicsTestMode, SteeringKeysFollowPressAndRelease)
{
    PhysicsRun p;
    ASSERT_TRUE(p.started);
    ASSERT_NE(p.mode, nullptr);
    SkierPhysics& controller = *p.mode->GetController();
    struct Steer {
        int key;
        const uint8_t* input;
    };
    const Steer keys[] = {{PhysicsTestMode::KEY_LEFT, &controller.mLeft},
                          {PhysicsTestMode::KEY_RIGHT, &controller.mRight},
                          {PhysicsTestMode::KEY_BRAKE, &controller.mBrake}};
    for (const Steer& steer : keys) {
        p.Key(steer.key, true);
        EXPECT_EQ(*steer.input, 1) << steer.key;
        p.Key(steer.key, false);
        EXPECT_EQ(*steer.input, 0) << steer.key;
    }
    // The keys of the press alone change nothing on their release.
    const double scale = p.mode->GetTimeScale();
    for (int key : {PhysicsTestMode::KEY_PAUSE, PhysicsTestMode::KEY_SLOWER, PhysicsTestMode::KEY_FASTER})
        p.Key(key, false);
    EXPECT_TRUE(p.mode->IsPaused());
    EXPECT_EQ(p.mode->GetTimeScale(), scale);
}

TEST(PhysicsTestMode, ThePlaceKeyPutsTheSkierFourAheadOfTheDebugCamera)
{
    PhysicsRun p;
    ASSERT_TRUE(p.started);
    ASSERT_NE(p.mode, nullptr);
    DebugCamera& camera = *p.mode->GetDebugCamera();
    const struct {
        Vector3 location;
        float yaw, pitch;
    } poses[] = {{Vector3(0, 0, 0), 0.0f, 0.0f}, {Vector3(3, 5, -20), 0.7f, -0.3f}, {Vector3(-8, 2, 4), -2.0f, 0.4f}};
    for (const auto& pose : poses) {
        camera.GetCamera()->SetLocation(pose.location);
        camera.SetOrientation(pose.yaw, pose.pitch);
        p.Key(PhysicsTestMode::KEY_PLACE, true);
        const Matrix3 frame = Matrix3::RotationY(Math::PI) * camera.GetRotation();
        const RigidBodyP2& body = *p.mode->GetMainBody();
        EXPECT_TRUE(SameBits(body.mPosition, camera.GetPosition() + frame.GetColumn(2) * 4.0f)) << pose.yaw;
        EXPECT_EQ(body.mOrientation, frame) << pose.yaw;
        EXPECT_EQ(body.mMomentum, Vector3::Zero());
        // At yaw and pitch 0 the camera looks along -z: the skier stands at z = -4, facing it.
        if (pose.yaw == 0.0f) {
            EXPECT_NEAR((body.mPosition - Vector3(0, 0, -4)).Length(), 0.0f, 1e-6f);
        }
    }
}

TEST(PhysicsTestMode, TheDebugCameraFliesWhilePaused)
{
    PhysicsRun p;
    ASSERT_TRUE(p.started);
    ASSERT_NE(p.mode, nullptr);
    ASSERT_TRUE(p.mode->IsPaused());
    const Vector3 before = p.mode->GetDebugCamera()->GetPosition();
    const int forward = KroSystem::CharToScanCode('w');
    KroSystem::SetKeyState(forward, true);
    const bool ran = p.run.Frames(5, 0.1);
    KroSystem::SetKeyState(forward, false);
    ASSERT_TRUE(ran);
    // Half a second at its speed along -z; the clock stood still.
    EXPECT_NEAR((p.mode->GetDebugCamera()->GetPosition() - before).z, -0.5f * DebugCamera::kSpeed, 1e-3f);
    EXPECT_EQ(p.mode->GetTime(), 0.0);
}

TEST(PhysicsTestMode, TheFinishKeyGlidesAlongTheFinishCurveAndWithoutOneDoesNothing)
{
    for (bool withCurve : {true, false}) {
        LogCapture log;
        DeveloperModeRun run("physicstestmode");
        const char* scene = "scene/gro/gro.wmof";
        if (!withCurve)
            run.Installation().Write(scene, DeveloperModeRun::WithoutObject(scene, PhysicsTestMode::kFinishCurve));
        ASSERT_TRUE(run.Run().Start() && run.Frames(1));
        auto* mode = run.Mode<PhysicsTestMode>();
        ASSERT_NE(mode, nullptr);
        ASSERT_NE(mode->GetController(), nullptr);
        EXPECT_EQ(mode->GetFinishCurve() != nullptr, withCurve);
        auto key = [mode](int code, bool down) { mode->HandleEvent(KeyEvent(0, code, wchar_t(0), down)); };
        key(PhysicsTestMode::KEY_PAUSE, true);
        key(PhysicsTestMode::KEY_ACCELERATE, true);
        ASSERT_TRUE(run.Frames(5));
        const int lines = static_cast<int>(log.Lines().size());
        for (int i = 0; i < 2; ++i) {
            key(PhysicsTestMode::KEY_FINISH, true);
            key(PhysicsTestMode::KEY_FINISH, false);
            ASSERT_TRUE(run.Frames(1));
        }
        if (withCurve) {
            EXPECT_EQ(mode->GetController()->GetState(), SKIER_FINISHED);
            EXPECT_EQ(static_cast<int>(log.Lines().size()), lines);
        } else {
            EXPECT_NE(mode->GetController()->GetState(), SKIER_FINISHED);
            EXPECT_EQ(static_cast<int>(log.Lines().size()), lines + 1);
        }
    }
}

// Frame times and keys (frame index, key code, down) of one run.
struct ScriptKey {
    int frame, key;
    bool down;
};

// The main body's position after the script; fails the test where the world's steps do not
// match the clock after a frame.
Vector3 RunScript(const std::vector<double>& frames, const std::vector<ScriptKey>& keys)
{
    PhysicsRun p;
    EXPECT_TRUE(p.started);
    if (!p.mode || !p.mode->GetWorld())
        return Vector3::Zero();
    SystemP2& world = *p.mode->GetWorld();
    for (size_t i = 0; i < frames.size(); ++i) {
        for (const ScriptKey& key : keys)
            if (key.frame == static_cast<int>(i))
                p.Key(key.key, key.down);
        const unsigned before = world.mStepCount;
        EXPECT_TRUE(p.run.Frames(1, frames[i]));
        EXPECT_LE(world.mStepCount - before, 10u) << "frame " << i;
        // Before the start the clock runs but the idle skier's world does not step.
        if (!p.mode->IsStarted()) {
            EXPECT_EQ(world.mStepCount, 0u) << "frame " << i;
            continue;
        }
        EXPECT_EQ(world.GetStepsDue(p.mode->GetTime()), 0u) << "frame " << i;
        EXPECT_LT(p.mode->GetTime() - world.GetTime(), 0.01) << "frame " << i;
    }
    return p.mode->GetMainBody()->mPosition;
}

TEST(PhysicsTestMode, TheWorldStepsWithTheClockAndTheSameKeysGiveTheSameRun)
{
    std::vector<double> frames;
    for (int i = 0; i < 90; ++i)
        frames.push_back(i % 10 == 7 ? 0.5 : (i % 3 == 0 ? 1.0 / 30.0 : 0.021));
    const std::vector<ScriptKey> keys = {
        {0, PhysicsTestMode::KEY_PAUSE, true},  {2, PhysicsTestMode::KEY_ACCELERATE, true},
        {30, PhysicsTestMode::KEY_LEFT, true},  {45, PhysicsTestMode::KEY_LEFT, false},
        {50, PhysicsTestMode::KEY_FASTER, true}, {55, PhysicsTestMode::KEY_RIGHT, true},
        {70, PhysicsTestMode::KEY_RIGHT, false}, {72, PhysicsTestMode::KEY_ACCELERATE, false},
        {75, PhysicsTestMode::KEY_BRAKE, true},
    };
    const Vector3 first = RunScript(frames, keys);
    const Vector3 second = RunScript(frames, keys);
    EXPECT_TRUE(SameBits(first, second)) << first.x << " " << first.y << " " << first.z << " / " << second.x << " "
                                         << second.y << " " << second.z;
    // The skier moved off its start.
    EXPECT_GT((first - PhysicsTestMode::kStartPosition).Length(), 1.0f);
}

std::vector<std::string> AnimationNames(const Du3::Mixer& mixer)
{
    std::vector<std::string> names;
    for (int i = 0; i < mixer.GetNumAnimations(); ++i)
        names.push_back(mixer.GetAnimation(i)->GetName().Std());
    return names;
}

TEST(PhysicsTestMode, RegistersTheFiftyFourSkierAnimationsInGroups)
{
    std::vector<std::string> expected;
    char name[32];
    for (unsigned l = 1; l <= 3; ++l)
        for (unsigned h = 1; h <= 3; ++h)
            for (unsigned s = 1; s <= 2; ++s)
                for (unsigned k = 1; k <= 2; ++k)
                    expected.push_back((std::snprintf(name, sizeof(name), "h%ul%us%uz1k%u", h, l, s, k), name));
    for (unsigned j = 1; j <= 3; ++j)
        for (unsigned l = 1; l <= 3; ++l)
            expected.push_back((std::snprintf(name, sizeof(name), "j%ul%u", j, l), name));
    for (unsigned f = 1; f <= 6; ++f)
        expected.push_back((std::snprintf(name, sizeof(name), "ziel_c_0%u", f), name));
    for (unsigned s = 1; s <= 3; ++s)
        expected.push_back((std::snprintf(name, sizeof(name), "start_c_0%u", s), name));
    ASSERT_EQ(expected.size(), 54u);

    {
        LogCapture log;
        PhysicsRun p;
        ASSERT_TRUE(p.started);
        ASSERT_NE(p.mode, nullptr);
        ASSERT_NE(p.mode->GetSkeleton(), nullptr);
        EXPECT_EQ(AnimationNames(*p.mode->GetSkeleton()->GetMixer()), expected);
        EXPECT_EQ(p.mode->GetGridBase(), 0);
        EXPECT_EQ(p.mode->GetJumpBase(), 36);
        EXPECT_EQ(p.mode->GetFinishBase(), 45);
        EXPECT_EQ(p.mode->GetStartBase(), 51);
        EXPECT_EQ(p.mode->GetLastAnimationIndex(), 53);
    }
    // One jump missing: one error naming it, the later groups one lower.
    LogCapture log;
    PhysicsRun p({"scene/skier/ani/j2l2.wmof"});
    ASSERT_TRUE(p.started);
    ASSERT_NE(p.mode, nullptr);
    ASSERT_NE(p.mode->GetSkeleton(), nullptr);
    std::vector<std::string> without = expected;
    without.erase(without.begin() + 36 + 4);
    EXPECT_EQ(AnimationNames(*p.mode->GetSkeleton()->GetMixer()), without);
    EXPECT_EQ(p.mode->GetJumpBase(), 36);
    EXPECT_EQ(p.mode->GetFinishBase(), 44);
    EXPECT_EQ(p.mode->GetStartBase(), 50);
    EXPECT_EQ(p.mode->GetLastAnimationIndex(), 52);
    int errors = 0;
    for (const std::wstring& line : log.Lines())
        errors += line.find(L"j2l2") != std::wstring::npos;
    EXPECT_EQ(errors, 1);
    // Without a mixer nothing is registered.
    EXPECT_EQ(LoadSkierAnimation(nullptr, "j1l1"), 0);
}

Spatial* FindSpatial(Node* root, const char* name)
{
    return Du3::DynamicCast<Spatial>(root->GetObjectByName(String(name)));
}

std::string ParentName(Node* root, const char* name)
{
    Spatial* spatial = FindSpatial(root, name);
    return spatial && spatial->GetParent() ? spatial->GetParent()->GetName().Std() : std::string("(none)");
}

std::string TextureFile(Node* root, const char* shape, int unit)
{
    Spatial* spatial = FindSpatial(root, shape);
    Du3::Effect* effect = spatial ? spatial->GetEffect() : nullptr;
    if (!effect || unit >= effect->GetTextureQuantity() || !effect->GetTexture(unit))
        return std::string();
    auto* file = Du3::DynamicCast<Du3::FileImageDefinition>(effect->GetTexture(unit)->GetImageDefinition());
    return file ? file->GetImageFileName().Std() : std::string();
}

TEST(PhysicsTestMode, BuildsItsAvatarFromTheTemplateItself)
{
    PhysicsRun p;
    ASSERT_TRUE(p.started);
    Pointer<Node> skierTemplate = DeveloperModeScene::LoadFirst<Node>("test", PhysicsTestMode::kSkierFile);
    ASSERT_NE(skierTemplate, nullptr);
    ASSERT_NE(FindSpatial(skierTemplate, "skier_female"), nullptr);

    const struct {
        int dress;
        const char* dressName;
        const char* shirt;
        const char* helmet;
        const char* detail;
    } cases[] = {
        {0, "", "tolvik", "tolvik", "dress_detail0.dds"},
        {2, "", "blue", "red", "dress_detail2.dds"},
        {1, "stripes", "tolvik", "tolvik", "dress_detail_stripes.dds"},
    };
    for (const auto& c : cases) {
        Pointer<Node> avatar = PhysicsTestMode::CreateAvatarNode(skierTemplate, 0, 0, c.dress, 0, c.dressName, "",
                                                                 c.shirt, c.helmet);
        ASSERT_NE(avatar, nullptr);
        EXPECT_NE(avatar.Get(), skierTemplate.Get());
        EXPECT_EQ(avatar->GetName(), String("male"));
        // The skeleton stays where the template has it; the female body and the menu parts go.
        const Spatial* skeleton = FindSpatial(skierTemplate, "bkn_c");
        ASSERT_NE(skeleton, nullptr);
        if (skeleton->GetParent() == skierTemplate.Get())
            EXPECT_EQ(ParentName(avatar, "bkn_c"), "male");
        else
            EXPECT_EQ(ParentName(avatar, "bkn_c"), ParentName(skierTemplate, "bkn_c"));
        EXPECT_EQ(FindSpatial(avatar, "skier_female"), nullptr);
        EXPECT_EQ(FindSpatial(avatar, "skier_menu"), nullptr);
        EXPECT_EQ(FindSpatial(avatar, "shadow"), nullptr);
        // Skis and poles in pairs on the feet and the hands; the template keeps its own.
        EXPECT_EQ(ParentName(avatar, "ski1"), "frs_r");
        EXPECT_EQ(ParentName(avatar, "ski2"), "frs_l");
        EXPECT_EQ(ParentName(avatar, "pole1"), "ctrl_stk_r");
        EXPECT_EQ(ParentName(avatar, "pole2"), "ctrl_stk_l");
        EXPECT_EQ(FindSpatial(avatar, "game_ski"), nullptr);
        EXPECT_NE(FindSpatial(skierTemplate, "game_ski"), nullptr);
        // The dress's three layers and the helmet, beside the dress's own texture.
        const std::string dressFirst = TextureFile(skierTemplate, "male_dressShape", 0);
        const std::string folder = dressFirst.substr(0, dressFirst.find_last_of("/\\") + 1);
        ASSERT_FALSE(folder.empty());
        EXPECT_EQ(TextureFile(avatar, "male_dressShape", 0), folder + "dress_colorblend" + std::to_string(c.dress) + ".dds");
        EXPECT_EQ(TextureFile(avatar, "male_dressShape", 1), folder + c.detail);
        EXPECT_EQ(TextureFile(avatar, "male_dressShape", 2), folder + "shirt_" + c.shirt + ".dds");
        EXPECT_EQ(TextureFile(avatar, "male_helmetShape", 0), folder + "helmet_" + c.helmet + ".dds");
    }
    EXPECT_EQ(PhysicsTestMode::CreateAvatarNode(nullptr, 0, 0, 0, 0, "", "", "tolvik", "tolvik"), nullptr);
}

// The track collision's set-up of the skier, as after CreateTrackCollision.
void ExpectTheStartPose(PhysicsTestMode& mode)
{
    const RigidBodyP2& body = *mode.GetMainBody();
    EXPECT_EQ(body.mPosition, Vector3(0, 0, -4));
    EXPECT_EQ(body.mOrientation, Matrix3::RotationY(Math::PI));
    EXPECT_EQ(body.mMomentum, Vector3::Zero());
    EXPECT_EQ(body.mAngularMomentum, Vector3::Zero());
    EXPECT_FALSE(body.mNoGravity);
    for (RagDollBoneP2* bone : mode.GetRagDoll()->GetBones())
        EXPECT_TRUE(bone->mpBody->mNoGravity);
    EXPECT_FALSE(mode.GetBalance()->mBothBodies);
    EXPECT_FALSE(mode.GetBalance()->mRigid);
    int listed = 0;
    for (InterfaceP2* listener : mode.GetWorld()->GetListeners())
        listed += listener == static_cast<InterfaceP2*>(&mode);
    EXPECT_EQ(listed, 1);
    EXPECT_EQ(mode.GetWorld()->mHeightMaps.size(), 1u);
}

TEST(PhysicsTestMode, TheTrackCollisionPlacesTheSkierAndASecondOneReplacesTheFirst)
{
    PhysicsRun p;
    ASSERT_TRUE(p.started);
    ASSERT_NE(p.mode, nullptr);
    ASSERT_NE(p.mode->GetWorld(), nullptr);
    ExpectTheStartPose(*p.mode);
    // The follow camera's render camera hangs below the scene (beside the debug camera's and
    // any the scene holds itself), once.
    auto cameras = [&p] {
        int count = 0;
        for (int i = 0; i < p.mode->GetScene()->GetQuantity(); ++i)
            count += Du3::DynamicCast<Du3::Camera>(p.mode->GetScene()->GetChild(i)) != nullptr;
        return count;
    };
    const int cameraCount = cameras();
    ASSERT_NE(p.mode->GetPhysicsCamera(), nullptr);
    EXPECT_EQ(p.mode->GetPhysicsCamera()->GetParent(), p.mode->GetScene());

    // Run a little, then build again: one new world, the skier back at its place.
    p.Press(PhysicsTestMode::KEY_PAUSE);
    p.Key(PhysicsTestMode::KEY_ACCELERATE, true);
    ASSERT_TRUE(p.run.Frames(10));
    p.mode->CreateTrackCollision();
    ASSERT_NE(p.mode->GetWorld(), nullptr);
    ExpectTheStartPose(*p.mode);
    EXPECT_EQ(cameras(), cameraCount);
    EXPECT_EQ(p.mode->GetPhysicsCamera()->GetParent(), p.mode->GetScene());
    EXPECT_EQ(p.mode->GetController()->GetState(), SKIER_IDLE);
    ASSERT_TRUE(p.run.Frames(10));
}

// The pixels of the frame of that colour (within 8 per channel).
int CountColour(const std::vector<unsigned char>& frame, const Rgba& colour)
{
    int count = 0;
    for (int y = 0; y < DeveloperModeRun::kHeight; ++y)
        for (int x = 0; x < DeveloperModeRun::kWidth; ++x)
            count += Near(PixelAt(frame, DeveloperModeRun::kWidth, x, y), colour, 8);
    return count;
}

int Differing(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b, int x0 = 0, int y0 = 0,
              int x1 = DeveloperModeRun::kWidth, int y1 = DeveloperModeRun::kHeight)
{
    int count = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            count += !Near(PixelAt(a, DeveloperModeRun::kWidth, x, y), PixelAt(b, DeveloperModeRun::kWidth, x, y), 1);
    return count;
}

TEST(PhysicsTestModePixels, TheDebugCameraShowsTheDebugLinesAndTheFollowCameraTheSkier)
{
    PhysicsRun p;
    ASSERT_TRUE(p.started);
    ASSERT_NE(p.mode, nullptr);
    p.Press(PhysicsTestMode::KEY_PAUSE);
    p.Key(PhysicsTestMode::KEY_ACCELERATE, true);
    ASSERT_TRUE(p.run.Frames(9));
    // Paused from here, so that the frames below differ only by what they are drawn through.
    p.Press(PhysicsTestMode::KEY_PAUSE);
    ASSERT_TRUE(p.run.Frames(1));
    p.run.Keep("physicstestmode-camera0");
    const std::vector<unsigned char> debugView = p.run.Run().ReadFrame();
    p.Press(PhysicsTestMode::KEY_CAMERA);
    ASSERT_TRUE(p.run.Frames(1));
    p.run.Keep("physicstestmode-camera1");
    const std::vector<unsigned char> followView = p.run.Run().ReadFrame();
    p.mode->GetSkierNode()->SetCulled(true);
    ASSERT_TRUE(p.run.Frames(1));
    p.run.Keep("physicstestmode-camera1-without-skier");
    const std::vector<unsigned char> withoutSkier = p.run.Run().ReadFrame();

    // The debug camera looks at the skier's bodies drawn as lines from a few metres away.
    const Rgba red{255, 0, 0, 255};
    EXPECT_GT(CountColour(debugView, red), 200);
    // The follow camera looks from close behind the skier: another view, with the skier's body
    // (skinned on its skeleton), skis and poles in the middle.
    EXPECT_GT(Differing(debugView, followView), 2000);
    EXPECT_GT(Differing(followView, withoutSkier, 120, 30, 200, 150), 800);
}

} // namespace
