/*
 * Tests ReplayCameraP2 on a subject moved by hand through ReplayScene. The tests cover shot choice
 * by box, mode mask, priority and current shot; pinning by name; the frame drawn before the first
 * step; guided motion along a path; and the limits on every step's motion. StepAt runs one step in
 * a fixed order: subject position, OnPreStep, time advance, OnPostStep, Update, then the render
 * camera's update. The tests then read the camera's fields. Shots, curves, the subject world and
 * the finiteness helpers come from the fixture headers.
 */
#include "CameraFixtures.h"
#include "PhysicsFixtures.h"

#include "game/physics/ReplayCameraP2.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

namespace {

using ShotList = std::vector<Du3::Pointer<Du3::ReplayCamera>>;

// A replay camera on a subject that the test moves by hand.
struct ReplayScene : SubjectWorld {
    // Initialised after the SubjectWorld base, so renderCamera, world and subject exist when
    // Create runs.
    std::unique_ptr<ReplayCameraP2> camera;

    // Create's numeric arguments (0.75, 1.0, 1000.0) are the same for every scene. modeMask, 1 by
    // default, decides which shot masks are eligible.
    explicit ReplayScene(ShotList shots, int modeMask = 1)
        : camera(ReplayCameraP2::Create(renderCamera, world, subject, std::move(shots), 0.75f, 1.0f, 1000.0f))
    {
        camera->mModeMask = modeMask;
    }

