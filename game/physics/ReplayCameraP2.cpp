/*
 * Drives a replay camera from a list of authored shots. Each step it picks the shot whose box
 * holds the subject and whose mode mask matches, jumps straight to it on a change, and then moves
 * the camera along the shot's path in step with the subject's progress along the guide curve.
 * ComputePose works on "next" values (position, look-at, field of view, roll): the current ones
 * take over the previous step's next values, so the pose trails by one step and each change stays
 * within the shot's accelerations and rates. Selecting a shot by name pins it and stops automatic
 * selection.
 */
#include "game/physics/ReplayCameraP2.h"

#include "game/physics/RigidBodyP2.h"
#include "game/physics/SegmentedCurve.h"

#include <algorithm>

namespace {

// The subject's share of a guide curve of that length; 0 on a curve of (almost) no length.
float GuideRatio(float progress, float length)
{
    // Example: progress 30 on a guide of length 120 gives 0.25.
    return length > 0.00001f ? progress / length : 0.0f;
}

} // namespace

ReplayCameraP2::ReplayCameraP2(SystemP2& world, RigidBodyP2* subject, std::vector<Du3::Pointer<Du3::ReplayCamera>> shots)
    : CameraP2(world, subject), mShots(std::move(shots))
{
}

std::unique_ptr<ReplayCameraP2> ReplayCameraP2::Create(Du3::Camera* renderCamera, SystemP2& world, RigidBodyP2* subject,
                                                       std::vector<Du3::Pointer<Du3::ReplayCamera>> shots, float ratio,
                                                       float near, float far)
{
    // The camera is attached to the render camera before it is returned.
    std::unique_ptr<ReplayCameraP2> camera(new ReplayCameraP2(world, subject, std::move(shots)));
    camera->Attach(renderCamera, ratio, near, far);
    return camera;
}

const SegmentedCurve* ReplayCameraP2::GuideOf(const Du3::ReplayCamera& shot)
{
    return Du3::DynamicCast<SegmentedCurve>(shot.GuideCurve.Get());
}

const SegmentedCurve* ReplayCameraP2::PathOf(const Du3::ReplayCamera& shot)
{
    return Du3::DynamicCast<SegmentedCurve>(shot.CameraPath.Get());
}

bool ReplayCameraP2::IsEligible(int index, const Vector3& point) const
{
    const Du3::ReplayCamera* shot = mShots[static_cast<size_t>(index)];
    // Null shots, shots whose mode mask shares no bit with the camera's, and shots whose box does
    // not contain the point are never chosen.
    return shot && (shot->ModeMask & mModeMask) != 0 && shot->Box.Contains(point);
}

int ReplayCameraP2::SelectShot(const Vector3& point) const
{
    int best = -1;
    int bestPriority = -1;
    // The current shot, if still eligible, sets the priority to beat.
    if (mShotIndex >= 0 && IsEligible(mShotIndex, point)) {
        best = mShotIndex;
        bestPriority = mShots[static_cast<size_t>(best)]->Priority;
    }
    for (int i = 0; i < static_cast<int>(mShots.size()); ++i) {
        if (!IsEligible(i, point))
            continue;
        const int priority = mShots[static_cast<size_t>(i)]->Priority;
        // Ties go to the higher index, so at equal priority the current shot yields to any
        // eligible shot after it. Example: priorities [2, 2] with shot 0 current and both eligible
        // pick shot 1.
        if (priority > bestPriority || (priority == bestPriority && i > best)) {
            best = i;
            bestPriority = priority;
        }
    }
    // With no eligible shot the current shot is kept, even when the subject has left its box.
    return best >= 0 ? best : mShotIndex;
}

bool ReplayCameraP2::SelectShotByName(const String& name)
{
    for (int i = 0; i < static_cast<int>(mShots.size()); ++i) {
        const Du3::ReplayCamera* shot = mShots[static_cast<size_t>(i)];
        if (shot && shot->GetName() == name) {
            // Without a subject the shot starts at its own position; pinning also holds when the
            // named shot is already current.
            SwitchToShot(i, mpSubject ? mpSubject->GetPosition() : shot->Position);
            mPinned = true;
            return true;
        }
    }
    return false;
}

Vector3 ReplayCameraP2::LookTarget(const Du3::ReplayCamera& shot, const Vector3& point) const
{
    const SegmentedCurve* path = PathOf(shot);
    if (shot.LookMode == 0)
        return point;
    // Following the subject's progress needs both curves; without them the shot looks along its
    // fixed direction.
    if (shot.LookMode == 1 && GuideOf(shot) && path)
        return path->GetPosition(mProgress);
    return mNextPosition - shot.ViewDirection;
}

void ReplayCameraP2::SwitchToShot(int index, const Vector3& subject)
{
    // Reselecting the current shot does nothing, so its motion carries on.
    if (index == mShotIndex)
        return;
    mShotIndex = index;
    if (index < 0)
        return;
    const Du3::ReplayCamera& shot = *mShots[static_cast<size_t>(index)];
    mNextRoll = shot.Roll;
    // A shot's own field of view outside what a frustum can show would flatten or unbound it.
    mNextFov = std::clamp(shot.FieldOfView, kMinFov, kMaxFov);
    // Without a guide the camera sits at the shot's position with progress 0.
    mProgress = 0.0f;
    mPathPosition = 0.0f;
    mPathSpeed = shot.PathSpeed;
    mNextPosition = shot.Position;
    if (const SegmentedCurve* guide = GuideOf(shot)) {
        // The path position takes the subject's share of the guide, e.g. ratio 0.25 on a 200-long
        // path starts the camera at 50.
        mProgress = std::max(0.0f, guide->GetClosestLength(subject, false));
        const float ratio = GuideRatio(mProgress, guide->GetLength());
        if (const SegmentedCurve* path = PathOf(shot)) {
            mPathPosition = ratio * path->GetLength();
            mNextPosition = path->GetPosition(mPathPosition);
        }
    }
    mNextLookAt = LookTarget(shot, subject);
    // Current and next values are made equal and the velocity cleared, so a cut has no blend from
    // the previous shot.
    mLookAt = mNextLookAt;
    mFov = mNextFov;
    mRoll = mNextRoll;
    mPosition = mNextPosition;
    mPathSpeed = shot.PathSpeed;
    mCameraVelocity = Vector3();
}

