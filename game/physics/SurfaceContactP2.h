#pragma once

#include "platform/foundation/math/Vector3.h"

// The result of a point query against a shape or a height map.
struct SurfaceContactP2 {
    // The point lies below the surface (depth > 0).
    bool hit = false;
    // Outward surface normal (unit).
    Vector3 normal{0.0f, 1.0f, 0.0f};
    // The queried point.
    Vector3 point;
    // Distance of the point below the surface along the normal.
    float depth = 0.0f;
    // Terrain triangle or voxel feature id.
    int feature = 0;
};
