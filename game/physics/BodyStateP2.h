#pragma once

#include "platform/foundation/math/Matrix3.h"

class RigidBodyP2;

// A body's state at the start of a step, restored after the trial move.
struct BodyStateP2 {
    RigidBodyP2* body = nullptr;
    Matrix3 orientation;
    Vector3 position;
    Vector3 momentum;
    Vector3 angularMomentum;
    Matrix3 worldInverseInertia;
    Matrix3 orientationTransposed;
};
