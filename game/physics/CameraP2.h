#pragma once

#include "game/physics/CameraPhysicsControllerP2.h"
#include "game/physics/InterfaceP2.h"
#include "platform/foundation/object/Pointer.h"

class RigidBodyP2;
class SystemP2;

namespace Du3 {
class Camera;
} // namespace Du3

// A race camera stepped with the physics: a listener of a world that computes a new pose after
// every counted step (ComputePose, by the kind of camera) and, once per rendered frame (Update),
// hands the previous and the new pose to its controller on the render camera, which blends
// between them at render time. Cameras only read the world.
//
// A pose is a location, a point looked at, a roll about the view direction (radians) and a field
// of view (degrees, across the frustum's right extent).
class CameraP2 : public InterfaceP2 {
public:
    // Takes the camera off its world's listeners and its controller off the render camera. A
    // camera must not outlive its world.
    virtual ~CameraP2();
    CameraP2(const CameraP2&) = delete;
    CameraP2& operator=(const CameraP2&) = delete;

    // stepTime := time.
    void OnPreStep(double time) override;
    // The new pose for the step from stepTime to time, which then becomes the previous one.
    void OnPostStep(double time) override;
    // Once per rendered frame, with the world's step length as duration (seconds): the previous
    // and the new pose to the controller, blended from stepTime on over duration.
    virtual void Update(double time, float duration);
    // Computes nextPosition, nextLookAt, nextRoll and nextFov for the step of stepLength seconds
    // that began at stepStart.
    virtual void ComputePose(double stepStart, float stepLength) = 0;
    // Hooks a camera kind may fill; the race's cameras leave them empty.
    virtual void Reset() {}
    virtual void Activate() {}
    virtual void Deactivate() {}

    // The rotation of a pose as the controller takes it: columns right, up and back (from the
    // point looked at towards the camera), turned about back by roll. A view straight up or down
    // takes its right axis from (0, 0, 1) instead of (0, 1, 0); a camera on the point it looks at
    // has no view direction and answers fallback.
    static Quaternion PoseRotation(const Vector3& position, const Vector3& lookAt, float roll,
                                   const Quaternion& fallback);

    CameraPhysicsControllerP2* GetController() const { return mspController; }
    RigidBodyP2* GetSubject() const { return mpSubject; }

    // Simulation time at the start of the step being computed (seconds).
    double mStepTime = 0.0;
    Vector3 mPosition;
    Vector3 mNextPosition;
    Vector3 mLookAt;
    Vector3 mNextLookAt;
    float mRoll = 0.0f;
    float mNextRoll = 0.0f;
    float mFov = 90.0f;
    float mNextFov = 90.0f;

protected:
    // subject may be null (a replay camera filming nothing).
    CameraP2(SystemP2& world, RigidBodyP2* subject);
    // Makes the controller (ratio, near, far), attaches it to the render camera (when there is
    // one) and adds this camera to the world's listeners.
    void Attach(Du3::Camera* renderCamera, float ratio, float near, float far);

    Du3::Pointer<CameraPhysicsControllerP2> mspController;
    RigidBodyP2* mpSubject;

private:
    SystemP2& mWorld;
    // The rotation last handed over, kept for a pose without view direction.
    Quaternion mLastRotation;
};
