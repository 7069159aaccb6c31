#pragma once

#include "platform/foundation/math/Vector3.h"

class RigidBodyP2;

// Receives the normal impulses of one rigid body's contacts.
class ImpulseListenerP2 {
public:
    // body received impulse (momentum units) at leverArm (contact point minus the body's
    // position); other is the partner, null for terrain; feature is the contact's feature id.
    // Called once per contact per solver pass that applied a normal impulse.
    virtual void OnImpulse(RigidBodyP2* body, RigidBodyP2* other, const Vector3& leverArm,
                           const Vector3& impulse, int feature) = 0;

protected:
    ~ImpulseListenerP2() = default;
};
