#pragma once

#include "runtime/String.h"

// A surface material of the engine's physics, named, with its parameters in the engine's member
// order. The track's collision set-up makes one ("physStreet") and keeps it while the race
// lasts; the game's own physics (the height map and the skier's contacts) does not read it.
struct MaterialP {
    String name;
    float friction = 0.0f;
    float elasticity = 0.0f;
    float hardness = 0.0f;
    bool collides = false;
    bool slides = false;
    float damping = 0.0f;
    int layer = 0;
};
