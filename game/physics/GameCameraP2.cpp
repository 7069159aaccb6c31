/*
 * Computes the follow camera's next look-at point and position each step from the subject's
 * position, velocity and heading.
 */
#include "game/physics/GameCameraP2.h"

#include "game/physics/RigidBodyP2.h"

std::unique_ptr<GameCameraP2> GameCameraP2::Create(Du3::Camera* renderCamera, SystemP2& world, RigidBodyP2* subject,
                                                   float ratio, float near, float far)
{
    std::unique_ptr<GameCameraP2> camera(new GameCameraP2(world, subject));
    camera->Attach(renderCamera, ratio, near, far);
    return camera;
}

void GameCameraP2::ComputePose(double, float)
{
    if (!mpSubject)
        return;
    mNextLookAt = mpSubject->GetPosition() + Vector3(0.0f, kLookAtHeight, 0.0f);
    mNextFov = 90.0f;

    const Vector3 velocity = mpSubject->GetVelocity();
    const Vector3 heading = mpSubject->GetOrientation().GetColumn(2);
    const float speed = velocity.Length();
    // At speed 16 along x with heading z, direction is (16, 0, 1) before normalising. Lowering y
    // then tilts it down, so subtracting back lifts the camera.
    Vector3 direction = speed < kVelocityHeadingSpeed ? heading : velocity * (speed - kVelocityHeadingSpeed) + heading;
    direction.Normalize();
    direction.y -= 0.4f;
    direction.Normalize();
    const Vector3 back = direction * kDistance;

    Vector3 offset = mLookAt - mPosition;
    if (offset.Length() < 0.0001f)
        offset = back;
    // Keeps 20/21 of the current offset and blends in 1/21 of the desired one.
    mNextPosition = mNextLookAt - (offset * 20.0f + back) * kFollowShare;
}