    // One step of 0.01 s with the subject at point, then the frame's update and the render
    // camera's blend at the step's end.
    void StepAt(const Vector3& point)
    {
        // The subject is placed before OnPreStep, so the whole step sees the new position.
        subject->mPosition = point;
        camera->OnPreStep(time);
        time += 0.01;
        camera->OnPostStep(time);
        camera->Update(time, 0.01f);
        renderCamera->UpdateGS(time);
    }
    // Scene time starts at 1.0 and grows by 0.01 with each StepAt.
    double time = 1.0;
};

TEST(ReplayCameraTest, SelectShotTakesTheBestEligibleShot)
{
    // Every shot sits at the origin with box size (10,10,10); the tests treat inside (1,0,0) as in
    // the box and outside (50,0,0) as out of it.
    const Vector3 inside(1, 0, 0), outside(50, 0, 0);
    const Vector3 box(10, 10, 10);
    struct Shot {
        const char* name;
        int mask;
        int priority;
    };
    struct Case {
        const char* what;
        std::vector<Shot> shots;
        int modeMask;
        const char* current; // made current (and unpinned) first; null for none
        Vector3 point;
        // The index SelectShot must return, -1 for none.
        int expected;
    };
    // From these cases: a shot is eligible when the point is in its box and its mask shares a bit
    // with modeMask. The highest priority wins, ties go to the later shot, and when none is
    // eligible the current shot is kept, otherwise -1.
    const std::vector<Case> cases = {
        {"equal priority: the later one", {{"a", 1, 1}, {"b", 1, 1}}, 1, nullptr, inside, 1},
        {"higher priority first", {{"a", 1, 2}, {"b", 1, 1}}, 1, nullptr, inside, 0},
        {"later over the current at equal priority", {{"a", 1, 1}, {"b", 1, 1}}, 1, "a", inside, 1},
        {"the current over an earlier equal one", {{"a", 1, 1}, {"b", 1, 1}}, 1, "b", inside, 1},
        {"outside every box: none", {{"a", 1, 1}}, 1, nullptr, outside, -1},
        {"outside every box: the current kept", {{"a", 1, 1}, {"b", 1, 5}}, 1, "a", outside, 0},
        {"mask without the mode bit", {{"a", 2, 1}}, 1, nullptr, inside, -1},
        {"mask without the mode bit, current kept", {{"a", 1, 1}, {"b", 2, 9}}, 1, "a", inside, 0},
        {"finished: the mode-2 shot", {{"a", 1, 9}, {"b", 2, 1}}, 2, nullptr, inside, 1},
        {"racing: the mode-1 shot", {{"a", 1, 1}, {"b", 2, 9}}, 1, nullptr, inside, 0},
        {"a shot of both modes", {{"a", 3, 1}}, 2, nullptr, inside, 0},
    };
    for (const Case& c : cases) {
        ShotList shots;
        for (const Shot& shot : c.shots)
            shots.push_back(MakeShot(shot.name, Vector3(), box, shot.mask, shot.priority));
        ReplayScene scene(shots, c.modeMask);
        if (c.current) {
            ASSERT_TRUE(scene.camera->SelectShotByName(c.current));
            // SelectShotByName pins the shot, so the pin is cleared to let SelectShot choose
            // freely.
            scene.camera->mPinned = false;
        }
        EXPECT_EQ(scene.camera->SelectShot(c.point), c.expected) << c.what;
    }
}

TEST(ReplayCameraTest, APinnedShotIsKeptAndAMissingNameChangesNothing)
{
    ShotList shots = {MakeShot("start", Vector3(), Vector3(10, 10, 10), 1, 0),
                      MakeShot("better", Vector3(), Vector3(10, 10, 10), 1, 5)};
    ReplayScene scene(shots);
    // An unknown name returns false and leaves no shot and no pin.
    EXPECT_FALSE(scene.camera->SelectShotByName("finish"));
    EXPECT_FALSE(scene.camera->mPinned);
    EXPECT_EQ(scene.camera->GetShotIndex(), -1);

    ASSERT_TRUE(scene.camera->SelectShotByName("start"));
    EXPECT_TRUE(scene.camera->mPinned);
    // While pinned, start stays for five steps although better has priority 5. Once unpinned, one
    // step switches to better.
    for (int i = 0; i < 5; ++i)
        scene.StepAt(Vector3(1, 0, 0));
    EXPECT_EQ(scene.camera->GetShotIndex(), 0);
    scene.camera->mPinned = false;
    scene.StepAt(Vector3(1, 0, 0));
    EXPECT_EQ(scene.camera->GetShotIndex(), 1);
}

TEST(ReplayCameraTest, ASwitchPutsTheCameraOnTheShot)
{
    Du3::Pointer<Du3::ReplayCamera> shot = MakeShot("fixed", Vector3(), Vector3(10, 10, 10));
    shot->Position = Vector3(0, 4, 8);
    shot->FieldOfView = 40.0f;
    shot->TargetFieldOfView = 40.0f;
    shot->Roll = 0.1f;
    ReplayScene scene({shot});
    // The first step switches to the only shot. The camera takes the shot's position, field of
    // view and roll and looks at the subject. Its direction runs from (0,4,8) to (2,0,0), i.e.
    // (2,-4,-8) normalised.
    scene.StepAt(Vector3(2, 0, 0));
    ASSERT_EQ(scene.camera->GetShotIndex(), 0);
    EXPECT_EQ(scene.camera->mPosition, Vector3(0, 4, 8));
    EXPECT_EQ(scene.camera->mLookAt, Vector3(2, 0, 0)) << "look mode 0 looks at the subject";
    EXPECT_EQ(scene.camera->mFov, 40.0f);
    EXPECT_EQ(scene.camera->mRoll, 0.1f);
    ExpectNear(scene.renderCamera->GetDVector(), (Vector3(2, -4, -8)).Normalized(), 1e-6f);

    // Without a subject the camera stays where it is.
    SubjectWorld none;
    auto alone = ReplayCameraP2::Create(none.renderCamera, none.world, nullptr, {shot}, 0.75f, 1.0f, 100.0f);
    alone->mModeMask = 1;
    // ComputePose with no subject leaves the shot index at -1.
    alone->ComputePose(0.0, 0.01f);
    EXPECT_EQ(alone->GetShotIndex(), -1);
}

// A replay starts its run at once, so its first frames are drawn before any step: the camera
// films them from the subject's shot, not from the pose it was made with.
TEST(ReplayCameraTest, AFrameBeforeTheFirstStepIsFilmedFromTheSubjectsShot)
{
    Du3::Pointer<Du3::ReplayCamera> shot = MakeShot("fixed", Vector3(), Vector3(10, 10, 10));
    shot->Position = Vector3(0, 4, 8);
    ReplayScene scene({shot});
    scene.subject->mPosition = Vector3(2, 0, 0);
    // Update before any step: the camera must already choose the shot and render from its
    // position.
    scene.camera->Update(scene.time, 0.01f);
    scene.renderCamera->UpdateGS(scene.time);
    EXPECT_EQ(scene.camera->GetShotIndex(), 0);
    ExpectNear(scene.renderCamera->GetLocation(), Vector3(0, 4, 8), 1e-6f);
    ExpectNear(scene.renderCamera->GetDVector(), (Vector3(2, -4, -8)).Normalized(), 1e-6f);
    // The first step keeps that shot and carries on from it.
    scene.StepAt(Vector3(2, 0, 0));
    EXPECT_EQ(scene.camera->GetShotIndex(), 0);
    EXPECT_EQ(scene.camera->mPosition, Vector3(0, 4, 8));

    // Outside every box the camera waits for its step as before.
    ReplayScene away({shot});
    away.subject->mPosition = Vector3(50, 0, 0);
    away.camera->Update(away.time, 0.01f);
    // Outside every box no shot is chosen before the first step.
    EXPECT_EQ(away.camera->GetShotIndex(), -1);
}

// What one step of a shot must keep to, whatever its numbers.
struct Watch {
    // Values from the previous step, compared with the next one.
    float fov = 0.0f, pathPosition = 0.0f, pathSpeed = 0.0f, progress = 0.0f;
    // lookAt[0] is the look-at point from two steps back, needed for the second difference.
    Vector3 lookAt[2];
    int steps = 0;
};

TEST(ReplayCameraTest, MotionStaysWithinEveryShotLimit)
{
    // The guide curve runs along x from 0 to 100; the camera path beside it, of length 60, above.
    Du3::Pointer<SegmentedCurve> guide = MakeCurve({{0, 0, 0}, {100, 0, 0}});
    Du3::Pointer<SegmentedCurve> path = MakeCurve({{0, 6, 10}, {60, 6, 10}});
    // Both ends equal, giving a curve of length zero.
    Du3::Pointer<SegmentedCurve> point = MakeCurve({{5, 6, 10}, {5, 6, 10}});
    struct Case {
        const char* what;
        std::function<void(Du3::ReplayCamera&)> configure;
    };
    const std::vector<Case> cases = {
        {"guided path with every limit",
         [&](Du3::ReplayCamera& s) {
             s.GuideCurve = guide.Get();
             s.CameraPath = path.Get();
             s.LookMode = 1;
             s.PathAcceleration = 20.0f;
             s.Braking = 40.0f;
             s.LookAcceleration = 30.0f;
             s.ZoomFactor = 4.0f;
             s.FieldOfViewRate = 25.0f;
         }},
        {"braking without an acceleration limit",
         [&](Du3::ReplayCamera& s) {
             s.GuideCurve = guide.Get();
             s.CameraPath = path.Get();
             s.Braking = 40.0f;
             s.ZoomFactor = 1.0f;
             s.FieldOfViewRate = 1000.0f;
         }},
        {"zoom far out and close in",
         [&](Du3::ReplayCamera& s) {
             s.Position = Vector3(50, 0, 0.001f);
             s.ZoomFactor = 1000.0f;
             s.FieldOfViewRate = 5000.0f;
             s.LookAcceleration = 1.0f;
         }},
        {"zero rates and limits", [&](Du3::ReplayCamera& s) { s.GuideCurve = guide.Get(); s.CameraPath = path.Get(); }},
        {"curves of no length",
         [&](Du3::ReplayCamera& s) {
             s.GuideCurve = point.Get();
             s.CameraPath = point.Get();
             s.LookMode = 1;
             s.PathAcceleration = 5.0f;
             s.Braking = 5.0f;
         }},
        {"a fixed view with no direction",
         [&](Du3::ReplayCamera& s) {
             s.Position = Vector3(3, 3, 3);
             s.LookMode = 2;
         }},
        {"following progress without a path",
         [&](Du3::ReplayCamera& s) {
             s.GuideCurve = guide.Get();
             s.LookMode = 1;
             s.ViewDirection = Vector3(0, 0, 1);
         }},
        {"a guide that is not a curve",
         [&](Du3::ReplayCamera& s) {
             // A plain ReplayCamera set as the guide curve, for a guide of the wrong type.
             s.GuideCurve = new Du3::ReplayCamera;
             s.CameraPath = path.Get();
             s.LookMode = 1;
         }},
        {"fields of view beyond what a frustum shows",
         [&](Du3::ReplayCamera& s) {
             s.FieldOfView = 0.0f;
             s.TargetFieldOfView = 300.0f;
             s.FieldOfViewRate = 50.0f;
         }},
    };
    // The subject runs along the guide, turns back for a while, then runs past its end.
    std::vector<Vector3> route;
    // 601 points from x 0 to 60, then 300 back from 60 to 30.1, then 1200 from 30 to 149.9, each
    // 0.1 apart at y 1 and z 0.5.
    for (int i = 0; i <= 600; ++i)
        route.emplace_back(0.1f * float(i), 1.0f, 0.5f);
    for (int i = 0; i < 300; ++i)
        route.emplace_back(60.0f - 0.1f * float(i), 1.0f, 0.5f);
    for (int i = 0; i < 1200; ++i)
        route.emplace_back(30.0f + 0.1f * float(i), 1.0f, 0.5f);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Du3::Pointer<Du3::ReplayCamera> shot = MakeShot("shot", Vector3(), Vector3(1000, 1000, 1000));
        c.configure(*shot);
        ReplayScene scene({shot});
        ASSERT_TRUE(scene.camera->SelectShotByName("shot"));
        ReplayCameraP2& camera = *scene.camera;
        const float h = 0.01f;
        const float length = path->GetLength();
        Watch watch;
        // The first comparison starts from the field of view the camera had when the shot was
        // selected.
        watch.fov = camera.mNextFov;
        int failures = 0;
        for (const Vector3& p : route) {
            const Vector3 lookAt = camera.mNextLookAt;
            scene.StepAt(p);
            bool ok = true;
            // Checks for each step: progress never decreases; the field of view stays in [1,175]
            // and changes by at most h x FieldOfViewRate (0 for a negative rate) plus slack; path
            // speed is non-negative; the path position does not pass the path's length.
            ok &= camera.mProgress >= watch.progress;
            ok &= camera.mNextFov >= 1.0f && camera.mNextFov <= 175.0f;
            ok &= Math::FAbs(camera.mNextFov - watch.fov) <= h * std::max(0.0f, shot->FieldOfViewRate) * 1.0001f + 1e-5f;
            ok &= camera.mPathSpeed >= 0.0f && camera.mPathPosition <= length;
            // With an acceleration limit, speed may change by at most h x max(PathAcceleration,
            // Braking) per step, e.g. 0.01 x 40 = 0.4 in the first case, unless the camera is at
            // the path's end.
            if (shot->PathAcceleration > 0.0f)
                ok &= Math::FAbs(camera.mPathSpeed - watch.pathSpeed) <=
                          h * std::max(shot->PathAcceleration, shot->Braking) * 1.001f + 1e-4f ||
                      camera.mPathPosition == length;
            if (shot->LookAcceleration > 0.0f && watch.steps >= 2) {
                // The second difference of the look-at point divided by h^2 approximates its
                // acceleration. It needs two earlier points, hence steps >= 2.
                const Vector3 acceleration = (camera.mNextLookAt - lookAt * 2.0f + watch.lookAt[0]) / (h * h);
                ok &= acceleration.Length() <= shot->LookAcceleration * 1.01f + 1.0f;
            }
            ok &= IsFinite(camera.mNextPosition) && IsFinite(camera.mNextLookAt) && IsFiniteCamera(*scene.renderCamera);
            // Only the first three failures of a case are reported; later ones are still counted.
            if (!ok && ++failures <= 3)
                ADD_FAILURE() << "step " << watch.steps << " at x " << p.x << ": fov " << camera.mNextFov << " path "
                              << camera.mPathPosition << " speed " << camera.mPathSpeed << " progress "
                              << camera.mProgress;
            // The look-at point from before this step becomes the one two steps back for the next
            // check.
            watch.lookAt[0] = lookAt;
            watch.fov = camera.mNextFov;
            watch.pathSpeed = camera.mPathSpeed;
            watch.progress = camera.mProgress;
            ++watch.steps;
        }
    }
}

