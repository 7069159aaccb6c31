#pragma once

#include "platform/foundation/math/Matrix3.h"

namespace Du3 {

class Stream;

// A rotation, a translation and a uniform scale: a point p maps to R (s p) + T. The scale is
// positive; a streamed transformation with another scale is refused.
class Transformation {
public:
    Transformation() = default;

    const Matrix3& GetRotate() const { return mRotate; }
    const Vector3& GetTranslate() const { return mTranslate; }
    float GetScale() const { return mScale; }
    void SetRotate(const Matrix3& rotate) { mRotate = rotate; }
    void SetTranslate(const Vector3& translate) { mTranslate = translate; }
    void SetScale(float scale) { mScale = scale; }

    // True when every part is exactly that of the identity.
    bool IsIdentity() const;
    void MakeIdentity() { *this = Transformation(); }

    // R (s p) + T, and its inverse (R^T (p - T)) / s.
    Vector3 ApplyForward(const Vector3& point) const;
    Vector3 ApplyInverse(const Vector3& point) const;
    // The transformation of outer applied after inner: outer(inner(p)).
    static Transformation Product(const Transformation& outer, const Transformation& inner);

    // Stream form: the rotation (row by row), the translation, the scale.
    static constexpr int DISK_SIZE = 36 + 12 + 4;
    void Save(Stream& stream) const;
    bool Load(Stream& stream);

private:
    Matrix3 mRotate;
    Vector3 mTranslate;
    float mScale = 1.0f;
};

} // namespace Du3
