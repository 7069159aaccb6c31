/*
 * Checks RigidBodyP2 by setting its public fields directly and comparing them with hand-computed
 * numbers. It covers the inverses and bounds derived at construction, how Integrate handles spin
 * that is too fast, zero spin and orientation drift, impulse and drag arithmetic, and collision
 * exclusion in both directions. Each fixture test starts from a fresh body of mass 4 with inertia
 * diag(2, 2, 2) at (1, 2, 3), shaped as a cube of half-extent 0.5.
 */
#include "game/physics/CuboidShapeP2.h"
#include "game/physics/RigidBodyP2.h"

#include <gtest/gtest.h>

namespace {

struct BodyFixture : testing::Test {
    CuboidShapeP2 shape{0.5f, 0.5f, 0.5f};
    RigidBodyP2 body{&shape, Matrix3::Diagonal(2, 2, 2), 4.0f, Vector3(1, 2, 3), Matrix3::Identity(), false};
};

TEST_F(BodyFixture, ConstructionDerivesInversesAndBounds)
{
    EXPECT_FLOAT_EQ(body.mInverseMass, 0.25f);
    EXPECT_EQ(body.mWorldInverseInertia, Matrix3::Diagonal(0.5f, 0.5f, 0.5f));
    // Bounds are the position minus and plus the cube's half-extent 0.5 on each axis.
    EXPECT_EQ(body.mBounds.min, Vector3(0.5f, 1.5f, 2.5f));
    EXPECT_EQ(body.mBounds.max, Vector3(1.5f, 2.5f, 3.5f));
    EXPECT_EQ(body.mGroup, 1);
}

TEST_F(BodyFixture, SpinOverHalfATurnPerStepIsDropped)
{
    body.mAngularMomentum = Vector3(0, 700, 0);  // w = 350 rad/s: 3.5 rad in 0.01 s
    Matrix3 before = body.mOrientation;
    body.Integrate(0.01f);
    // With an inertia of 2, a momentum of 700 gives 350 rad/s, so the step would turn 3.5 rad,
    // past half a turn; the spin is zeroed and the orientation left as it was.
    EXPECT_EQ(body.mAngularMomentum, Vector3::Zero());
    EXPECT_EQ(body.mOrientation, before);
}

TEST_F(BodyFixture, NoSpinKeepsTheOrientationExactly)
{
    Matrix3 tilted = Matrix3::FromAxisAngle(Vector3(0, 0, 1), 0.3f);
    body.mOrientation = tilted;
    body.mMomentum = Vector3(4, 0, 0);
    body.Integrate(0.5f);
    EXPECT_EQ(body.mOrientation, tilted);
    EXPECT_EQ(body.mOrientationTransposed, tilted.Transpose());
    // x = 1 + (momentum 4 / mass 4) * 0.5 s = 1.5.
    EXPECT_FLOAT_EQ(body.mPosition.x, 1.5f);
    EXPECT_EQ(body.mWorldInverseInertia, tilted * body.mInverseBodyInertia * tilted.Transpose());
}

TEST_F(BodyFixture, DriftIsCorrectedOnlyBeyondThreePercent)
{
    body.mAngularMomentum = Vector3(0, 0.0002f, 0);  // a tiny rotation
    Matrix3 small = Matrix3::Diagonal(1.02f, 1.0f, 1.0f);
    body.mOrientation = small;
    body.Integrate(0.01f);
    EXPECT_NEAR(body.mOrientation.Determinant(), 1.02f, 1e-4f) << "2 % drift stays";

    body.mOrientation = Matrix3::Diagonal(1.05f, 1.0f, 1.0f);
    body.Integrate(0.01f);
    EXPECT_NEAR(body.mOrientation.Determinant(), 1.0f, 1e-5f);
    EXPECT_NEAR(body.mOrientation.GetColumn(0).Length(), 1.0f, 1e-6f);
}

TEST_F(BodyFixture, ImpulseMathematics)
{
    Vector3 r(0, -0.5f, 0);
    body.ApplyImpulse(r, Vector3(2, 0, 0));
    EXPECT_EQ(body.mMomentum, Vector3(2, 0, 0));
    EXPECT_EQ(body.mAngularMomentum, Vector3(0, 0, 1));  // r x j
    // v = 0.5 along x, w = (0, 0, 0.5); w x r = (0.25, 0, 0).
    EXPECT_EQ(body.PointVelocity(r), Vector3(0.75f, 0, 0));
    // 1/m + n . ((I^-1 (r x n)) x r) = 0.25 + 0.5 * 0.25.
    EXPECT_FLOAT_EQ(body.ImpulseResponse(Vector3(1, 0, 0), r), 0.375f);
}

TEST_F(BodyFixture, DragOpposesMotion)
{
    body.mLinearDrag = 0.5f;
    body.mAngularDrag = 2.0f;
    body.mMomentum = Vector3(8, 0, 0);           // v = 2
    body.mAngularMomentum = Vector3(0, 0, -2);  // w = -1 about z
    body.ApplyDrag();
    // Angular momentum -2 over inertia 2 is w = -1, so an angular drag of 2 gives a torque of +2.
    EXPECT_EQ(body.mForce, Vector3(-2, 0, 0));
    EXPECT_EQ(body.mTorque, Vector3(0, 0, 2));
}

TEST(RigidBodyExclusion, TwiceListsTwiceAndStillExcludes)
{
    RigidBodyP2 a(nullptr, Matrix3(), 1, Vector3(), Matrix3(), false);
    RigidBodyP2 b(nullptr, Matrix3(), 1, Vector3(), Matrix3(), false);
    RigidBodyP2::ExcludeCollision(&a, &b);
    RigidBodyP2::ExcludeCollision(&a, &b);
    // A repeated pair is not merged: each call appends again, yet the check still holds both ways.
    EXPECT_EQ(a.mCollisionExclusions.size(), 2u);
    EXPECT_EQ(b.mCollisionExclusions.size(), 2u);
    EXPECT_TRUE(a.IsExcluded(&b));
    EXPECT_TRUE(b.IsExcluded(&a));
}

}  // namespace
