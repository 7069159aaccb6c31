#pragma once

#include "platform/foundation/object/Pointer.h"
#include "platform/foundation/scene/Camera.h"

// The developer's free camera: flies where the keys and the mouse send it. Keys (engine key
// codes, polled through KroSystem::GetKeyState): up arrow or 'w' forward, down arrow or 's' back,
// 'a' and 'd' sideways, Page Up or 'e' up, Page Down or 'q' down, left and right arrows turn; left
// Shift flies five times as fast. The mode hands mouse motion to AddMouseMotion; Update applies
// it. The camera looks along -z at yaw and pitch 0, y up. It flies in its own frame, which is the
// world's when the camera hangs below a scene root at the identity.
class DebugCamera {
public:
    // A frustum of 4:3 with a horizontal half-angle of about 29 degrees between near and far.
    DebugCamera(float nearDistance, float farDistance);

    Du3::Camera* GetCamera() const { return mspCamera; }
    void AddMouseMotion(float dx, float dy);
    void Update(float dt);

    // Where the camera is: its own location (its parent's space; the world's when the parent is a
    // scene root at the identity). Set by Update, also before the scene's next geometric update.
    Vector3 GetPosition() const { return mspCamera->GetLocalTranslate(); }
    // The camera's frame as a rotation whose columns are its right, up and back axes (back looks
    // from the view towards the camera): the rotation by yaw about y times the rotation by pitch
    // about x, the identity at yaw and pitch 0.
    Matrix3 GetRotation() const;

    float GetYaw() const { return mYaw; }
    float GetPitch() const { return mPitch; }
    void SetOrientation(float yaw, float pitch);

    static constexpr float kSpeed = 10.0f;      // units per second
    static constexpr float kTurnRate = 1.0f;    // radians per second
    static constexpr float kMouseScale = 0.005f; // radians per mouse unit

private:
    void ApplyOrientation();

    Du3::Pointer<Du3::Camera> mspCamera;
    float mYaw = 0.0f;
    float mPitch = 0.0f;
    float mMouseX = 0.0f;
    float mMouseY = 0.0f;
};
