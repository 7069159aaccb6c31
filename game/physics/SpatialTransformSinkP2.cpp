/*
 * Forwards a body's pose to a scene spatial. The getters read its world rotation and translation.
 * The setters write the world transform or bound, then raise the matching is-current flag so that
 * the scene update keeps them.
 */
#include "game/physics/SpatialTransformSinkP2.h"

Matrix3 SpatialTransformSinkP2::GetWorldRotation() const
{
    return mspSpatial->GetWorldRotate();
}

Vector3 SpatialTransformSinkP2::GetWorldTranslation() const
{
    return mspSpatial->GetWorldTranslate();
}

void SpatialTransformSinkP2::SetWorldTransform(const Matrix3& rotation, const Vector3& translation)
{
    mspSpatial->SetWorldRotate(rotation);
    mspSpatial->SetWorldTranslate(translation);
    mspSpatial->SetWorldIsCurrent(true);
}

void SpatialTransformSinkP2::SetWorldBound(const Vector3& centre, float radius)
{
    mspSpatial->SetWorldBound(Sphere(centre, radius));
    mspSpatial->SetWorldBoundIsCurrent(true);
}
