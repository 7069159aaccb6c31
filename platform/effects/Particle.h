#pragma once

#include "platform/foundation/math/ColorRGBA.h"
#include "platform/foundation/math/Vector3.h"

// One live particle. Positions and velocities are in world coordinates, so that a system whose
// node moves (the snow that follows the camera) does not drag its particles along.
struct Particle {
    Vector3 position;
    Vector3 velocity;
    float age = 0.0f;
    float lifetime = 1.0f;
    float size = 0.1f;
    ColorRGBA color;
};
