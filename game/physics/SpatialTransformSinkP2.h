#pragma once

#include "game/physics/TransformSinkP2.h"
#include "platform/foundation/object/Pointer.h"
#include "platform/foundation/scene/Spatial.h"

// A scene node as the node a body drives: the body's pose goes straight into the spatial's world
// transformation and bound, both marked as set directly, so that the scene update keeps them.
class SpatialTransformSinkP2 : public TransformSinkP2 {
public:
    // The spatial is held by reference.
    explicit SpatialTransformSinkP2(Du3::Spatial* spatial) : mspSpatial(spatial) {}
    virtual ~SpatialTransformSinkP2() = default;

    Matrix3 GetWorldRotation() const override;
    Vector3 GetWorldTranslation() const override;
    void SetWorldTransform(const Matrix3& rotation, const Vector3& translation) override;
    void SetWorldBound(const Vector3& centre, float radius) override;

    Du3::Spatial* GetSpatial() const { return mspSpatial; }

private:
    Du3::Pointer<Du3::Spatial> mspSpatial;
};
