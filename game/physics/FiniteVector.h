#pragma once

#include "platform/foundation/math/Vector3.h"

#include <cmath>

// Whether each coordinate is a finite number (no infinity, no NaN).
inline bool IsFinite(const Vector3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
