#pragma once

#include "platform/foundation/math/Vector3.h"

// The engine's height-field interface: particle collisions and vegetation placement ask it for
// the ground below a point.
class HeightFieldP {
public:
    // Height of the ground at the point's x and z, with its unit normal and feature id.
    virtual float GetHeight(const Vector3& point, Vector3& normal, int& feature) const = 0;
    virtual ~HeightFieldP() = default;
};
