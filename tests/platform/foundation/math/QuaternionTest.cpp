#include "platform/foundation/math/Quaternion.h"

#include <gtest/gtest.h>

namespace {

void ExpectSameRotation(const Quaternion& a, const Quaternion& b, float tolerance = 2e-6f)
{
    // q and -q are the same rotation.
    float sign = a.Dot(b) < 0 ? -1.0f : 1.0f;
    EXPECT_NEAR(a.w, sign * b.w, tolerance);
    EXPECT_NEAR(a.x, sign * b.x, tolerance);
    EXPECT_NEAR(a.y, sign * b.y, tolerance);
    EXPECT_NEAR(a.z, sign * b.z, tolerance);
}

void ExpectRotationNear(const Matrix3& actual, const Matrix3& expected, float tolerance = 2e-6f)
{
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(actual(r, c), expected(r, c), tolerance) << "entry " << r << ", " << c;
    }
}

TEST(QuaternionTest, MatrixConversionsRoundTripOnEveryBranch)
{
    // Small angles take the trace branch; half turns about each axis take the branch of the
    // largest diagonal entry.
    const Matrix3 rotations[] = {
        Matrix3::Identity(),
        Matrix3::RotationX(0.3f) * Matrix3::RotationZ(-0.6f),
        Matrix3::FromAxisAngle(Vector3(1, 0.1f, 0.1f).Normalized(), 3.0f),
        Matrix3::FromAxisAngle(Vector3(0.1f, 1, -0.2f).Normalized(), 3.1f),
        Matrix3::FromAxisAngle(Vector3(-0.2f, 0.1f, 1).Normalized(), 2.9f),
        Matrix3::RotationY(Math::PI),
    };
    for (const auto& r : rotations) {
        Quaternion q = Quaternion::FromRotationMatrix(r);
        EXPECT_NEAR(q.Length(), 1.0f, 2e-6f);
        ExpectRotationNear(q.ToRotationMatrix(), r);
    }
}

TEST(QuaternionTest, AgreesWithTheAxisAngleMatrix)
{
    Vector3 axis = Vector3(2, -1, 0.5f).Normalized();
    Quaternion q = Quaternion::FromAxisAngle(axis, 1.2f);
    ExpectRotationNear(q.ToRotationMatrix(), Matrix3::FromAxisAngle(axis, 1.2f));
    ExpectSameRotation(Quaternion::FromRotationMatrix(Matrix3::RotationZ(Math::HALF_PI)),
                       Quaternion(Math::Cos(Math::PI / 4), 0, 0, Math::Sin(Math::PI / 4)));
    // The product composes: first the right factor, then the left one.
    Quaternion a = Quaternion::FromAxisAngle({1, 0, 0}, 0.5f), b = Quaternion::FromAxisAngle({0, 1, 0}, -0.8f);
    ExpectRotationNear((a * b).ToRotationMatrix(), a.ToRotationMatrix() * b.ToRotationMatrix());
}

TEST(QuaternionTest, SlerpFollowsTheShorterArc)
{
    Quaternion from;
    Quaternion to = Quaternion::FromAxisAngle({0, 0, 1}, Math::HALF_PI);
    ExpectSameRotation(Quaternion::Slerp(0.5f, from, to), Quaternion::FromAxisAngle({0, 0, 1}, Math::PI / 4));
    ExpectSameRotation(Quaternion::Slerp(0.25f, from, to), Quaternion::FromAxisAngle({0, 0, 1}, Math::PI / 8));
    ExpectSameRotation(Quaternion::Slerp(1.0f, from, to), to);
    EXPECT_EQ(Quaternion::Slerp(0.0f, from, to), from);
    // -to is the same rotation; the result must not take the long way round through 180 degrees.
    ExpectSameRotation(Quaternion::Slerp(0.5f, from, -to), Quaternion::FromAxisAngle({0, 0, 1}, Math::PI / 4));
    // 300 degrees one way is 60 degrees the other.
    Quaternion far = Quaternion::FromAxisAngle({0, 1, 0}, 5.0f * Math::PI / 3);
    ExpectSameRotation(Quaternion::Slerp(0.5f, from, far), Quaternion::FromAxisAngle({0, 1, 0}, -Math::PI / 6));
}

TEST(QuaternionTest, SlerpOfEqualRotationsStaysThere)
{
    // A dot product of exactly 1 gives the angle 0, below the tolerance: the start itself.
    Quaternion identity;
    Quaternion turn(0.6f, 0.0f, 0.8f, 0.0f);
    for (float t : {0.0f, 0.3f, 1.0f, 1.5f}) {
        EXPECT_EQ(Quaternion::Slerp(t, identity, identity), identity);
        EXPECT_EQ(Quaternion::Slerp(t, identity, -identity), identity);
        EXPECT_EQ(Quaternion::Slerp(t, turn, turn), turn);
    }
    // A unit quaternion whose dot product with itself rounds below 1 stays within rounding.
    Quaternion p = Quaternion::FromAxisAngle(Vector3(1, 2, 3).Normalized(), 0.7f);
    for (float t : {0.0f, 0.3f, 1.0f, 1.5f})
        ExpectSameRotation(Quaternion::Slerp(t, p, -p), p, 1e-6f);
}

} // namespace
