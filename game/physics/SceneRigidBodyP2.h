#pragma once

#include "game/physics/InterfaceP2.h"
#include "game/physics/RigidBodyP2.h"
#include "game/physics/TransformSinkP2.h"

// Copies a body's pose into a scene node after every counted step, keeping the node where it sat
// relative to the body when they were bound.
class SceneRigidBodyP2 : public InterfaceP2 {
public:
    // Neither the body nor the node is owned.
    SceneRigidBodyP2(RigidBodyP2* body, TransformSinkP2* node);
    virtual ~SceneRigidBodyP2() = default;

    void OnPreStep(double time) override;
    void OnPostStep(double time) override;

    TransformSinkP2* mpNode;
    // The node's rotation relative to the body.
    Matrix3 mRelativeRotation;
    // The node's offset from the body, in body coordinates.
    Vector3 mOffset;
    RigidBodyP2* mpBody;
};
