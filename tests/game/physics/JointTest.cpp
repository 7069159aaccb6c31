#include "game/physics/JointConstraintP2.h"
#include "game/physics/SystemP2.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A free body without a shape (group 3: it never collides), inertia of a 1 m box.
RigidBodyP2* FreeBody(float mass, const Vector3& position, const Matrix3& orientation = Matrix3::Identity())
{
    auto* body = new RigidBodyP2(nullptr, Matrix3::Diagonal(mass / 6, mass / 6, mass / 6), mass, position,
                                 orientation, false);
    body->mGroup = 3;
    return body;
}

Vector3 WorldPoint(const RigidBodyP2& body, const Vector3& local)
{
    return body.mPosition + body.mOrientation * local;
}

// The angle between the y axes of the two bodies, in degrees.
float AxisAngle(const RigidBodyP2& a, const RigidBodyP2& b, int column)
{
    Vector3 ca(a.mOrientation[0][column], a.mOrientation[1][column], a.mOrientation[2][column]);
    Vector3 cb(b.mOrientation[0][column], b.mOrientation[1][column], b.mOrientation[2][column]);
    float c = std::fmin(1.0f, std::fmax(-1.0f, ca.Dot(cb)));
    return std::acos(c) * Math::RAD_TO_DEG;
}

struct Pendulum {
    SystemP2 world{0.01f};
    RigidBodyP2* a;
    RigidBodyP2* b;
    JointConstraintP2* joint;

    // A fixed at the origin, B hanging 1 m below, joined at the point halfway.
    explicit Pendulum(float limit0 = 0.01f, float limit1 = 0.01f, float limit2 = 0.01f, float strength = 0.0f)
    {
        a = new RigidBodyP2(nullptr, Matrix3(), 1.0f, Vector3(0, 0, 0), Matrix3(), true);
        b = FreeBody(2.0f, Vector3(0, -1, 0));
        world.AddBody(a);
        world.AddBody(b);
        world.AddBodies();
        joint = new JointConstraintP2(a, b, Vector3(0, -0.5f, 0), Vector3(0, 0.5f, 0), Matrix3(), Matrix3(), limit0,
                                      limit1, limit2, strength, strength, strength);
        world.AddManipulator(joint);
    }
    float AnchorSeparation() const
    {
        return (WorldPoint(*b, joint->mAnchorB) - WorldPoint(*a, joint->mAnchorA)).Length();
    }
};

TEST(JointConstraintTest, ConstructorsRaiseLimitsAndSetDefaults)
{
    JointConstraintP2 plain;
    JointConstraintP2 given(nullptr, nullptr, 0.0f, 0.5f, Math::MAX_REAL, 1, 2, 3, false);
    EXPECT_FLOAT_EQ(plain.mLimits[0], 0.01f);
    EXPECT_FLOAT_EQ(plain.mLimits[3], 0.01f);
    EXPECT_FLOAT_EQ(given.mLimits[0], 0.01f);
    EXPECT_FLOAT_EQ(given.mLimits[1], 0.5f);
    EXPECT_EQ(given.mLimits[2], Math::MAX_REAL);
    EXPECT_FLOAT_EQ(given.mLimits[3], 0.01f);
    EXPECT_FLOAT_EQ(given.mLimitsSquared[1], 0.25f);
    EXPECT_FLOAT_EQ(plain.mAngularDamping, 0.2f);
    EXPECT_EQ(plain.mFrameStep, -1);
    EXPECT_FALSE(given.mBothBodies);
    EXPECT_TRUE(plain.mBothBodies);
}

TEST(JointConstraintTest, HoldsTheBodiesTogetherUnderGravity)
{
    Pendulum p(Math::MAX_REAL, Math::MAX_REAL, Math::MAX_REAL);
    // Give it a swing as well, so that the joint also carries the centripetal pull.
    p.b->mMomentum = Vector3(3.0f, 0, 1.0f);
    float worst = 0.0f;
    for (int i = 0; i < 1000; ++i) {
        p.world.Step(false);
        worst = std::fmax(worst, p.AnchorSeparation());
    }
    EXPECT_LT(worst, 0.03f);
    EXPECT_TRUE(std::isfinite(p.b->mPosition.y));
}

