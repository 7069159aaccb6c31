/*
 * Ties two rigid bodies together at anchor points and frame axes, either as a rigid lock or
 * through up to four point pairs. Each step, PrepareStep applies spring forces for pairs with
 * non-zero strength plus optional angular damping. SolvePass, once per solver pass, then applies
 * impulses to each pair whose predicted separation exceeds its limit. Both methods read lever arms
 * and response matrices that RefreshStepData computes once per world step count.
 */
#include "game/physics/JointConstraintP2.h"

#include "game/physics/SystemP2.h"

#include <algorithm>

JointConstraintP2::JointConstraintP2()
{
    InitLimits(0.0f, 0.0f, 0.0f);
}

JointConstraintP2::JointConstraintP2(RigidBodyP2* bodyA, RigidBodyP2* bodyB, const Vector3& anchorA,
                                     const Vector3& anchorB, const Matrix3& frameA, const Matrix3& frameB,
                                     float limit0, float limit1, float limit2, float strength0, float strength1,
                                     float strength2)
    : mpBodyA(bodyA), mpBodyB(bodyB), mAnchorA(anchorA), mAnchorB(anchorB), mFrameA(frameA), mFrameB(frameB),
      mStrengths{strength0, strength1, strength2}
{
    InitLimits(limit0, limit1, limit2);
}

JointConstraintP2::JointConstraintP2(RigidBodyP2* bodyA, RigidBodyP2* bodyB, float limit0, float limit1,
                                     float limit2, float strength0, float strength1, float strength2,
                                     bool bothBodies)
    : mpBodyA(bodyA), mpBodyB(bodyB), mBothBodies(bothBodies), mStrengths{strength0, strength1, strength2}
{
    InitLimits(limit0, limit1, limit2);
}

void JointConstraintP2::InitLimits(float limit0, float limit1, float limit2)
{
    // Each limit is raised to at least MIN_LIMIT; pair 3 joins the anchors themselves and always
    // starts at MIN_LIMIT.
    mLimits[0] = std::max(limit0, MIN_LIMIT);
    mLimits[1] = std::max(limit1, MIN_LIMIT);
    mLimits[2] = std::max(limit2, MIN_LIMIT);
    mLimits[3] = MIN_LIMIT;
    for (int m = 0; m < PAIR_COUNT; ++m)
        mLimitsSquared[m] = mLimits[m] * mLimits[m];
}

bool JointConstraintP2::AreBodiesResting()
{
    // A missing body counts as resting.
    auto resting = [](const RigidBodyP2* body) { return !body || body->mFixed || body->mAsleep; };
    return resting(mpBodyA) && resting(mpBodyB);
}

bool JointConstraintP2::MovesA() const
{
    // Without mBothBodies this joint never moves A; B has no such switch.
    return mBothBodies && !mpBodyA->mFixed && !mpBodyA->mAsleep;
}

bool JointConstraintP2::MovesB() const
{
    return !mpBodyB->mFixed && !mpBodyB->mAsleep;
}

