#include "platform/effects/DebugCamera.h"

#include "platform/engine/KroSystem.h"
#include "platform/engine/Keys.h"
#include "platform/foundation/scene/Node.h"

#include <gtest/gtest.h>

namespace {

// A key pressed or released, the release in a frame after the press (a key tapped within one
// frame would still be seen held by that frame's polls).
void Press(int scanCode, bool down)
{
    if (!down)
        KroSystem::ForgetKeyTaps();
    KroSystem::SetKeyState(scanCode, down);
}

void ExpectNear(const Vector3& a, const Vector3& b)
{
    EXPECT_NEAR(a.x, b.x, 1e-4f);
    EXPECT_NEAR(a.y, b.y, 1e-4f);
    EXPECT_NEAR(a.z, b.z, 1e-4f);
}

} // namespace

TEST(DebugCameraTest, KeysFlyAlongTheViewAndMouseTurns)
{
    DebugCamera camera(1.0f, 400.0f);
    ASSERT_NE(camera.GetCamera(), nullptr);
    ExpectNear(camera.GetCamera()->GetDVector(), Vector3(0.0f, 0.0f, -1.0f));

    int w = KroSystem::CharToScanCode('w');
    Press(w, true);
    camera.Update(0.5f);
    Press(w, false);
    ExpectNear(camera.GetCamera()->GetLocation(), Vector3(0.0f, 0.0f, -5.0f));

    // A quarter turn to the right (mouse to the right), then shifted 'd' flies 5 units along
    // the new right axis, +z, back to the start.
    camera.AddMouseMotion(1.57079633f / DebugCamera::kMouseScale, 0.0f);
    camera.Update(0.01f);
    ExpectNear(camera.GetCamera()->GetDVector(), Vector3(1.0f, 0.0f, 0.0f));
    int d = KroSystem::CharToScanCode('d');
    int shift = KroSystem::KeyToScanCode(Key::LeftShift, 0);
    Press(d, true);
    Press(shift, true);
    camera.Update(0.1f);
    Press(d, false);
    Press(shift, false);
    ExpectNear(camera.GetCamera()->GetLocation(), Vector3(0.0f, 0.0f, 0.0f));

    // Pitch stops short of straight up.
    camera.AddMouseMotion(0.0f, -1e6f);
    camera.Update(0.01f);
    EXPECT_LT(camera.GetPitch(), 1.5708f);
    EXPECT_GT(camera.GetCamera()->GetUVector().y, 0.0f);
}

TEST(DebugCameraTest, PositionAndRotationAreTheCamerasOwnFrameAlsoBelowASceneBeforeItsUpdate)
{
    DebugCamera camera(1.0f, 400.0f);
    const Matrix3 identity;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(camera.GetRotation()(r, c), identity(r, c)) << r << "," << c;

    // Attached to a scene whose geometric update has not run since: the camera still flies from
    // where it is, along where it looks now.
    Du3::Pointer<Du3::Node> scene = new Du3::Node;
    scene->AttachChild(camera.GetCamera());
    scene->UpdateGS();
    camera.SetOrientation(0.3f, -0.2f);
    const int w = KroSystem::CharToScanCode('w');
    Press(w, true);
    camera.Update(0.5f);
    camera.Update(0.5f);
    Press(w, false);

    // Columns right, up and back: the rotation by yaw about y times the rotation by pitch about x.
    const Matrix3 expected = Matrix3::RotationY(0.3f) * Matrix3::RotationX(-0.2f);
    const Matrix3 rotation = camera.GetRotation();
    for (int c = 0; c < 3; ++c)
        ExpectNear(rotation.GetColumn(c), expected.GetColumn(c));
    ExpectNear(camera.GetPosition(), -expected.GetColumn(2) * 10.0f);
    scene->UpdateGS();
    ExpectNear(camera.GetCamera()->GetLocation(), camera.GetPosition());
    ExpectNear(camera.GetCamera()->GetDVector(), -rotation.GetColumn(2));
}
