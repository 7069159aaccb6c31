#pragma once

#include "platform/foundation/math/Vector3.h"

// An oriented box: a centre, three orthonormal axes and the half extent along each.
class Box3 {
public:
    // The empty box at the origin with the unit axes.
    Box3() = default;
    Box3(const Vector3& center, const Vector3& axis0, const Vector3& axis1, const Vector3& axis2,
         float extent0, float extent1, float extent2)
        : center(center), axis{axis0, axis1, axis2}, extent{extent0, extent1, extent2}
    {
    }

    // Whether the point lies in the box; points on its faces do.
    bool Contains(const Vector3& point) const
    {
        Vector3 d = point - center;
        for (int i = 0; i < 3; ++i) {
            if (Math::FAbs(d.Dot(axis[i])) > extent[i])
                return false;
        }
        return true;
    }

    Vector3 center;
    Vector3 axis[3] = {Vector3::UnitX(), Vector3::UnitY(), Vector3::UnitZ()};
    float extent[3] = {0.0f, 0.0f, 0.0f};
};