TEST(JointConstraintTest, BetweenRestingBodiesItAppliesNothing)
{
    SystemP2 world(0.01f);
    auto* a = new RigidBodyP2(nullptr, Matrix3(), 1.0f, Vector3(0, 0, 0), Matrix3(), true);
    auto* b = FreeBody(1.0f, Vector3(0, -3, 0));
    world.AddBody(a);
    world.AddBody(b);
    world.AddBodies();
    world.PutToSleep(b);
    JointConstraintP2 joint(a, b, Vector3(), Vector3(), Matrix3(), Matrix3(), 0.01f, 0.01f, 0.01f, 0, 0, 0);
    EXPECT_TRUE(joint.AreBodiesResting());
    EXPECT_FALSE(joint.IsActive());
    // Far apart, but neither moves: no impulse (and the small demand does not wake B).
    b->mPosition = Vector3(0, -0.0005f, 0);
    joint.mLimits[3] = 0.0f;
    joint.SolvePass(world, 0, 3);
    EXPECT_EQ(b->mMomentum, Vector3::Zero());
    EXPECT_EQ(b->mAngularMomentum, Vector3::Zero());
}

struct LimitCase {
    const char* name;
    int pair;          // the limited axis pair
    float limit;       // its distance limit
    Vector3 spinAxis;  // B spins about this axis (world)
    int column;        // the frame column whose angle the limit bounds
};

class JointLimitTest : public testing::TestWithParam<LimitCase> {};

// The hinge frees rotation about x (pair 0 tight) and limits it through pair 1; the swing case
// limits how far the twist axis (column 0) may swing, with rotation about it free.
TEST_P(JointLimitTest, StopsTheRotationAtTheLimitAngle)
{
    const LimitCase& c = GetParam();
    float limits[3] = {0.01f, 0.01f, 0.01f};
    for (int i = 0; i < 3; ++i) {
        // A pair on the spin axis does not move; the others are free except the limited one.
        bool onAxis = (i == 0 && c.spinAxis.x != 0) || (i == 1 && c.spinAxis.y != 0) || (i == 2 && c.spinAxis.z != 0);
        limits[i] = onAxis ? 0.01f : Math::MAX_REAL;
    }
    limits[c.pair] = c.limit;
    Pendulum p(limits[0], limits[1], limits[2]);
    p.b->mNoGravity = true;
    p.b->mAngularMomentum = c.spinAxis * (p.b->mBodyInertia[0][0] * 3.0f);  // 3 rad/s
    float expected = 2.0f * std::asin(c.limit / 2.0f) * Math::RAD_TO_DEG;
    float largest = 0.0f;
    for (int i = 0; i < 300; ++i) {
        p.world.Step(false);
        largest = std::fmax(largest, AxisAngle(*p.a, *p.b, c.column));
    }
    EXPECT_GT(largest, expected - 3.0f) << c.name;
    EXPECT_LT(largest, expected + 3.0f) << c.name;
    EXPECT_LT(p.AnchorSeparation(), 0.03f) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, JointLimitTest,
                         testing::Values(LimitCase{"hinge30", 1, 0.5176f, {1, 0, 0}, 1},
                                         LimitCase{"hinge60", 2, 1.0f, {1, 0, 0}, 2},
                                         LimitCase{"swing20", 0, 0.3473f, {0, 0, 1}, 0},
                                         LimitCase{"swing45", 0, 0.7654f, {0, 1, 0}, 0}),
                         [](const testing::TestParamInfo<LimitCase>& info) { return std::string(info.param.name); });

TEST(JointConstraintTest, SpringReturnsToItsTarget)
{
    Pendulum p(Math::MAX_REAL, Math::MAX_REAL, Math::MAX_REAL, 40.0f);
    p.b->mNoGravity = true;
    p.joint->mAngularDamping = 0.0f;
    // Turned 40 degrees about the anchor.
    Matrix3 turn = Matrix3::FromAxisAngle(Vector3(0, 0, 1), 40.0f * Math::DEG_TO_RAD);
    p.b->mOrientation = turn;
    p.b->mPosition = Vector3(0, -0.5f, 0) - turn * Vector3(0, 0.5f, 0);
    p.b->mOrientationTransposed = turn.Transpose();
    p.b->mWorldInverseInertia = turn * p.b->mInverseBodyInertia * turn.Transpose();
    ASSERT_GT(AxisAngle(*p.a, *p.b, 1), 39.0f);
    for (int i = 0; i < 600; ++i)
        p.world.Step(false);
    EXPECT_LT(AxisAngle(*p.a, *p.b, 1), 3.0f);
    EXPECT_LT(p.AnchorSeparation(), 0.03f);
}

