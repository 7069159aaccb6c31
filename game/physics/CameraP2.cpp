/*
 * Implements the shared physics-camera cycle. OnPreStep records the step's start time. OnPostStep
 * lets the derived camera compute the next pose for that step, then promotes it to the current
 * pose. Update turns both poses into rotations and loads them into the render controller. Attach
 * adds the camera to the world's listeners and the destructor removes it.
 */
#include "game/physics/CameraP2.h"

#include "game/physics/SystemP2.h"
#include "platform/foundation/scene/Camera.h"

CameraP2::CameraP2(SystemP2& world, RigidBodyP2* subject) : mpSubject(subject), mWorld(world)
{
}

CameraP2::~CameraP2()
{
    mWorld.RemoveInterface(this);
    if (mspController && mspController->GetObject())
        mspController->GetObject()->RemoveController(mspController);
}

void CameraP2::Attach(Du3::Camera* renderCamera, float ratio, float near, float far)
{
    mspController = new CameraPhysicsControllerP2(ratio, near, far);
    if (renderCamera)
        renderCamera->SetController(mspController);
    mWorld.AddInterface(this);
}

void CameraP2::OnPreStep(double time)
{
    mStepTime = time;
}

void CameraP2::OnPostStep(double time)
{
    ComputePose(mStepTime, static_cast<float>(time - mStepTime));
    mPosition = mNextPosition;
    mLookAt = mNextLookAt;
    mRoll = mNextRoll;
    mFov = mNextFov;
}

Quaternion CameraP2::PoseRotation(const Vector3& position, const Vector3& lookAt, float roll, const Quaternion& fallback)
{
    // b is made unit first, so that the cross products below are as long as the sines of their
    // angles whatever the camera's distance.
    Vector3 back = position - lookAt;
    if (back.Normalize() == 0.0f)
        return fallback;
    Vector3 right = Vector3::UnitY().Cross(back);
    // Looking straight along Y makes the cross product with Y vanish. Z is then perpendicular to
    // back and gives a usable right axis.
    if (right.Normalize() == 0.0f) {
        right = Vector3::UnitZ().Cross(back);
        right.Normalize();
    }
    Vector3 up = back.Cross(right);
    up.Normalize();
    return Quaternion::FromRotationMatrix(Matrix3::FromColumns(right, up, back) * Matrix3::RotationZ(roll));
}

void CameraP2::Update(double, float duration)
{
    Quaternion from = PoseRotation(mPosition, mLookAt, mRoll, mLastRotation);
    // The new pose falls back to the previous pose's rotation, which itself falls back to the
    // rotation last handed over. A degenerate pose therefore repeats the last valid rotation.
    Quaternion to = PoseRotation(mNextPosition, mNextLookAt, mNextRoll, from);
    // This is stored even without a controller, so the fallback stays current.
    mLastRotation = to;
    if (!mspController)
        return;
    CameraPhysicsControllerP2& controller = *mspController;
    controller.mFromRotation = from;
    controller.mToRotation = to;
    controller.mFromPosition = mPosition;
    controller.mToPosition = mNextPosition;
    controller.mFromFov = mFov;
    controller.mToFov = mNextFov;
    controller.mStartTime = mStepTime;
    controller.mDuration = duration;
}
