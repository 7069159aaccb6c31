#pragma once

#include "game/physics/CameraP2.h"
#include "platform/effects/ReplayCamera.h"
#include "runtime/String.h"

#include <memory>
#include <vector>

template <class Real>
class TSegmentedCurve;
using SegmentedCurve = TSegmentedCurve<float>;

// The replay camera: films the subject from the track's replay shots. Each step it takes the
// best eligible shot (the subject in its box, its mode mask sharing a bit with modeMask, the
// highest priority, a later shot winning a tie), measures the subject's progress along the shot's
// guide curve, moves along the shot's camera path towards the same share of its length (within
// the shot's acceleration, braking before the end), turns towards its target within the shot's
// look acceleration and zooms within the shot's field-of-view rate.
class ReplayCameraP2 : public CameraP2 {
public:
    // As GameCameraP2::Create, over the track's shots (held for the camera's life; null entries
    // are never chosen). subject may be null: the camera then stays where it is.
    static std::unique_ptr<ReplayCameraP2> Create(Du3::Camera* renderCamera, SystemP2& world, RigidBodyP2* subject,
                                                  std::vector<Du3::Pointer<Du3::ReplayCamera>> shots, float ratio,
                                                  float near, float far);

    // The pose for a step of stepLength seconds. A step of no length (or not a number) keeps the
    // pose: the motion limits are rates per second.
    void ComputePose(double stepStart, float stepLength) override;
    // The frame's hand-over to the render camera. A camera that has no shot yet (a replay drawn
    // before its first step) first takes the subject's best shot, so that no frame is filmed from
    // the pose the camera was made with.
    void Update(double time, float duration) override;
    // The index of the best eligible shot for a subject at point, or the current index when no
    // shot is eligible.
    int SelectShot(const Vector3& point) const;
    // Switches to the first shot named name and pins it; false when there is none.
    bool SelectShotByName(const String& name);

    int GetShotIndex() const { return mShotIndex; }
    const std::vector<Du3::Pointer<Du3::ReplayCamera>>& GetShots() const { return mShots; }

    // The fields of view a shot can show (degrees): a frustum outside them is flat or unbounded.
    static constexpr float kMinFov = 1.0f;
    static constexpr float kMaxFov = 175.0f;

    // While set, the camera keeps its shot.
    bool mPinned = false;
    // Largest guide-curve arc length the subject reached in the current shot.
    float mProgress = 0.0f;
    // The camera's arc length and speed (units per second) along the shot's camera path.
    float mPathPosition = 0.0f;
    float mPathSpeed = 0.0f;
    Vector3 mCameraVelocity;
    // Camera modes that shots must share a bit with: 2 while the run is finished, else 1.
    int mModeMask = 0;

private:
    ReplayCameraP2(SystemP2& world, RigidBodyP2* subject, std::vector<Du3::Pointer<Du3::ReplayCamera>> shots);

    bool IsEligible(int index, const Vector3& point) const;
    void SwitchToShot(int index, const Vector3& subject);
    // Where the shot's look mode points the camera for a subject at point.
    Vector3 LookTarget(const Du3::ReplayCamera& shot, const Vector3& point) const;
    // The shot's guide curve and camera path; null when absent or not a track curve.
    static const SegmentedCurve* GuideOf(const Du3::ReplayCamera& shot);
    static const SegmentedCurve* PathOf(const Du3::ReplayCamera& shot);

    std::vector<Du3::Pointer<Du3::ReplayCamera>> mShots;
    int mShotIndex = -1;
};