TEST(JointConstraintTest, SpringForceIsBoundedAndRestsWithinFiveMillimetres)
{
    Pendulum p(Math::MAX_REAL, Math::MAX_REAL, Math::MAX_REAL, 7.0f);
    p.joint->mAngularDamping = 0.0f;
    p.b->mPosition = Vector3(0.8f, -1, 0);  // far off: the spring wants much more than 7 N
    p.b->mForce = Vector3::Zero();
    p.joint->PrepareStep(p.world);
    float total = p.b->mForce.Length();
    EXPECT_GT(total, 7.0f);
    EXPECT_LE(total, 3 * 7.0f + 1e-4f);  // three springs, each at most its strength

    Pendulum q(Math::MAX_REAL, Math::MAX_REAL, Math::MAX_REAL, 7.0f);
    q.joint->mAngularDamping = 0.0f;
    q.b->mPosition = Vector3(0.004f, -1, 0);
    q.b->mForce = Vector3::Zero();
    q.joint->PrepareStep(q.world);
    EXPECT_EQ(q.b->mForce, Vector3::Zero());
}

TEST(JointConstraintTest, DampingRemovesEnergy)
{
    auto energyAfter = [](float damping) {
        // A ball joint: only the anchors are held, so it swings freely.
        Pendulum p(Math::MAX_REAL, Math::MAX_REAL, Math::MAX_REAL);
        p.joint->mAngularDamping = damping;
        p.b->mMomentum = Vector3(4.0f, 0, 0);
        for (int i = 0; i < 100; ++i)
            p.world.Step(false);
        Vector3 v = p.b->GetVelocity();
        Vector3 w = p.b->mWorldInverseInertia * p.b->mAngularMomentum;
        return 0.5f * p.b->mMass * v.SquaredLength() + 0.5f * w.Dot(p.b->mAngularMomentum) +
               p.b->mMass * 9.81f * (p.b->mPosition.y + 1.0f);
    };
    float undamped = energyAfter(0.0f);
    float damped = energyAfter(5.0f);
    EXPECT_GT(undamped, 0.5f);
    EXPECT_LT(damped, 0.5f * undamped) << undamped << " " << damped;
}

TEST(JointConstraintTest, WithoutBothBodiesAIsNeverPushed)
{
    SystemP2 world(0.01f);
    RigidBodyP2* a = FreeBody(1.0f, Vector3(0, 0, 0));
    RigidBodyP2* b = FreeBody(1.0f, Vector3(0.5f, -1, 0));
    a->mNoGravity = true;
    world.AddBody(a);
    world.AddBody(b);
    world.AddBodies();
    auto* joint = new JointConstraintP2(a, b, 0.01f, 0.01f, 0.01f, 30, 30, 30, false);
    joint->mAnchorA = Vector3(0, -0.5f, 0);
    joint->mAnchorB = Vector3(0, 0.5f, 0);
    world.AddManipulator(joint);
    for (int i = 0; i < 100; ++i)
        world.Step(false);
    EXPECT_EQ(a->mMomentum, Vector3::Zero());
    EXPECT_EQ(a->mAngularMomentum, Vector3::Zero());
    EXPECT_EQ(a->mPosition, Vector3::Zero());
    EXPECT_LT((WorldPoint(*b, joint->mAnchorB) - WorldPoint(*a, joint->mAnchorA)).Length(), 0.03f);
}

TEST(JointConstraintTest, RigidModeLocksBToAAtEverySolverPass)
{
    SystemP2 world(0.01f);
    RigidBodyP2* a = FreeBody(3.0f, Vector3(0, 0, 0));
    RigidBodyP2* b = FreeBody(1.0f, Vector3(0, -1, 0));
    a->mNoGravity = true;
    world.AddBody(a);
    world.AddBody(b);
    world.AddBodies();
    Matrix3 frameA = Matrix3::FromAxisAngle(Vector3(0, 1, 0), 0.3f);
    auto* joint = new JointConstraintP2(a, b, Vector3(0, -0.5f, 0), Vector3(0, 0.5f, 0), frameA, Matrix3(), 0.01f,
                                        0.01f, 0.01f, 50, 50, 50);
    joint->mRigid = true;
    world.AddManipulator(joint);
    a->mMomentum = Vector3(3.0f, 0, 0);
    a->mAngularMomentum = Vector3(0, 0.5f * a->mBodyInertia[1][1], 0);
    world.Step(false);
    // After the last pass's lock B moved with A's velocity field over the final move.
    Matrix3 expected = a->mOrientation * frameA;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(b->mOrientation[r][c], expected[r][c], 1e-4f);
    }
    EXPECT_LT((WorldPoint(*b, joint->mAnchorB) - WorldPoint(*a, joint->mAnchorA)).Length(), 1e-3f);
    Vector3 anchorVelocityA = a->PointVelocity(a->mOrientation * joint->mAnchorA);
    Vector3 anchorVelocityB = b->GetVelocity() + (a->mWorldInverseInertia * a->mAngularMomentum)
                                                     .Cross(b->mOrientation * joint->mAnchorB);
    EXPECT_LT((anchorVelocityA - anchorVelocityB).Length(), 1e-3f);
}

}  // namespace