TEST(ReplayCameraTest, TheGuidedCameraTracksTheSubjectsShareOfTheGuide)
{
    Du3::Pointer<SegmentedCurve> guide = MakeCurve({{0, 0, 0}, {100, 0, 0}});
    Du3::Pointer<SegmentedCurve> path = MakeCurve({{0, 6, 10}, {50, 6, 10}});
    Du3::Pointer<Du3::ReplayCamera> shot = MakeShot("guided", Vector3(), Vector3(1000, 1000, 1000));
    shot->GuideCurve = guide.Get();
    shot->CameraPath = path.Get();
    ReplayScene scene({shot});
    // Without an acceleration limit the camera reaches its place on the path in one step. The
    // subject stands still at 40 % of the guide: the camera stands at 40 % of the path.
    const float guideLength = guide->GetLength(), pathLength = path->GetLength();
    for (int i = 0; i < 100; ++i)
        scene.StepAt(Vector3(40, 0, 0));
    // Progress is the subject's distance along the guide, 40, so the path position is 50 x 40 /
    // 100 = 20, and the camera has stopped.
    EXPECT_NEAR(scene.camera->mProgress, 40.0f, 0.01f);
    EXPECT_NEAR(scene.camera->mPathPosition, pathLength * scene.camera->mProgress / guideLength, 1e-4f);
    EXPECT_EQ(scene.camera->mPathSpeed, 0.0f);
    // Going back on the guide does not take the camera back.
    const float reached = scene.camera->mPathPosition;
    for (int i = 0; i < 100; ++i)
        scene.StepAt(Vector3(10, 0, 0));
    EXPECT_NEAR(scene.camera->mProgress, 40.0f, 0.01f);
    EXPECT_EQ(scene.camera->mPathPosition, reached);
    // Past the guide's end the camera stops at the path's end.
    for (int i = 0; i < 100; ++i)
        scene.StepAt(Vector3(130, 0, 0));
    // Progress stops at the guide's length, 100, and the camera rests at the path's end point,
    // (50,6,10).
    EXPECT_EQ(scene.camera->mProgress, guideLength);
    EXPECT_NEAR(scene.camera->mPathPosition, pathLength, 1e-4f);
    EXPECT_EQ(scene.camera->mPathSpeed, 0.0f);
    ExpectNear(scene.camera->mPosition, path->GetEndPoint(), 1e-3f);
}

