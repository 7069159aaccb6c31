#pragma once

#include "game/physics/AlignedBoxP2.h"
#include "platform/foundation/math/Matrix3.h"

#include <vector>

class RigidBodyP2;

// The abstract base of physical objects: its boxes for the collision hashes and the bodies it is
// never tested against.
class ObjectP2 {
public:
    ObjectP2() = default;
    ObjectP2(const ObjectP2&) = delete;
    ObjectP2& operator=(const ObjectP2&) = delete;
    virtual ~ObjectP2() = default;

    virtual Vector3 GetVelocity() const = 0;
    virtual Matrix3 GetOrientation() const = 0;
    virtual Vector3 GetPosition() const = 0;

    // Whether body is in this object's exclusion list.
    bool IsExcluded(const RigidBodyP2* body) const
    {
        for (const RigidBodyP2* excluded : mCollisionExclusions) {
            if (excluded == body)
                return true;
        }
        return false;
    }

    // Box around the shape at the current pose.
    AlignedBoxP2 mBounds;
    // The box under which the object was last inserted into a collision hash; removal uses it.
    AlignedBoxP2 mHashedBounds;
    std::vector<RigidBodyP2*> mCollisionExclusions;
};