void JointConstraintP2::RefreshStepData(const SystemP2& world)
{
    // Keyed by the world's step count, so all passes of one step share one computation.
    if (mFrameStep == static_cast<int>(world.mStepCount))
        return;
    mFrameStep = static_cast<int>(world.mStepCount);
    const RigidBodyP2& a = *mpBodyA;
    const RigidBodyP2& b = *mpBodyB;
    for (int m = 0; m < PAIR_COUNT; ++m) {
        // Squares are refreshed here, so a limit changed between steps takes effect in the next
        // one.
        mLimitsSquared[m] = mLimits[m] * mLimits[m];
        bool spring = m < 3 && mStrengths[m] != 0.0f;
        if (mLimits[m] == Math::MAX_REAL && !spring)
            continue;
        PairData& pair = mPairs[m];
        if (m < 3) {
            // Pairs 0 to 2 are offset from the anchors by column m of each body's frame, so
            // together they also constrain the frames' relative orientation.
            pair.pointA = mAnchorA + Vector3(mFrameA[0][m], mFrameA[1][m], mFrameA[2][m]);
            pair.pointB = mAnchorB + Vector3(mFrameB[0][m], mFrameB[1][m], mFrameB[2][m]);
        } else {
            pair.pointA = mAnchorA;
            pair.pointB = mAnchorB;
        }
        pair.rA = TransformP2(a.mOrientation, pair.pointA);
        pair.rB = TransformP2(b.mOrientation, pair.pointB);
        // response maps a body's angular momentum to its point's velocity, since (I^-1 L) x r = -r
        // x (I^-1 L); angular is the rotational part that Response reads.
        pair.responseA = -(Matrix3::CrossProductMatrix(pair.rA) * a.mWorldInverseInertia);
        pair.responseB = -(Matrix3::CrossProductMatrix(pair.rB) * b.mWorldInverseInertia);
        // Filled only when A can move, matching MovesA, which guards every read of angularA.
        if (!a.mFixed && mBothBodies)
            pair.angularA = pair.responseA * Matrix3::CrossProductMatrix(pair.rA);
        pair.angularB = pair.responseB * Matrix3::CrossProductMatrix(pair.rB);
        pair.separation = (b.mPosition + pair.rB) - (a.mPosition + pair.rA);
    }
}

Vector3 JointConstraintP2::RelativeVelocity(const PairData& pair) const
{
    const RigidBodyP2& a = *mpBodyA;
    const RigidBodyP2& b = *mpBodyB;
    Vector3 vB = b.mMomentum * b.mInverseMass + TransformP2(pair.responseB, b.mAngularMomentum);
    Vector3 vA = a.mMomentum * a.mInverseMass + TransformP2(pair.responseA, a.mAngularMomentum);
    return vB - vA;
}

float JointConstraintP2::Response(const PairData& pair, const Vector3& u, bool movesA, bool movesB) const
{
    // Sum over the moving bodies of 1/m plus (r x u) . I^-1 (r x u). An impulse of n / k along u
    // changes the relative velocity along u by n; two free bodies of mass 1 with zero lever arms
    // give k = 2.
    float k = 0.0f;
    if (movesA)
        k += u.Dot(TransformP2(pair.angularA, u)) + mpBodyA->mInverseMass;
    if (movesB)
        k += u.Dot(TransformP2(pair.angularB, u)) + mpBodyB->mInverseMass;
    return k;
}

void JointConstraintP2::PrepareStep(SystemP2& world)
{
    // Rigid joints are held by LockToA in SolvePass and get no spring forces.
    if (mRigid || !mpBodyA || !mpBodyB)
        return;
    RefreshStepData(world);
    const float dt = world.mDt;
    RigidBodyP2& a = *mpBodyA;
    RigidBodyP2& b = *mpBodyB;

    for (int i = 0; i < 3; ++i) {
        if (mStrengths[i] == 0.0f)
            continue;
        const PairData& pair = mPairs[i];
        Vector3 vrel = RelativeVelocity(pair);
        Vector3 e = pair.separation + vrel * dt;
        float eLength2 = e.SquaredLength();
        // Within 5 mm the spring rests, so that it does not chatter around its target.
        if (eLength2 <= 0.000025f)
            continue;
        // The spring pulls toward a separation of 5 mm along e, not toward zero.
        Vector3 target = e * (0.005f / Math::Sqrt(eLength2));
        Vector3 dv = (target - e) / dt - vrel;
        float n = dv.Length();
        if (n < 0.001f)
            continue;
        Vector3 u = dv / n;
        bool movesA = MovesA();
        bool movesB = MovesB();
        if (!movesA && !movesB)
            continue;
        n = std::min(n, 30.0f);
        world.mMaxChange = std::max(world.mMaxChange, n);
        float k = Response(pair, u, movesA, movesB);
        // (n / k) / dt is the force that gives the whole change in one step, and strength caps it.
        // For example, k = 2, dt = 0.01 and n = 1 give 50, so a strength of 20 applies 20.
        float force = std::min(mStrengths[i], (n / k) / dt);
        Vector3 f = u * force;
        if (movesA) {
            a.mTorque -= pair.rA.Cross(f);
            a.mForce -= f;
        }
        if (movesB) {
            b.mTorque += pair.rB.Cross(f);
            b.mForce += f;
        }
    }

    if (mAngularDamping != 0.0f) {
        const PairData& anchors = mPairs[3];
        Vector3 w = anchors.rB.Cross(b.GetVelocity()) - anchors.rA.Cross(a.GetVelocity());
        float length = w.Length();
        // This is the last part of the method, so the early return skips nothing else.
        if (length == 0.0f)
            return;
        Vector3 axis = w / length;
        float g = axis.Dot(a.mAngularMomentum) - axis.Dot(b.mAngularMomentum);
        Vector3 torque = axis * (mAngularDamping * g);
        if (mBothBodies)
            a.mTorque -= torque;
        b.mTorque += torque;
    }
}

