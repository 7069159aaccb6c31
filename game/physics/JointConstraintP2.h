#pragma once

#include "game/physics/ManipulatorP2.h"
#include "game/physics/RigidBodyP2.h"

// The one joint of the physics world: ties four point pairs of two bodies together, the two
// anchors and the three points one unit along each column of a frame fixed to each body. Each
// pair may drift apart up to its own limit (the axis pairs limit the relative rotation, the
// anchor pair the relative position); springs pull the axis points together with a bounded
// force; an angular damping term couples the spins; rigid mode locks B to A outright.
class JointConstraintP2 : public ManipulatorP2 {
public:
    // Pair indices: 0 to 2 the frame columns, 3 the anchors.
    static constexpr int PAIR_COUNT = 4;
    // The smallest distance a pair is allowed (limits below are raised to it).
    static constexpr float MIN_LIMIT = 0.01f;

    // No bodies, zero anchors, identity frames, every limit 0.01, no springs.
    JointConstraintP2();
    JointConstraintP2(RigidBodyP2* bodyA, RigidBodyP2* bodyB, const Vector3& anchorA, const Vector3& anchorB,
                      const Matrix3& frameA, const Matrix3& frameB, float limit0, float limit1, float limit2,
                      float strength0, float strength1, float strength2);
    // Zero anchors and identity frames. With bothBodies false only B is pushed.
    JointConstraintP2(RigidBodyP2* bodyA, RigidBodyP2* bodyB, float limit0, float limit1, float limit2,
                      float strength0, float strength1, float strength2, bool bothBodies);

    void BeginStep() override {}
    // Springs and damping as forces (nothing while rigid).
    void PrepareStep(SystemP2& world) override;
    void PrepareSolve(SystemP2& /*world*/) override {}
    // Impulses that pull every limited pair back to its limit; rigid mode locks B to A instead.
    void SolvePass(SystemP2& world, int pass, int mask) override;
    void OnSolvePass(SystemP2& /*world*/, int /*pass*/, int /*mask*/) override {}
    void EndStep() override {}
    // Both bodies asleep or fixed (a missing body counts as resting).
    bool AreBodiesResting() override;
    bool IsActive() override { return !AreBodiesResting(); }
    // Puts B at A's pose through the joint's set-up relation and gives it A's velocity field.
    virtual void LockToA();

    RigidBodyP2* mpBodyA = nullptr;
    RigidBodyP2* mpBodyB = nullptr;
    // Anchors in the bodies' coordinates; frames in the bodies' coordinates (columns = joint axes).
    Vector3 mAnchorA;
    Vector3 mAnchorB;
    Matrix3 mFrameA;
    Matrix3 mFrameB;
    bool mRigid = false;
    bool mBothBodies = true;
    // Allowed distances of pairs 0 to 3; Math::MAX_REAL: the pair is not solved.
    float mLimits[PAIR_COUNT];
    // Largest spring force of pairs 0 to 2; 0: no spring.
    float mStrengths[3] = {0.0f, 0.0f, 0.0f};
    float mLimitsSquared[PAIR_COUNT];
    float mAngularDamping = 0.2f;
    // The world's step count the per-step data were computed for.
    int mFrameStep = -1;

    // Per-step data of one point pair, taken at the start-of-step poses.
    struct PairData {
        Vector3 pointA;
        Vector3 pointB;
        // Lever arms (world).
        Vector3 rA;
        Vector3 rB;
        // Velocity response of the point to the body's angular momentum: -[r] x world inverse inertia.
        Matrix3 responseA = Matrix3::Zero();
        Matrix3 responseB = Matrix3::Zero();
        // Angular part of the point's response to an impulse at it: response x [r].
        Matrix3 angularA = Matrix3::Zero();
        Matrix3 angularB = Matrix3::Zero();
        // (B.position + rB) - (A.position + rA).
        Vector3 separation;
    };
    PairData mPairs[PAIR_COUNT];

protected:
    // Recomputes the per-step data when the world has counted another step since.
    void RefreshStepData(const SystemP2& world);

private:
    void InitLimits(float limit0, float limit1, float limit2);
    Vector3 RelativeVelocity(const PairData& pair) const;
    bool MovesA() const;
    bool MovesB() const;
    // Velocity change along u per unit impulse along u, of the bodies that move.
    float Response(const PairData& pair, const Vector3& u, bool movesA, bool movesB) const;
};
