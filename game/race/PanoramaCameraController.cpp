/*
 * Drives a camera along a track curve. Each update advances an arc-length distance by kSpeed times
 * the application time elapsed since the last update, wrapping at the curve's length. It then
 * places the camera kHeight above the curve point there and aims it along the curve's tangent,
 * tilted down. The frustum is rebuilt on each update from near, far, aspect and the field of view.
 * A stream factory is registered during static initialization, so loaded controllers come back
 * without a curve until SetTrackCurve supplies one.
 */
#include "game/race/PanoramaCameraController.h"

#include "game/physics/SegmentedCurve.h"
#include "platform/foundation/object/Main.h"
#include "platform/foundation/object/Stream.h"
#include "platform/foundation/scene/Camera.h"
#include "platform/foundation/scene/SceneStream.h"

const Du3::Rtti PanoramaCameraController::TYPE("Du3.PanoramaCameraController", &Du3::Controller::TYPE);
bool PanoramaCameraController::msStreamRegistered = false;

PanoramaCameraController::PanoramaCameraController(const SegmentedCurve* trackCurve, float near, float far, float aspect)
    : mNear(near), mFar(far), mAspect(aspect), mpTrackCurve(trackCurve)
{
}

bool PanoramaCameraController::Update(double appTime)
{
    // A controller without its curve (one made by the stream factory) has nowhere to go.
    if (!mpTrackCurve)
        return false;
    // The first update only records the time, so dt is 0 and the camera does not move along the
    // curve.
    if (mLastTime == 0.0)
        mLastTime = appTime;
    const double dt = appTime - mLastTime;
    if (!Controller::Update(appTime))
        return false;
    auto* camera = Du3::DynamicCast<Du3::Camera>(GetObject());
    if (!camera)
        return false;

    // Half-width at the near plane from the field of view: near 1 and 100 degrees give tan 50°,
    // about 1.19, and aspect 0.75 gives a half-height of about 0.89.
    const float right = mNear * Math::Tan(0.5f * kFieldOfView * Math::PI / 180.0f);
    const float up = mAspect * right;
    camera->SetFrustum(-right, right, -up, up, mNear, mFar);

    mDistance += static_cast<float>(kSpeed * dt);
    const float length = mpTrackCurve->GetLength();
    // One subtraction wraps the loop: length 1000 and distance 1003.5 give 3.5.
    if (mDistance > length)
        mDistance -= length;

    const Vector3 position = mpTrackCurve->GetPosition(mDistance);
    Vector3 tangent;
    // Where the curve reports no tangent, the previous direction is kept so the camera does not
    // snap.
    if (mpTrackCurve->GetTangent(mpTrackCurve->GetTime(mDistance), tangent))
        mTangent = tangent;
    camera->SetLocation(position + Vector3(0.0f, kHeight, 0.0f));

    // Looking back against the track and a little up, then turned round: along the track and down.
    const Vector3 look(-mTangent.x, -mTangent.y + 0.5f, -mTangent.z);
    const Matrix3 frame = MakeFrameFromDirection(look);
    // Negating the third column turns the backward, upward look into a view along the track and
    // down.
    camera->SetAxes(frame.GetColumn(0), frame.GetColumn(1), -frame.GetColumn(2));

    mLastTime = appTime;
    return true;
}

std::unique_ptr<Du3::StringTree> PanoramaCameraController::SaveStrings() const
{
    return Du3::TypeTree(*this, TYPE, Controller::SaveStrings());
}

int PanoramaCameraController::GetMemoryUsed() const
{
    return Controller::GetMemoryUsed() + static_cast<int>(sizeof(PanoramaCameraController) - sizeof(Controller));
}

Du3::Object* PanoramaCameraController::Factory(Du3::Stream& stream)
{
    return Du3::StreamFactory<PanoramaCameraController>(stream);
}

bool PanoramaCameraController::RegisterStream()
{
    if (!msStreamRegistered) {
        Du3::Main::AddInitializer(&PanoramaCameraController::InitializeFactory);
        msStreamRegistered = true;
    }
    return msStreamRegistered;
}

void PanoramaCameraController::InitializeFactory()
{
    Du3::Stream::RegisterFactory(TYPE.GetName(), &PanoramaCameraController::Factory);
}

namespace {
// Running at static initialization queues the factory registration through Main's initializers
// before any stream is loaded.
const bool gPanoramaCameraControllerStream = PanoramaCameraController::RegisterStream();
} // namespace
