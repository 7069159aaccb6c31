#pragma once

#include "platform/foundation/math/Matrix3.h"

// A quaternion w + x i + y j + z k; unit quaternions are rotations.
class Quaternion {
public:
    // The identity rotation.
    constexpr Quaternion() = default;
    constexpr Quaternion(float w, float x, float y, float z) : w(w), x(x), y(y), z(z) {}

    // The unit quaternion of a rotation matrix (columns are the rotated axes).
    static Quaternion FromRotationMatrix(const Matrix3& rotation);
    // The rotation by angle (radians) about a unit axis.
    static Quaternion FromAxisAngle(const Vector3& axis, float angle);
    // The rotation matrix of a unit quaternion.
    Matrix3 ToRotationMatrix() const;

    Quaternion operator+(const Quaternion& q) const { return {w + q.w, x + q.x, y + q.y, z + q.z}; }
    Quaternion operator-(const Quaternion& q) const { return {w - q.w, x - q.x, y - q.y, z - q.z}; }
    Quaternion operator*(float s) const { return {w * s, x * s, y * s, z * s}; }
    Quaternion operator-() const { return {-w, -x, -y, -z}; }
    // The product: the rotation q followed by this one.
    Quaternion operator*(const Quaternion& q) const;
    friend Quaternion operator*(float s, const Quaternion& q) { return q * s; }
    friend bool operator==(const Quaternion& a, const Quaternion& b) = default;

    float Dot(const Quaternion& q) const { return w * q.w + x * q.x + y * q.y + z * q.z; }
    float Length() const { return Math::Sqrt(Dot(*this)); }

    // Spherical interpolation from p (t = 0) to q (t = 1) along the shorter arc: q is negated
    // when the dot product is negative, and the angle comes from its absolute value. Below
    // Math::ZERO_TOLERANCE in angle the result is p. t outside [0, 1] extrapolates.
    static Quaternion Slerp(float t, const Quaternion& p, const Quaternion& q);

    float w = 1.0f;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};
