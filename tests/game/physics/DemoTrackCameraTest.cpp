/*
 * Loads the demo track scene and its camera file from the build's data folder, keeps the curve
 * named "trackCurveShape" and every replay camera shot, and checks two cameras against them. A
 * panorama camera controller is driven frame by frame and must keep its camera finite, exactly 2.5
 * units above the curve point at the controller's distance, and looking down. The shots must
 * include a "start" shot holding the curve's start and racing shots covering every unit of the
 * curve. A replay camera must then follow a subject moved along the curve, in both modes, with
 * finite poses.
 */
#include "CameraFixtures.h"
#include "PhysicsFixtures.h"

#include "game/physics/ReplayCameraP2.h"
#include "game/race/PanoramaCameraController.h"
#include "platform/foundation/object/Main.h"
#include "platform/foundation/object/Stream.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The generated demo track of the build's data folder: its curve and its replay shots.
struct DemoTrackCameras : ::testing::Test {
    // Runs once for the whole suite, before any fixture's SetUp loads a stream.
    static void SetUpTestSuite() { Du3::Main::Initialize(); }

    void SetUp() override
    {
        Du3::Stream track;
        ASSERT_TRUE(track.Load(String(std::string(SKIRACE_BUILD_DATA_DIR) + "/scene/demo/demo.wmof")));
        for (int i = 0; i < track.GetObjectCount(); ++i) {
            // If no object has this name, curve stays null and the assertion below stops the test.
            if (track.GetObjectAt(i)->GetName() == "trackCurveShape")
                curve = Du3::DynamicCast<SegmentedCurve>(track.GetObjectAt(i));
        }
        ASSERT_NE(curve, nullptr);
        // Rules out a degenerate curve; the frame count and the arc-length sweeps below all scale
        // with this length.
        ASSERT_GT(curve->GetLength(), 100.0f);
        Du3::Stream cam;
        ASSERT_TRUE(cam.Load(String(std::string(SKIRACE_BUILD_DATA_DIR) + "/scene/demo/demo_cam.wmof")));
        for (int i = 0; i < cam.GetObjectCount(); ++i) {
            // Objects that are not replay cameras are skipped; shots keep the order of the file.
            if (auto* shot = Du3::DynamicCast<Du3::ReplayCamera>(cam.GetObjectAt(i)))
                shots.push_back(shot);
        }
        ASSERT_FALSE(shots.empty());
    }

    Du3::Pointer<SegmentedCurve> curve;
    std::vector<Du3::Pointer<Du3::ReplayCamera>> shots;
};

TEST_F(DemoTrackCameras, ThePanoramaCameraGlidesAlongTheCurveWithFinitePoses)
{
    Du3::Pointer<Du3::PerspectiveCamera> camera = new Du3::PerspectiveCamera;
    Du3::Pointer<PanoramaCameraController> controller = new PanoramaCameraController(curve, 1.0f, 1000.0f, 0.75f);
    camera->SetController(controller);
    // Two laps and a bit at 60 frames a second.
    const int frames = int(2.2 * curve->GetLength() / 70.0f * 60.0f);
    for (int frame = 0; frame <= frames; ++frame) {
        // Time starts at 1.0 and advances 1/60 per frame.
        camera->UpdateGS(1.0 + frame / 60.0);
        ASSERT_TRUE(IsFiniteCamera(*camera)) << "frame " << frame;
        const Vector3 above = curve->GetPosition(controller->mDistance) + Vector3(0, 2.5f, 0);
        // Exact equality: within each frame the camera must sit on the point the controller itself
        // reports, raised 2.5 in y.
        ASSERT_EQ(camera->GetLocation(), above) << "frame " << frame;
        ASSERT_LT(camera->GetDVector().y, 0.0f) << "looking down";
    }
}

TEST_F(DemoTrackCameras, RacingShotsCoverTheCurveAndTheReplayCameraFollowsItFinitely)
{
    bool start = false;
    for (const Du3::ReplayCamera* shot : shots)
        start = start || (shot->GetName() == "start" && shot->Box.Contains(curve->GetPosition(0.0f)));
    EXPECT_TRUE(start) << "a shot \"start\" whose box holds the curve's start";

    for (float s = 0.0f; s <= curve->GetLength(); s += 1.0f) {
        const Vector3 p = curve->GetPosition(s);
        bool covered = false;
        for (const Du3::ReplayCamera* shot : shots)
            covered = covered || ((shot->ModeMask & 1) != 0 && shot->Box.Contains(p));
        ASSERT_TRUE(covered) << "no racing shot at arc length " << s;
    }

    // A subject skiing down the curve at 20 units per second, filmed in both camera modes.
    for (int mode : {1, 2}) {
        SubjectWorld scene(curve->GetPosition(0.0f));
        RigidBodyP2* subject = scene.subject;
        Du3::Camera* renderCamera = scene.renderCamera;
        auto camera = ReplayCameraP2::Create(renderCamera, scene.world, subject, shots, 0.75f, 1.0f, 1000.0f);
        camera->mModeMask = mode;
        // Both modes begin from the "start" shot; if none has that name, selection fails and the
        // test stops.
        ASSERT_TRUE(camera->SelectShotByName("start"));
        double time = 0.0;
        for (float s = 0.0f; s <= curve->GetLength(); s += 0.2f) {
            // Moving 0.2 units per 0.01-second step gives the 20 units per second named above,
            // with the subject kept 0.5 above the curve.
            subject->mPosition = curve->GetPosition(s) + Vector3(0, 0.5f, 0);
            camera->OnPreStep(time);
            time += 0.01;
            camera->OnPostStep(time);
            camera->Update(time, 0.01f);
            // The render camera is evaluated half a step after the physics time that the replay
            // camera was updated to.
            renderCamera->UpdateGS(time + 0.005);
            camera->mPinned = false;
            ASSERT_TRUE(IsFiniteCamera(*renderCamera)) << "mode " << mode << " at " << s;
            if (mode == 1) {
                // Only mode 1 must have a selected shot at every sample; mode 2 is checked for
                // finite poses alone.
                ASSERT_GE(camera->GetShotIndex(), 0);
            }
        }
    }
}

} // namespace
