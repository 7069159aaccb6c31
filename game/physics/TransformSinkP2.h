#pragma once

#include "platform/foundation/math/Matrix3.h"

// The scene node a body drives: its world rotation and translation, set directly so that the
// scene update keeps them, and its world bounding sphere. The scene graph's Spatial plugs in here.
class TransformSinkP2 {
public:
    virtual Matrix3 GetWorldRotation() const = 0;
    virtual Vector3 GetWorldTranslation() const = 0;
    // Sets the world transformation (rotation, translation; scale untouched) and marks it as set
    // directly; the local transformation is not touched.
    virtual void SetWorldTransform(const Matrix3& rotation, const Vector3& translation) = 0;
    // Replaces the world bounding volume by a sphere, marked as set directly.
    virtual void SetWorldBound(const Vector3& centre, float radius) = 0;

protected:
    ~TransformSinkP2() = default;
};
