/*
 * Checks the 3x3 and 2x2 float matrices. The rotation constructors are compared with hand-worked
 * quarter turns, and the axis-angle form is checked for agreement and composition. Further tests
 * cover the transpose as the inverse of a rotation, the determinant and inverse (including the
 * zero matrix returned for singular input), the cross-product matrix and in-place
 * orthonormalization. Entries are compared within an absolute tolerance, widened where a product
 * accumulates rounding, and compared exactly where every value is representable.
 */
#include "platform/foundation/math/Matrix2.h"
#include "platform/foundation/math/Matrix3.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr float kTolerance = 1e-6f;

void ExpectNear(const Vector3& actual, const Vector3& expected, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, kTolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, kTolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, kTolerance) << what;
}

// Compares entry by entry through operator()(row, column), so a failure names the entry.
void ExpectNear(const Matrix3& actual, const Matrix3& expected, float tolerance = kTolerance)
{
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(actual(r, c), expected(r, c), tolerance) << "entry " << r << ", " << c;
    }
}

// Hand-worked: a quarter turn about each axis carries the next axis into the one after it, and
// the columns of the matrix are the images of the unit axes.
TEST(Matrix3Test, QuarterTurnsHaveTheRotatedAxesAsColumns)
{
    struct Case {
        const char* name;
        Matrix3 rotation;
        Vector3 column0, column1, column2;
    };
    const float quarter = Math::HALF_PI;
    // A quarter turn about x takes y to z, so column 1 of RotationX is (0, 0, 1). About -z the
    // turn runs the other way, which flips the signs of the first two columns of the z case.
    const Case cases[] = {
        {"x", Matrix3::RotationX(quarter), {1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
        {"y", Matrix3::RotationY(quarter), {0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
        {"z", Matrix3::RotationZ(quarter), {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}},
        {"axis x", Matrix3::FromAxisAngle({1, 0, 0}, quarter), {1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
        {"axis y", Matrix3::FromAxisAngle({0, 1, 0}, quarter), {0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
        {"axis z", Matrix3::FromAxisAngle({0, 0, 1}, quarter), {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}},
        {"axis -z", Matrix3::FromAxisAngle({0, 0, -1}, quarter), {0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
        // A third of a turn about the diagonal permutes the axes: x -> y -> z -> x.
        {"diagonal", Matrix3::FromAxisAngle(Vector3(1, 1, 1).Normalized(), 2.0f * Math::PI / 3.0f), {0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
    };
    for (const auto& c : cases) {
        ExpectNear(c.rotation.GetColumn(0), c.column0, c.name);
        ExpectNear(c.rotation.GetColumn(1), c.column1, c.name);
        ExpectNear(c.rotation.GetColumn(2), c.column2, c.name);
        // The product with (1, 2, 3) must equal the same weighted sum of the columns, which ties
        // multiplication to the column layout.
        ExpectNear(c.rotation * Vector3(1, 2, 3), c.column0 * 1 + c.column1 * 2 + c.column2 * 3, c.name);
        EXPECT_NEAR(c.rotation.Determinant(), 1.0f, kTolerance) << c.name;
    }
}

TEST(Matrix3Test, AxisAngleAgreesWithTheAxisRotationsAndComposes)
{
    for (float angle : {-2.5f, -0.3f, 0.0f, 0.7f, 1.9f, 3.1f}) {
        ExpectNear(Matrix3::FromAxisAngle({1, 0, 0}, angle), Matrix3::RotationX(angle));
        ExpectNear(Matrix3::FromAxisAngle({0, 1, 0}, angle), Matrix3::RotationY(angle));
        ExpectNear(Matrix3::FromAxisAngle({0, 0, 1}, angle), Matrix3::RotationZ(angle));
    }
    // Two rotations about one axis add their angles.
    Vector3 axis = Vector3(0.3f, -0.5f, 0.8f).Normalized();
    // The tolerance is 2e-6 because the product adds the rounding of two matrices; the angles add
    // as 0.4 + 0.9 = 1.3.
    ExpectNear(Matrix3::FromAxisAngle(axis, 0.4f) * Matrix3::FromAxisAngle(axis, 0.9f), Matrix3::FromAxisAngle(axis, 1.3f), 2e-6f);
    // The axis itself is left in place.
    ExpectNear(Matrix3::FromAxisAngle(axis, 1.1f) * axis, axis, "axis");
}

TEST(Matrix3Test, TransposeOfARotationIsItsInverse)
{
    Matrix3 r = Matrix3::RotationX(0.4f) * Matrix3::RotationY(-1.2f) * Matrix3::RotationZ(2.0f);
    ExpectNear(r.Transpose() * r, Matrix3::Identity());
    ExpectNear(r.Inverse(), r.Transpose());
    Matrix3 m(1, 2, 3, 4, 5, 6, 7, 8, 10);
    // Exact equality means the combined forms must round exactly like an explicit transpose
    // followed by the product.
    EXPECT_EQ(r.TransposeTimes(m), r.Transpose() * m);
    EXPECT_EQ(m.TimesTranspose(r), m * r.Transpose());
}

TEST(Matrix3Test, InverseAndDeterminant)
{
    Matrix3 diagonal = Matrix3::Diagonal(2, 4, 8);
    // Powers of two make the determinant and the inverse exact: 2 * 4 * 8 = 64, and the
    // reciprocals are 0.5, 0.25 and 0.125.
    EXPECT_EQ(diagonal.Determinant(), 64.0f);
    EXPECT_EQ(diagonal.Inverse(), Matrix3::Diagonal(0.5f, 0.25f, 0.125f));

    // Hand-worked: det = 1 (5 * 10 - 6 * 8) - 2 (4 * 10 - 6 * 7) + 3 (4 * 8 - 5 * 7) = -3.
    Matrix3 m(1, 2, 3, 4, 5, 6, 7, 8, 10);
    EXPECT_FLOAT_EQ(m.Determinant(), -3.0f);
    // This is the adjugate divided by -3; for example the first entry is (5 * 10 - 6 * 8) / -3 =
    // -2/3.
    Matrix3 expected(-2.0f / 3, -4.0f / 3, 1, -2.0f / 3, 11.0f / 3, -2, 1, -2, 1);
    ExpectNear(m.Inverse(), expected, 2e-6f);
    ExpectNear(m * m.Inverse(), Matrix3::Identity(), 2e-6f);
}

TEST(Matrix3Test, ASingularMatrixHasTheZeroMatrixAsInverse)
{
    // Singularity is judged on the size of the determinant, not on exact zero: 1e-9 counts as
    // singular while 8e-6 below does not, so the threshold lies between them.
    const Matrix3 singular[] = {
        Matrix3(1, 2, 3, 4, 5, 6, 7, 8, 9),           // rows dependent: det 0
        Matrix3::Zero(),
        Matrix3::Diagonal(1e-3f, 1e-3f, 1e-3f),       // det 1e-9, below the tolerance
        Matrix3(1, 0, 0, 0, 1, 0, 0, 0, 0),
    };
    for (const auto& m : singular)
        EXPECT_EQ(m.Inverse(), Matrix3::Zero());
    EXPECT_NE(Matrix3::Diagonal(0.02f, 0.02f, 0.02f).Inverse(), Matrix3::Zero()); // det 8e-6
}

TEST(Matrix3Test, CrossProductMatrixAppliesTheCrossProduct)
{
    Vector3 r(1.5f, -2, 0.25f), v(0.3f, 4, -7);
    EXPECT_EQ(Matrix3::CrossProductMatrix(r) * v, r.Cross(v));
}

TEST(Matrix3Test, OrthonormalizeKeepsColumnZeroAndMakesTheColumnsOrthonormal)
{
    Matrix3 drifted = Matrix3::RotationY(0.8f) * Matrix3::RotationX(0.3f);
    // Perturbs three entries so that the columns are neither of unit length nor orthogonal.
    drifted(0, 1) += 0.05f;
    drifted(2, 2) *= 1.07f;
    drifted(1, 0) -= 0.02f;
    Vector3 column0 = drifted.GetColumn(0).Normalized();
    Matrix3 fixed = drifted;
    fixed.Orthonormalize();
    ExpectNear(fixed.GetColumn(0), column0, "column 0");
    ExpectNear(fixed.TransposeTimes(fixed), Matrix3::Identity());
    // A determinant of 1 shows that the rebuilt frame is right-handed rather than mirrored.
    EXPECT_NEAR(fixed.Determinant(), 1.0f, kTolerance);
    // Column 1 stays in the plane of the old columns 0 and 1.
    Vector3 normal = drifted.GetColumn(0).Cross(drifted.GetColumn(1));
    EXPECT_NEAR(fixed.GetColumn(1).Dot(normal), 0.0f, kTolerance);
}

TEST(Matrix2Test, RotationInverseAndSingularity)
{
    Matrix2 quarter = Matrix2::Rotation(Math::HALF_PI);
    EXPECT_NEAR(quarter.GetColumn(0).x, 0.0f, kTolerance);
    EXPECT_NEAR(quarter.GetColumn(0).y, 1.0f, kTolerance);
    EXPECT_NEAR(quarter.GetColumn(1).x, -1.0f, kTolerance);
    EXPECT_NEAR(quarter.GetColumn(1).y, 0.0f, kTolerance);

    Matrix2 m = Matrix2::FromColumns({1, 3}, {2, 4}); // rows (1 2) (3 4), det -2
    EXPECT_EQ(m.Determinant(), -2.0f);
    // The inverse is (1 / -2) times (4 -2; -3 1) = (-2 1; 1.5 -0.5); every value is exact in
    // float, so equality is exact.
    EXPECT_EQ(m.Inverse(), Matrix2(-2, 1, 1.5f, -0.5f));
    EXPECT_EQ(m * m.Inverse(), Matrix2::Identity());
    EXPECT_EQ(m.Transpose(), Matrix2(1, 3, 2, 4));

    // Edge vectors of a triangle standing vertically, seen from above: parallel, det 0.
    EXPECT_EQ(Matrix2::FromColumns({1, 2}, {2, 4}).Inverse(), Matrix2::Zero());
    // A determinant of 1e-7 also counts as singular, even though both diagonal entries are
    // nonzero.
    EXPECT_EQ(Matrix2(1e-4f, 0, 0, 1e-3f).Inverse(), Matrix2::Zero()); // det 1e-7
    EXPECT_EQ(Matrix2::Zero().Inverse(), Matrix2::Zero());
}

} // namespace
