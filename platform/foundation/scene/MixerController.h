#pragma once

#include "platform/foundation/math/Matrix3.h"
#include "platform/foundation/object/Controller.h"
#include "platform/foundation/scene/SceneStream.h"

namespace Du3 {

// The first controller of a bone: on each update it lets the skeleton's mixer evaluate (once per
// time) and writes the bone's local rotation and translation, from the animated pose, or, with
// its override flag set, from the display values given through setTranslation and setRotation
// (a rag doll's bodies). The animated pose is never changed by the display values. While the
// skeleton's root shows the pose (Bone::SetPoseShown), the pose is written even with the flag set.
class MixerController : public Controller {
    DU3_DECLARE_STREAM
public:
    MixerController() = default;

    bool Update(double appTime) override;

    void setTranslation(const Vector3& translation) { mTranslation = translation; }
    void setRotation(const Matrix3& rotation) { mRotation = rotation; }
    const Vector3& GetTranslation() const { return mTranslation; }
    const Matrix3& GetRotation() const { return mRotation; }
    bool GetOverride() const { return mOverride; }
    void SetOverride(bool override) { mOverride = override; }

    // Stream part after the Controller part: the override flag, the display rotation and
    // translation.
    bool Load(Stream& stream, StreamLink* link) override;
    bool Save(Stream& stream) const override;
    int GetDiskUsed() const override;

private:
    bool mOverride = false;
    Matrix3 mRotation;
    Vector3 mTranslation;
};

} // namespace Du3
