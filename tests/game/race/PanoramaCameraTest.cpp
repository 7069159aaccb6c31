/*
 * Checks a controller that moves a perspective camera along a track curve as race time advances.
 * Each test builds a curve, a camera and a controller attached to it, then drives them through the
 * camera's geometric update with a race time. The controller keeps the distance travelled and the
 * last time seen. It advances the distance with elapsed time, wraps it at the curve's length, and
 * places the camera above the curve at that distance, looking along the tangent and downward.
 * Further tests cover a missing curve, camera or activity, a one-sample curve, and streaming.
 */
#include "game/physics/SegmentedCurve.h"
#include "game/race/PanoramaCameraController.h"
#include "platform/foundation/object/Main.h"
#include "platform/foundation/object/Stream.h"
#include "platform/foundation/scene/Camera.h"
#include "tests/game/physics/CameraFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The panorama camera and its controller on a curve, as the race scene makes them.
struct Panorama {
    Du3::Pointer<SegmentedCurve> curve;
    Du3::Pointer<Du3::PerspectiveCamera> camera = new Du3::PerspectiveCamera;
    Du3::Pointer<PanoramaCameraController> controller;

    explicit Panorama(Du3::Pointer<SegmentedCurve> track) : curve(track)
    {
        // The near and far planes 1 and 800 and the ratio 0.75 come back in the frustum test,
        // where the up extent is 0.75 of the right extent.
        controller = new PanoramaCameraController(curve, 1.0f, 800.0f, 0.75f);
        // Attaching lets UpdateGS on the camera run the controller; a controller that controls no
        // camera returns false from Update, as the missing-parts test shows.
        camera->SetController(controller);
    }
    // The race mode's geometric update of the view camera at the race time.
    void At(double time) { camera->UpdateGS(time); }
};

// A straight track along +x, about 1000 units long (the sampled length), 3 units above the ground.
Du3::Pointer<SegmentedCurve> Straight()
{
    // Both points lie at height 3, so the 5.5 seen on the first update is 2.5 above the curve.
    return MakeCurve({{0, 3, 0}, {1000, 3, 0}});
}

TEST(PanoramaCameraTest, TheFirstUpdateStandsAboveTheFirstSampleAndATenthOfASecondMovesSeven)
{
    Panorama panorama(Straight());
    panorama.At(12.0);
    // The first update moves nothing: the distance stays 0 and 12.0 is kept as the start time.
    EXPECT_EQ(panorama.controller->mDistance, 0.0f);
    EXPECT_EQ(panorama.controller->mLastTime, 12.0);
    EXPECT_EQ(panorama.camera->GetLocation(), Vector3(0, 5.5f, 0));
    panorama.At(12.1);
    // 0.1 s after the first time gives 7 units, so the speed works out at 70 units a second.
    EXPECT_FLOAT_EQ(panorama.controller->mDistance, 7.0f);
    EXPECT_EQ(panorama.camera->GetLocation(), panorama.curve->GetPosition(7.0f) + Vector3(0, 2.5f, 0));
    // The same race time again (a paused race) moves nothing.
    panorama.At(12.1);
    EXPECT_FLOAT_EQ(panorama.controller->mDistance, 7.0f);
}

TEST(PanoramaCameraTest, DistanceWrapsOnceAtTheCurvesEnd)
{
    Panorama panorama(Straight());
    const float length = panorama.curve->GetLength();
    ASSERT_NEAR(length, 1000.0f, 5.0f);
    panorama.At(1.0);
    // Set just short of the end: 0.1 s adds 7, length - 2 + 7 = length + 5, and one subtraction of
    // the length leaves 5.
    panorama.controller->mDistance = length - 2.0f;
    panorama.At(1.1);
    EXPECT_NEAR(panorama.controller->mDistance, 5.0f, 1e-4f);
}

