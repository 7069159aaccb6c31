#pragma once

#include "platform/foundation/math/Quaternion.h"
#include "platform/foundation/object/Controller.h"

// The render camera's controller of a physics camera: it holds the pose of the last computed
// step and the one before it, and at render time blends from the earlier to the later by the
// time since the step began, so that a camera stepped at 100 Hz moves smoothly at any frame rate.
// CameraP2::Update hands it the two poses.
//
// Streamed as "CameraPhysicsControllerP2" with the Controller part only: a loaded controller
// holds no pose until a camera hands it one.
class CameraPhysicsControllerP2 : public Du3::Controller {
public:
    static const Du3::Rtti TYPE; // "CameraPhysicsControllerP2", base "Controller"

    // The frustum settings a loaded controller keeps until its camera makes them: ratio 0.75,
    // near 1, far 1000.
    CameraPhysicsControllerP2() = default;
    // ratio: up extent of the frustum over its right extent; near and far plane distances.
    CameraPhysicsControllerP2(float ratio, float near, float far);

    const Du3::Rtti& GetType() const override { return TYPE; }

    // The blend at render time appTime (seconds): location, axes and frustum of the controlled
    // camera. False (nothing moved) when the controller is inactive or controls no camera.
    bool Update(double appTime) override;

    // The blend factor at appTime: (appTime - startTime) / duration, at most 1 and not limited
    // below (a time before the step extrapolates back); 1 while no step length was handed over.
    float GetBlend(double appTime) const;

    // Only the Controller part is streamed (Load, Save and the disk size are the base's).
    std::unique_ptr<Du3::StringTree> SaveStrings() const override;
    int GetMemoryUsed() const override;

    Quaternion mFromRotation;
    Quaternion mToRotation;
    Vector3 mFromPosition;
    Vector3 mToPosition;
    float mFromFov = 90.0f; // degrees
    float mToFov = 90.0f;   // degrees
    // Length of the step being blended (seconds); 0 until a pose is handed over.
    float mDuration = 0.0f;
    // Time at which the step began; 0 makes the next update take its own time.
    double mStartTime = 0.0;
    float mNear = 1.0f;
    float mFar = 1000.0f;
    float mRatio = 0.75f;

    static bool RegisterStream();
    static void InitializeFactory();

private:
    static bool msStreamRegistered;
};
