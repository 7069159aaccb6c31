#pragma once

#include "platform/foundation/math/Box3.h"
#include "platform/foundation/object/Object.h"
#include "platform/foundation/object/Pointer.h"
#include "platform/foundation/scene/SceneStream.h"

namespace Du3 {

// One replay shot that a track places in its "_cam" scene file: where the shot is eligible (a
// box), the fixed camera position and view direction, how the camera moves along its path and
// zooms, and the optional guide curve and camera path. The curves are the track's own curve
// objects, held as plain objects here because their class belongs to the game; the replay
// camera casts them. The shot's name is the object's name.
//
// Stream part after the Object part: the box (centre, three axes, three extents), position,
// view direction, path speed, path acceleration, braking, field of view, target field of view,
// zoom factor, look acceleration, field-of-view rate, roll (floats), priority, look mode, mode
// mask (int32), then the links of the guide curve and the camera path.
class ReplayCamera : public Object {
    DU3_DECLARE_STREAM
public:
    ReplayCamera() = default;

    Box3 Box;
    Vector3 Position;
    Vector3 ViewDirection;
    float PathSpeed = 0.0f;
    float PathAcceleration = 0.0f;
    float Braking = 0.0f;
    float FieldOfView = 0.0f;       // degrees
    float TargetFieldOfView = 0.0f; // degrees
    float ZoomFactor = 0.0f;
    float LookAcceleration = 0.0f;
    float FieldOfViewRate = 0.0f; // degrees per second
    float Roll = 0.0f;
    int Priority = 0;
    int LookMode = 0; // 0, 1 or 2
    int ModeMask = 0;
    Pointer<Object> GuideCurve;
    Pointer<Object> CameraPath;

    // Load refuses a look mode other than 0, 1 and 2 and non-finite numbers.
    bool Load(Stream& stream, StreamLink* link) override;
    bool Link(Stream& stream, StreamLink* link) override;
    bool Register(Stream& stream) const override;
    bool Save(Stream& stream) const override;
    std::unique_ptr<StringTree> SaveStrings() const override;
    int GetMemoryUsed() const override;
    int GetDiskUsed() const override;
};

} // namespace Du3