TEST(PanoramaCameraTest, LooksAlongTheTrackAndDownWithAHundredDegreeFrustum)
{
    Panorama panorama(Straight());
    panorama.At(4.0);
    // Tangent (1, 0, 0): W = (-1, 0.5, 0), side (0, 0, 1), forward (-0.894, 0.447, 0), negated.
    const Du3::Camera& camera = *panorama.camera;
    ExpectNear(camera.GetRVector(), Vector3(0, 0, 1), 1e-6f);
    ExpectNear(camera.GetDVector(), Vector3(0.894427f, -0.447214f, 0), 1e-5f);
    ExpectNear(camera.GetUVector(), Vector3(0.447214f, 0.894427f, 0), 1e-5f);
    // Half of the 100 degree field of view in radians; the right extents come out at about ±1.19.
    const float r = std::tan(50.0 * 3.14159265358979 / 180.0);
    const float* frustum = camera.GetFrustum();
    EXPECT_NEAR(frustum[Du3::Camera::VF_RMIN], -r, 1e-6f);
    EXPECT_NEAR(frustum[Du3::Camera::VF_RMAX], r, 1e-6f);
    EXPECT_NEAR(frustum[Du3::Camera::VF_UMIN], -0.75f * r, 1e-6f);
    EXPECT_NEAR(frustum[Du3::Camera::VF_UMAX], 0.75f * r, 1e-6f);
    EXPECT_EQ(frustum[Du3::Camera::VF_DMIN], 1.0f);
    EXPECT_EQ(frustum[Du3::Camera::VF_DMAX], 800.0f);
}

TEST(PanoramaCameraTest, WithoutACurveOrACameraNothingMoves)
{
    Du3::Pointer<Du3::Camera> camera = new Du3::Camera;
    camera->SetLocation(Vector3(1, 2, 3));
    Du3::Pointer<PanoramaCameraController> controller = new PanoramaCameraController;
    camera->SetController(controller);
    EXPECT_FALSE(controller->Update(3.0));
    EXPECT_EQ(camera->GetLocation(), Vector3(1, 2, 3));
    // A failed update leaves the controller's time unset.
    EXPECT_EQ(controller->mLastTime, 0.0);

    Du3::Pointer<SegmentedCurve> curve = Straight();
    Du3::Pointer<PanoramaCameraController> detached = new PanoramaCameraController(curve, 1.0f, 100.0f, 0.75f);
    EXPECT_FALSE(detached->Update(3.0)) << "controls no camera";
    Panorama inactive(Straight());
    inactive.controller->SetActive(false);
    EXPECT_FALSE(inactive.controller->Update(3.0));
    // An inactive controller leaves the new camera at its default location, the origin.
    EXPECT_EQ(inactive.camera->GetLocation(), Vector3());
}

TEST(PanoramaCameraTest, ACurveWithoutTangentKeepsThePreviousDirection)
{
    // Shorter than its spacing: one sample, no tangent. The camera looks along +z (the direction
    // before the first) and stays finite.
    Panorama panorama(MakeCurve({{0, 0, 0}, {0.5f, 0, 0}}, 1.0f));
    ASSERT_EQ(panorama.curve->GetSampleQuantity(), 1);
    panorama.At(2.0);
    panorama.At(2.5);
    EXPECT_TRUE(IsFiniteCamera(*panorama.camera));
    ExpectNear(panorama.camera->GetDVector(), Vector3(0, -0.447214f, 0.894427f), 1e-5f);
}

TEST(PanoramaCameraTest, StreamsItsControllerPartOnly)
{
    Du3::Main::Initialize();
    Panorama panorama(Straight());
    panorama.controller->SetName("panorama");
    // Two updates, so the distance and time are not zero when the controller is saved.
    panorama.At(1.0);
    panorama.At(1.5);
    Du3::Stream saving;
    saving.Insert(panorama.controller);
    std::vector<unsigned char> bytes;
    ASSERT_TRUE(saving.Save(bytes));
    EXPECT_EQ(panorama.controller->GetDiskUsed(), 4 + 8 + 4 + 1) << "the Controller part";
    Du3::Stream loading;
    ASSERT_TRUE(loading.Load(bytes));
    auto* loaded = Du3::DynamicCast<PanoramaCameraController>(loading.GetObjectAt(0));
    ASSERT_NE(loaded, nullptr);
    EXPECT_STREQ(loaded->GetType().GetName(), "Du3.PanoramaCameraController");
    EXPECT_EQ(loaded->GetName(), "panorama");
    // The curve, and the distance and time moved before saving, all come back unset, so none of
    // them is written.
    EXPECT_EQ(loaded->GetTrackCurve(), nullptr);
    EXPECT_EQ(loaded->mDistance, 0.0f);
    EXPECT_EQ(loaded->mLastTime, 0.0);
    EXPECT_FALSE(loaded->Update(2.0)) << "a loaded controller has no curve";
}

} // namespace
