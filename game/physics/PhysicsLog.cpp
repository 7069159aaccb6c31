#include "game/physics/PhysicsLog.h"

LogCategory& PhysicsLog()
{
    // Constructed on first use, so that a world built from another static initialiser finds it.
    static LogCategory category("physics", LOG_INFO);
    return category;
}
