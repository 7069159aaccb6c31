#pragma once

#include "platform/foundation/math/Math.h"

#include <cmath>

// A 3-vector of Real (float, or double for the double-precision curves). The arithmetic is
// written out in a fixed order so that every build computes the same bits.
template <class Real>
class TVector3 {
public:
    constexpr TVector3() = default;
    constexpr TVector3(Real x, Real y, Real z) : x(x), y(y), z(z) {}

    // Component i: 0 x, 1 y, 2 z (any other index reads z).
    Real& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
    Real operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }

    TVector3 operator+(const TVector3& v) const { return {x + v.x, y + v.y, z + v.z}; }
    TVector3 operator-(const TVector3& v) const { return {x - v.x, y - v.y, z - v.z}; }
    TVector3 operator*(Real s) const { return {x * s, y * s, z * s}; }
    TVector3 operator/(Real s) const { return {x / s, y / s, z / s}; }
    TVector3 operator-() const { return {-x, -y, -z}; }
    friend TVector3 operator*(Real s, const TVector3& v) { return v * s; }

    TVector3& operator+=(const TVector3& v) { x += v.x; y += v.y; z += v.z; return *this; }
    TVector3& operator-=(const TVector3& v) { x -= v.x; y -= v.y; z -= v.z; return *this; }
    TVector3& operator*=(Real s) { x *= s; y *= s; z *= s; return *this; }
    TVector3& operator/=(Real s) { x /= s; y /= s; z /= s; return *this; }

    friend bool operator==(const TVector3& a, const TVector3& b) = default;

    Real Dot(const TVector3& v) const { return x * v.x + y * v.y + z * v.z; }
    TVector3 Cross(const TVector3& v) const
    {
        return {y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x};
    }
    Real SquaredLength() const { return x * x + y * y + z * z; }
    Real Length() const { return std::sqrt(SquaredLength()); }

    // Scales the vector to unit length and returns its former length. A vector not longer than
    // Math::ZERO_TOLERANCE becomes the zero vector and 0 is returned, so callers never divide by
    // a near-zero length.
    Real Normalize()
    {
        Real length = Length();
        if (length > static_cast<Real>(Math::ZERO_TOLERANCE)) {
            x /= length;
            y /= length;
            z /= length;
            return length;
        }
        x = y = z = Real(0);
        return Real(0);
    }
    // A unit copy (the zero vector for a near-zero one, as Normalize).
    TVector3 Normalized() const
    {
        TVector3 v = *this;
        v.Normalize();
        return v;
    }

    // Whether each coordinate is a finite number (no infinity, no NaN).
    bool IsFinite() const { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z); }

    static constexpr TVector3 Zero() { return {0, 0, 0}; }
    static constexpr TVector3 UnitX() { return {1, 0, 0}; }
    static constexpr TVector3 UnitY() { return {0, 1, 0}; }
    static constexpr TVector3 UnitZ() { return {0, 0, 1}; }

    Real x = 0;
    Real y = 0;
    Real z = 0;
};

using Vector3 = TVector3<float>;
using Vector3d = TVector3<double>;
