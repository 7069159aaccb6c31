/*
 * Implements the physics camera's render-time controller and its stream registration. Update
 * blends the two handed-over poses by GetBlend. It writes the location, the axes and a frustum
 * derived from the blended field of view. Saving adds only the type to the base controller's
 * strings. A file-scope constant calls RegisterStream during static initialisation, which queues
 * InitializeFactory so the stream factory is registered by name.
 */
#include "game/physics/CameraPhysicsControllerP2.h"

#include "platform/foundation/object/Main.h"
#include "platform/foundation/object/Stream.h"
#include "platform/foundation/scene/Camera.h"
#include "platform/foundation/scene/SceneStream.h"

const Du3::Rtti CameraPhysicsControllerP2::TYPE("CameraPhysicsControllerP2", &Du3::Controller::TYPE);
bool CameraPhysicsControllerP2::msStreamRegistered = false;

CameraPhysicsControllerP2::CameraPhysicsControllerP2(float ratio, float near, float far)
    : mNear(near), mFar(far), mRatio(ratio)
{
}

float CameraPhysicsControllerP2::GetBlend(double appTime) const
{
    // Before the first pose arrives there is no step to divide by: the camera shows the pose it
    // holds, not 0/0.
    if (!(mDuration > 0.0f))
        return 1.0f;
    double f = (appTime - mStartTime) / static_cast<double>(mDuration);
    return f > 1.0 ? 1.0f : static_cast<float>(f);
}

bool CameraPhysicsControllerP2::Update(double appTime)
{
    // A zero start time is replaced by the first update's time, so blending measures from the
    // first rendered frame rather than from time 0.
    if (mStartTime == 0.0)
        mStartTime = appTime;
    if (!Controller::Update(appTime))
        return false;
    auto* camera = Du3::DynamicCast<Du3::Camera>(GetObject());
    if (!camera)
        return false;

    const float f = GetBlend(appTime);
    const Quaternion rotation = Quaternion::Slerp(f, mFromRotation, mToRotation);
    const Vector3 location = mFromPosition * (1.0f - f) + mToPosition * f;

    const float fov = f * mToFov + (1.0f - f) * mFromFov;
    // Half the field of view gives the right extent at the near plane: 90 degrees and near 1 give
    // right = tan 45° = 1, and ratio 0.75 then gives up = 0.75.
    const float right = Math::Tan(0.5f * fov * Math::DEG_TO_RAD) * mNear;
    const float up = mRatio * right;
    camera->SetFrustum(-right, right, -up, up, mNear, mFar);

    const Matrix3 axes = rotation.ToRotationMatrix();
    camera->SetLocation(location);
    // Column 2 is the back axis, so the camera's view direction is its negation.
    camera->SetAxes(axes.GetColumn(0), axes.GetColumn(1), -axes.GetColumn(2));
    return true;
}

std::unique_ptr<Du3::StringTree> CameraPhysicsControllerP2::SaveStrings() const
{
    return Du3::TypeTree(*this, TYPE, Controller::SaveStrings());
}

int CameraPhysicsControllerP2::GetMemoryUsed() const
{
    return Controller::GetMemoryUsed() + static_cast<int>(sizeof(CameraPhysicsControllerP2) - sizeof(Controller));
}

bool CameraPhysicsControllerP2::RegisterStream()
{
    if (!msStreamRegistered) {
        Du3::Main::AddInitializer(&CameraPhysicsControllerP2::InitializeFactory);
        msStreamRegistered = true;
    }
    return msStreamRegistered;
}

void CameraPhysicsControllerP2::InitializeFactory()
{
    Du3::Stream::RegisterFactory(TYPE.GetName(), &Du3::StreamFactory<CameraPhysicsControllerP2>);
}

namespace {
const bool gCameraPhysicsControllerP2Stream = CameraPhysicsControllerP2::RegisterStream();
} // namespace
