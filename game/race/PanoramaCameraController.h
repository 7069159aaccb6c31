#pragma once

#include "platform/foundation/math/Vector3.h"
#include "platform/foundation/object/Controller.h"

template <class Real>
class TSegmentedCurve;
using SegmentedCurve = TSegmentedCurve<float>;

// Moves the race's panorama camera (its object, a Du3::Camera) along the track curve at 70 units
// per second of race time, 2.5 units above the curve, looking along the track and a little down,
// with a frustum 100 degrees wide. The race mode runs it by updating the camera's geometric state
// with the race time, so the camera stands still while the race is paused.
//
// Streamed as "Du3.PanoramaCameraController" with the Controller part only: a loaded controller
// has no track curve and moves nothing until one is set.
class PanoramaCameraController : public Du3::Controller {
public:
    static const Du3::Rtti TYPE; // "Du3.PanoramaCameraController", base "Controller"

    // Without a track curve; near 1, far 1000, aspect 0.75.
    PanoramaCameraController() = default;
    // trackCurve is not owned and must outlive the controller (the race mode owns both).
    // aspect: the frustum's up extent over its right extent.
    PanoramaCameraController(const SegmentedCurve* trackCurve, float near, float far, float aspect);

    const Du3::Rtti& GetType() const override { return TYPE; }

    // Moves the camera to where it is at application time (seconds). False, with nothing moved,
    // when the controller is inactive, has no track curve or controls no camera.
    bool Update(double appTime) override;

    void SetTrackCurve(const SegmentedCurve* trackCurve) { mpTrackCurve = trackCurve; }
    const SegmentedCurve* GetTrackCurve() const { return mpTrackCurve; }

    std::unique_ptr<Du3::StringTree> SaveStrings() const override;
    int GetMemoryUsed() const override;

    static bool RegisterStream();
    static void InitializeFactory();
    // The stream factory: a controller without curve whose Load reads the Controller part.
    static Du3::Object* Factory(Du3::Stream& stream);

    static constexpr float kSpeed = 70.0f;    // units per second of race time
    static constexpr float kHeight = 2.5f;    // above the curve
    static constexpr float kFieldOfView = 100.0f; // degrees across the right extent

    // Arc length along the track curve the camera has reached.
    float mDistance = 0.0f;
    // Application time of the previous update; 0: there was none.
    double mLastTime = 0.0;
    float mNear = 1.0f;
    float mFar = 1000.0f;
    float mAspect = 0.75f;

private:
    const SegmentedCurve* mpTrackCurve = nullptr;
    // The curve's direction at the last update, kept where the curve has none.
    Vector3 mTangent{0.0f, 0.0f, 1.0f};

    static bool msStreamRegistered;
};
