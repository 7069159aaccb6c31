#pragma once

#include "platform/foundation/math/Math.h"

#include <cmath>

// A 2-vector of floats.
class Vector2 {
public:
    constexpr Vector2() = default;
    constexpr Vector2(float x, float y) : x(x), y(y) {}

    // Component i: 0 x, 1 y (any other index reads y).
    float& operator[](int i) { return i == 0 ? x : y; }
    float operator[](int i) const { return i == 0 ? x : y; }

    Vector2 operator+(const Vector2& v) const { return {x + v.x, y + v.y}; }
    Vector2 operator-(const Vector2& v) const { return {x - v.x, y - v.y}; }
    Vector2 operator*(float s) const { return {x * s, y * s}; }
    Vector2 operator/(float s) const { return {x / s, y / s}; }
    Vector2 operator-() const { return {-x, -y}; }
    friend Vector2 operator*(float s, const Vector2& v) { return v * s; }

    Vector2& operator+=(const Vector2& v) { x += v.x; y += v.y; return *this; }
    Vector2& operator-=(const Vector2& v) { x -= v.x; y -= v.y; return *this; }
    Vector2& operator*=(float s) { x *= s; y *= s; return *this; }

    friend bool operator==(const Vector2& a, const Vector2& b) = default;

    float Dot(const Vector2& v) const { return x * v.x + y * v.y; }
    // z of the 3D cross product of (x, y, 0) and (v.x, v.y, 0).
    float DotPerp(const Vector2& v) const { return x * v.y - y * v.x; }
    float SquaredLength() const { return x * x + y * y; }
    float Length() const { return std::sqrt(SquaredLength()); }

    // As Vector3::Normalize: returns the former length; a near-zero vector becomes zero.
    float Normalize()
    {
        float length = Length();
        if (length > Math::ZERO_TOLERANCE) {
            x /= length;
            y /= length;
            return length;
        }
        x = y = 0.0f;
        return 0.0f;
    }

    float x = 0.0f;
    float y = 0.0f;
};