void JointConstraintP2::SolvePass(SystemP2& world, int /*pass*/, int /*mask*/)
{
    if (!mpBodyA || !mpBodyB)
        return;
    RefreshStepData(world);
    if (mRigid) {
        LockToA();
        return;
    }
    for (int m = 0; m < PAIR_COUNT; ++m) {
        if (mLimits[m] == Math::MAX_REAL)
            continue;
        const PairData& pair = mPairs[m];
        Vector3 vrel = RelativeVelocity(pair);
        Vector3 e = pair.separation + vrel * world.mDt;
        float eLength2 = e.SquaredLength();
        // A pair within its limit needs nothing: the limit is a maximum distance, not a target.
        if (eLength2 <= mLimitsSquared[m])
            continue;
        float eLength = Math::Sqrt(eLength2);
        if (eLength <= 0.001f)
            continue;
        // The velocity change that brings the predicted separation back to the limit in one step.
        // For example, limit 0.01, e of 0.03 along x and dt 0.01 ask for -2 along x, minus vrel.
        Vector3 dv = (e * (mLimits[m] / eLength) - e) * world.mInverseDt - vrel;
        float n = dv.Length();
        if (n < 0.001f)
            continue;
        Vector3 u = dv / n;
        if (n > 0.1f) {
            // Waking happens before MovesA and MovesB, which read mAsleep.
            world.WakeBody(mpBodyA);
            world.WakeBody(mpBodyB);
        }
        bool movesA = MovesA();
        bool movesB = MovesB();
        if (!movesA && !movesB)
            continue;
        n = std::min(n, 25.0f);
        world.mMaxChange = std::max(world.mMaxChange, n);
        float k = Response(pair, u, movesA, movesB);
        // This impulse changes the relative velocity along u by n, as Response derives.
        Vector3 impulse = u * (n / k);
        if (movesA)
            mpBodyA->ApplyImpulse(pair.rA, -impulse);
        if (movesB)
            mpBodyB->ApplyImpulse(pair.rB, impulse);
    }
}

void JointConstraintP2::LockToA()
{
    if (!mpBodyA || !mpBodyB)
        return;
    const RigidBodyP2& a = *mpBodyA;
    RigidBodyP2& b = *mpBodyB;
    // Gives Ra FA = Rb FB, so B's frame in world matches A's.
    b.mOrientation = a.mOrientation * mFrameA * mFrameB.Transpose();
    // Places B so the two anchors meet in world space.
    b.mPosition = a.mPosition + a.mOrientation * mAnchorA - b.mOrientation * mAnchorB;
    Vector3 w = a.mWorldInverseInertia * a.mAngularMomentum;
    // B takes the velocity of A's rigid motion at B's position, times B's mass.
    b.mMomentum = (a.mMomentum * a.mInverseMass + w.Cross(b.mPosition - a.mPosition)) * b.mMass;
    // The transposed orientation is still the one from before the lock: the body's derived
    // matrices are brought up to date by its next integration.
    b.mAngularMomentum = (b.mOrientation * b.mBodyInertia * b.mOrientationTransposed) * w;
}
