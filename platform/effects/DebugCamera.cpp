/*
 * Flies a camera from polled keys and gathered mouse motion. Yaw and pitch are the stored
 * orientation; every change goes through SetOrientation, which clamps pitch and rebuilds the
 * camera's axes, and Update then moves the location along those axes by speed times dt. Mouse
 * motion gathers between updates and is used up by the next Update.
 */
#include "platform/effects/DebugCamera.h"

#include "platform/engine/KroSystem.h"
#include "platform/engine/Keys.h"
#include "platform/foundation/math/Math.h"

#include <algorithm>
#include <cmath>

namespace {

bool Held(int keyCode)
{
    return KroSystem::GetKeyState(KroSystem::KeyToScanCode(keyCode, 0)) != 0;
}

// Either the key code or the character's key counts as held.
bool Held(int keyCode, int character)
{
    return Held(keyCode) || KroSystem::GetKeyState(KroSystem::CharToScanCode(character)) != 0;
}

bool HeldChar(int character)
{
    return KroSystem::GetKeyState(KroSystem::CharToScanCode(character)) != 0;
}

// Looking straight up or down would make the frame degenerate.
constexpr float kMaxPitch = 1.55f;

} // namespace

DebugCamera::DebugCamera(float nearDistance, float farDistance) : mspCamera(new Du3::Camera)
{
    float n = nearDistance;
    // For near 0.1 the window spans ±0.055 by ±0.04125, a ratio of 4:3.
    mspCamera->SetFrustum(-0.55f * n, 0.55f * n, -0.4125f * n, 0.4125f * n, n, farDistance);
    ApplyOrientation();
}

void DebugCamera::AddMouseMotion(float dx, float dy)
{
    if (std::isfinite(dx) && std::isfinite(dy)) {
        mMouseX += dx;
        mMouseY += dy;
    }
}

void DebugCamera::SetOrientation(float yaw, float pitch)
{
    mYaw = yaw;
    // Pitch is clamped; yaw is never wrapped.
    mPitch = std::clamp(pitch, -kMaxPitch, kMaxPitch);
    ApplyOrientation();
}

void DebugCamera::ApplyOrientation()
{
    float cy = Math::Cos(mYaw), sy = Math::Sin(mYaw);
    float cp = Math::Cos(mPitch), sp = Math::Sin(mPitch);
    // At yaw and pitch 0, direction is (0, 0, -1) and right (1, 0, 0), so up = right x direction =
    // (0, 1, 0).
    Vector3 direction(-sy * cp, sp, -cy * cp);
    Vector3 right(cy, 0.0f, -sy);
    mspCamera->SetAxes(right, right.Cross(direction), direction);
}

Matrix3 DebugCamera::GetRotation() const
{
    const Matrix3& axes = mspCamera->GetLocalRotate();
    // The camera's third axis is the view direction; negating it gives the back axis.
    return Matrix3::FromColumns(axes.GetColumn(0), axes.GetColumn(1), -axes.GetColumn(2));
}

void DebugCamera::Update(float dt)
{
    // A zero, negative or non-finite step discards the gathered mouse motion and neither turns nor
    // moves.
    if (!(dt > 0.0f) || !std::isfinite(dt)) {
        mMouseX = mMouseY = 0.0f;
        return;
    }
    float turn = 0.0f;
    if (Held(Key::Left))
        turn += 1.0f;
    if (Held(Key::Right))
        turn -= 1.0f;
    // Positive mouse dx lowers yaw, turning right like the right arrow.
    SetOrientation(mYaw + turn * kTurnRate * dt - mMouseX * kMouseScale, mPitch - mMouseY * kMouseScale);
    mMouseX = mMouseY = 0.0f;

    // The camera's own frame: a camera attached to a scene has its world frame derived only at the
    // scene's next geometric update.
    const Matrix3& axes = mspCamera->GetLocalRotate();
    Vector3 direction = axes.GetColumn(2);
    Vector3 right = axes.GetColumn(0);
    Vector3 move(0.0f, 0.0f, 0.0f);
    if (Held(Key::Up, 'w'))
        move += direction;
    if (Held(Key::Down, 's'))
        move -= direction;
    if (HeldChar('d'))
        move += right;
    if (HeldChar('a'))
        move -= right;
    if (Held(Key::PageUp, 'e'))
        move += Vector3(0.0f, 1.0f, 0.0f);
    if (Held(Key::PageDown, 'q'))
        move -= Vector3(0.0f, 1.0f, 0.0f);
    float speed = kSpeed * (Held(Key::LeftShift) ? 5.0f : 1.0f);
    // With Shift, speed 50 and dt 0.02 move one unit along each held axis.
    mspCamera->SetLocation(mspCamera->GetLocalTranslate() + move * (speed * dt));
}