void ReplayCameraP2::Update(double time, float duration)
{
    // Chooses a first shot before the base update when there is none yet and nothing is pinned.
    if (mShotIndex < 0 && !mPinned && mpSubject) {
        const Vector3 p = mpSubject->GetPosition();
        SwitchToShot(SelectShot(p), p);
    }
    CameraP2::Update(time, duration);
}

void ReplayCameraP2::ComputePose(double, float h)
{
    if (!mpSubject)
        return;
    const Vector3 p = mpSubject->GetPosition();
    if (!mPinned)
        SwitchToShot(SelectShot(p), p);
    // A zero, negative or NaN step leaves the pose unchanged, which also keeps the divisions by h
    // below from failing.
    if (mShotIndex < 0 || !(h > 0.0f))
        return;
    const Du3::ReplayCamera& shot = *mShots[static_cast<size_t>(mShotIndex)];

    const float lookLimit = shot.LookAcceleration;
    // The look velocity of the last step is read before mLookAt is overwritten.
    const Vector3 lookVelocity = lookLimit > 0.0f ? (mNextLookAt - mLookAt) / h : Vector3();
    mLookAt = mNextLookAt;
    mFov = mNextFov;
    mRoll = mNextRoll;
    mPosition = mNextPosition;

    float ratio = 0.0f;
    if (const SegmentedCurve* guide = GuideOf(shot)) {
        const float length = guide->GetLength();
        const float reached = std::clamp(guide->GetClosestLength(p, false), 0.0f, length);
        // Progress never goes back, so the camera does not reverse when the subject's closest
        // point does.
        mProgress = std::max(mProgress, reached);
        ratio = GuideRatio(mProgress, length);
    }

    if (const SegmentedCurve* path = PathOf(shot)) {
        const float length = path->GetLength();
        // The acceleration that would bring the camera to its target in one step. Example: target
        // 50, position 40, h 0.1, speed 50: (100 − 50) / 0.1 = 500, clamped to a limit of 20.
        float a = ((ratio * length - mPathPosition) / h - mPathSpeed) / h;
        const float limit = shot.PathAcceleration;
        // The braking test measures the stopping distance at the acceleration limit, so it needs
        // one: without a limit there is no test (it would divide by 0).
        if (limit > 0.0f) {
            a = std::clamp(a, -limit, limit);
            const float stopping = mPathSpeed / limit;
            // Tests whether the stopping distance speed² / (2·limit) exceeds the remaining path.
            // Example: speed 50, limit 20 gives 62.5 against 60 left, so the shot's braking
            // applies.
            if (shot.Braking > 0.0f && stopping * stopping - 2.0f * (length - mPathPosition) / limit > 0.0f)
                a = -shot.Braking;
        }
        // Speed never goes negative, so the camera never backs up along its path; it stops at the
        // path's end.
        mPathSpeed = std::max(0.0f, mPathSpeed + h * a);
        mPathPosition += h * mPathSpeed;
        if (mPathPosition > length) {
            mPathPosition = length;
            mPathSpeed = 0.0f;
        }
        mNextPosition = path->GetPosition(mPathPosition);
        Vector3 tangent;
        // The velocity is the path's tangent scaled by the speed, and zero when the tangent cannot
        // be had.
        mCameraVelocity = path->GetTangent(path->GetTime(mPathPosition), tangent) ? tangent * mPathSpeed : Vector3();
    } else {
        mCameraVelocity = Vector3();
    }

    const Vector3 target = LookTarget(shot, p);
    if (lookLimit > 0.0f) {
        const Vector3 desired = (target - mLookAt) / h;
        // The change in look velocity needed to reach the target next step, cut to the shot's
        // limit in length.
        Vector3 acceleration = (desired - lookVelocity) / h;
        const float magnitude = acceleration.Length();
        if (magnitude > lookLimit)
            acceleration *= lookLimit / magnitude;
        mNextLookAt = mLookAt + lookVelocity * h + acceleration * (h * h);
    } else {
        mNextLookAt = target;
    }

    float fov = shot.TargetFieldOfView;
    if (shot.ZoomFactor > 0.0f) {
        // Example: distance 50 and a ZoomFactor of 4 give k = 2 and a field of view of atan(1) =
        // 45 degrees.
        const float k = (p - mNextPosition).Length() * shot.ZoomFactor / 100.0f;
        if (k > 0.0f)
            fov = Math::ATan(2.0f / k) * Math::RAD_TO_DEG;
    }
    fov = std::clamp(fov, kMinFov, kMaxFov);
    float change = fov - mFov;
    // A negative rate would zoom away from the target without end; it holds the view as 0 does.
    const float rateLimit = h * std::max(0.0f, shot.FieldOfViewRate);
    // Example: a rate of 30 and h 0.1 allow 3 degrees per step, so a 10-degree change moves by 3.
    if (Math::FAbs(change) > 1e-7f && Math::FAbs(change) > rateLimit)
        change = change > 0.0f ? rateLimit : -rateLimit;
    mNextFov = mFov + change;
}
