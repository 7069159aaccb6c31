#pragma once

#include "platform/foundation/math/Vector3.h"

#include <cmath>

// A world axis-aligned box.
struct AlignedBoxP2 {
    Vector3 min;
    Vector3 max;

    // Whether the boxes overlap on every axis; touching boxes overlap.
    bool Overlaps(const AlignedBoxP2& other) const
    {
        return min.x <= other.max.x && other.min.x <= max.x && min.y <= other.max.y
            && other.min.y <= max.y && min.z <= other.max.z && other.min.z <= max.z;
    }
    bool IsFinite() const
    {
        return std::isfinite(min.x) && std::isfinite(min.y) && std::isfinite(min.z)
            && std::isfinite(max.x) && std::isfinite(max.y) && std::isfinite(max.z);
    }
};
