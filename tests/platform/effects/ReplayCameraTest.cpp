/*
 * Checks that a ReplayCamera survives a stream round trip with every field intact, and that
 * loading refuses bad data. Shot builds one camera with every scalar and box field set to a
 * distinct value, so a field dropped or swapped by the stream shows up as a mismatch. RoundTrip
 * writes the camera out and reads it back, and gives an empty pointer when loading fails. The
 * fixture calls Du3::Main::Initialize before each test.
 */
#include "platform/effects/ReplayCamera.h"

#include "platform/foundation/object/Main.h"
#include "platform/foundation/scene/SharedArray.h"
#include "tests/platform/foundation/scene/SceneTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using Du3::ReplayCamera;

namespace {

Du3::Pointer<ReplayCamera> Shot()
{
    Du3::Pointer<ReplayCamera> shot = new ReplayCamera;
    shot->SetName("shot3");
    shot->Box.center = Vector3(10.0f, 2.0f, -40.0f);
    shot->Box.axis[0] = Vector3(0.0f, 0.0f, 1.0f);
    shot->Box.axis[2] = Vector3(-1.0f, 0.0f, 0.0f);
    shot->Box.extent[0] = 5.0f;
    shot->Box.extent[1] = 6.0f;
    shot->Box.extent[2] = 7.0f;
    shot->Position = Vector3(1.0f, 2.0f, 3.0f);
    shot->ViewDirection = Vector3(0.0f, -0.5f, 1.0f);
    shot->PathSpeed = 4.0f;
    shot->PathAcceleration = 1.5f;
    shot->Braking = 2.5f;
    shot->FieldOfView = 60.0f;
    shot->TargetFieldOfView = 30.0f;
    shot->ZoomFactor = 0.75f;
    shot->LookAcceleration = 9.0f;
    shot->FieldOfViewRate = 12.0f;
    shot->Roll = -0.1f;
    shot->Priority = 7;
    // LookMode 2 loads. The refusal test shows that 3 does not.
    shot->LookMode = 2;
    shot->ModeMask = 3;
    return shot;
}

class ReplayCameraTest : public ::testing::Test {
protected:
    void SetUp() override { Du3::Main::Initialize(); }
};

} // namespace

TEST_F(ReplayCameraTest, StreamsEveryShotFieldAndItsCurves)
{
    Du3::Pointer<ReplayCamera> shot = Shot();
    // Only the guide curve is set. CameraPath stays empty and must come back empty.
    shot->GuideCurve = new Du3::Vector3Array({Vector3(0, 0, 0), Vector3(1, 0, 0)});
    Du3::Pointer<ReplayCamera> loaded = RoundTrip<ReplayCamera>(*shot);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->GetName(), "shot3");
    EXPECT_EQ(loaded->Box.center, shot->Box.center);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(loaded->Box.axis[i], shot->Box.axis[i]);
        EXPECT_EQ(loaded->Box.extent[i], shot->Box.extent[i]);
    }
    EXPECT_EQ(loaded->Position, shot->Position);
    EXPECT_EQ(loaded->ViewDirection, shot->ViewDirection);
    EXPECT_EQ(loaded->PathSpeed, 4.0f);
    EXPECT_EQ(loaded->PathAcceleration, 1.5f);
    EXPECT_EQ(loaded->Braking, 2.5f);
    EXPECT_EQ(loaded->FieldOfView, 60.0f);
    EXPECT_EQ(loaded->TargetFieldOfView, 30.0f);
    EXPECT_EQ(loaded->ZoomFactor, 0.75f);
    EXPECT_EQ(loaded->LookAcceleration, 9.0f);
    EXPECT_EQ(loaded->FieldOfViewRate, 12.0f);
    EXPECT_EQ(loaded->Roll, -0.1f);
    EXPECT_EQ(loaded->Priority, 7);
    EXPECT_EQ(loaded->LookMode, 2);
    EXPECT_EQ(loaded->ModeMask, 3);
    // The curve must come back as a Vector3Array holding its two points.
    auto* guide = Du3::DynamicCast<Du3::Vector3Array>(loaded->GuideCurve.Get());
    ASSERT_NE(guide, nullptr);
    EXPECT_EQ(guide->GetQuantity(), 2);
    EXPECT_FALSE(loaded->CameraPath);
}

TEST_F(ReplayCameraTest, RefusesABadLookModeAndNonFiniteNumbers)
{
    Du3::Pointer<ReplayCamera> shot = Shot();
    // Shot is rebuilt before each case, so each failing round trip has exactly one bad field.
    shot->LookMode = 3;
    EXPECT_FALSE(RoundTrip<ReplayCamera>(*shot));
    shot = Shot();
    // A NaN braking value makes the load fail as well.
    shot->Braking = std::nanf("");
    EXPECT_FALSE(RoundTrip<ReplayCamera>(*shot));
}
