/*
 * Applies, inverts and composes transformations and streams their three parts. Load refuses a
 * scale that cannot be divided by.
 */
#include "platform/foundation/scene/Transformation.h"

#include "platform/foundation/object/Stream.h"

#include <cmath>

namespace Du3 {

bool Transformation::IsIdentity() const
{
    return mRotate == Matrix3() && mTranslate == Vector3() && mScale == 1.0f;
}

Vector3 Transformation::ApplyForward(const Vector3& point) const
{
    // Scale first, then rotation, then translation.
    return mRotate * (point * mScale) + mTranslate;
}

Vector3 Transformation::ApplyInverse(const Vector3& point) const
{
    // Undoes the steps in reverse order. The transpose inverts the rotation, and the division
    // needs the positive scale that Load enforces.
    return mRotate.Transpose() * (point - mTranslate) / mScale;
}

Transformation Transformation::Product(const Transformation& outer, const Transformation& inner)
{
    Transformation product;
    product.mRotate = outer.mRotate * inner.mRotate;
    // Example: outer with scale 2 and translate (1,0,0), inner translate (3,0,0), identity
    // rotations: the product translate is 2 * (3,0,0) + (1,0,0) = (7,0,0).
    product.mTranslate = outer.ApplyForward(inner.mTranslate);
    product.mScale = outer.mScale * inner.mScale;
    return product;
}

void Transformation::Save(Stream& stream) const
{
    stream.Write(mRotate);
    stream.Write(mTranslate);
    stream.Write(mScale);
}

bool Transformation::Load(Stream& stream)
{
    // Read in the order Save writes: rotation, translation, scale.
    stream.Read(mRotate);
    stream.Read(mTranslate);
    stream.Read(mScale);
    if (!stream.IsOK())
        return false;
    // A zero, negative or non-finite scale has no inverse; everything below a node divides by it.
    if (!(mScale > 0.0f) || !std::isfinite(mScale))
        return stream.Fail("transformation scale is not positive");
    return true;
}

} // namespace Du3