TEST(ReplayCameraTest, BrakingBringsTheCameraToThePathsEndSlowly)
{
    Du3::Pointer<SegmentedCurve> guide = MakeCurve({{0, 0, 0}, {100, 0, 0}});
    Du3::Pointer<SegmentedCurve> path = MakeCurve({{0, 6, 10}, {50, 6, 10}});
    const float length = path->GetLength();
    // The fastest the camera goes, and the fastest within a unit of the path's end.
    auto run = [&](float braking, float& fastest, float& fastestAtTheEnd) {
        // Each run builds a fresh shot and scene, so the two braking values start alike.
        Du3::Pointer<Du3::ReplayCamera> shot = MakeShot("braking", Vector3(), Vector3(1000, 1000, 1000));
        shot->GuideCurve = guide.Get();
        shot->CameraPath = path.Get();
        shot->PathAcceleration = 20.0f;
        shot->Braking = braking;
        ReplayScene scene({shot});
        // The shot starts with the subject at the guide's start; then the subject is past its end
        // at once, and the camera heads for the path's end as fast as it may.
        scene.StepAt(Vector3(0, 0, 0));
        // At the guide's start the camera is at the path's start.
        ASSERT_EQ(scene.camera->mPathPosition, 0.0f);
        fastest = fastestAtTheEnd = 0.0f;
        for (int i = 0; i < 3000; ++i) {
            // The speed is taken before the step, so fastestAtTheEnd holds the speed at which the
            // camera entered its last unit.
            const float speed = scene.camera->mPathSpeed;
            scene.StepAt(Vector3(120, 0, 0));
            ASSERT_LE(scene.camera->mPathPosition, length) << "step " << i;
            ASSERT_GE(scene.camera->mPathSpeed, 0.0f);
            fastest = std::max(fastest, speed);
            if (scene.camera->mPathPosition > length - 1.0f)
                fastestAtTheEnd = std::max(fastestAtTheEnd, speed);
        }
        EXPECT_NEAR(scene.camera->mPathPosition, length, 1e-3f);
    };
    float fastest = 0.0f, fastestAtTheEnd = 0.0f;
    // With braking 40 the camera goes faster than 20 but enters its last unit under 7. With
    // braking 0 it enters that unit faster than 40.
    run(40.0f, fastest, fastestAtTheEnd);
    EXPECT_GT(fastest, 20.0f);
    EXPECT_LT(fastestAtTheEnd, 7.0f) << "braked";
    run(0.0f, fastest, fastestAtTheEnd);
    EXPECT_GT(fastestAtTheEnd, 40.0f) << "unbraked, the camera runs into the end";
}

} // namespace
