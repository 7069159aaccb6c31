#include "platform/effects/DebugCamera.h"

#include "platform/engine/KroSystem.h"
#include "platform/engine/Keys.h"

#include <gtest/gtest.h>

namespace {

void Press(int scanCode, bool down) { KroSystem::SetKeyState(scanCode, down); }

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
