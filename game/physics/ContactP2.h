#pragma once

#include "platform/foundation/math/Vector3.h"

class RigidBodyP2;

// One contact point of the current step.
struct ContactP2 {
    // The body whose outline point penetrates.
    RigidBodyP2* bodyA = nullptr;
    // The body it penetrates; null for terrain.
    RigidBodyP2* bodyB = nullptr;
    bool hit = false;
    // Surface normal of B or of the terrain, toward A (world).
    Vector3 normal;
    // The penetrating point (world).
    Vector3 point;
    // Penetration depth along the normal; contacts are solved deepest first.
    float depth = 0.0f;
    int feature = 0;
    Vector3 leverA;
    Vector3 leverB;
    float stickSpeed = 0.0f;
    float restitution = 0.0f;
    float slideFriction = 0.0f;
    float effectiveMass = 0.0f;
    float responseA = 0.0f;
};
