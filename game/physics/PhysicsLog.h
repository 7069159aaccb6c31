#pragma once

#include "runtime/LogCategory.h"

// The log category "physics" (threshold 2, info): the per-step debug line of the world and the
// set-up messages of shapes and height maps.
LogCategory& PhysicsLog();
