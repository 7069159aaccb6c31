#pragma once

#include "platform/foundation/math/Vector3.h"

// A sphere: centre and radius.
class Sphere {
public:
    Sphere() = default;
    Sphere(const Vector3& center, float radius) : center(center), radius(radius) {}

    // Whether the point lies in the sphere; points on its surface do.
    bool Contains(const Vector3& point) const { return (point - center).SquaredLength() <= radius * radius; }

    Vector3 center;
    float radius = 0.0f;
};
