#pragma once

#include "game/physics/JointConstraintP2.h"

class SystemP2;
struct RagDollBoneP2;

// Keeps the skier's torso and skis aligned with the balance body (the body that slides on the
// snow). It is a joint from the balance body to the torso bone's body that pushes only the torso
// (its limits are all unlimited, so it acts through springs, damping and rigid mode), plus two
// ski joints it creates and adds to the world. Before every step it is re-targeted to the
// animated skeleton.
class BalanceManipulatorP2 : public JointConstraintP2 {
public:
    // The parts are rag-doll bones (not owned); the joint is satisfied at the set-up pose.
    BalanceManipulatorP2(RigidBodyP2* balanceBody, SystemP2& world, RagDollBoneP2* leftPart,
                         RagDollBoneP2* rightPart, RagDollBoneP2* torsoPart);

    // Re-targets the ski joints and its own B side, then acts as a joint.
    void PrepareStep(SystemP2& world) override;
    // Takes both ski joints off the world's active manipulators.
    void RemoveSkiJoints();
    // Recomputes the A side as the constructor does, from the torso body's current pose and the
    // balance body's (instead of the set-up pose), so that the joint is satisfied where the bodies
    // are now; the B side stays.
    void ResetToBody();

    RagDollBoneP2* mpLeftPart;
    RagDollBoneP2* mpRightPart;
    RagDollBoneP2* mpTorsoPart;
    RigidBodyP2* mpBalanceBody;
    SystemP2& mWorld;
    // Owned by the world.
    JointConstraintP2* mpLeftSkiJoint = nullptr;
    JointConstraintP2* mpRightSkiJoint = nullptr;

private:
    // anchorA and frameA such that the joint is satisfied with the torso body at that pose.
    void SatisfyAt(const Vector3& torsoPosition, const Matrix3& torsoOrientation);
    // anchorB and frameB: the torso point at height pointHeight in the skeleton's space, seen from
    // the torso body through its node.
    void TargetTorso(float pointHeight);
};
