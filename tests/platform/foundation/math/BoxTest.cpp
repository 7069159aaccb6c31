/*
 * Checks the containment tests of the oriented box and the sphere, and the fit that builds an
 * oriented box around a set of points. The helpers build the eight corners of a known box, measure
 * the handedness of a fitted frame and find the dominant component of an axis. The fit tests pass
 * corner sets or degenerate point sets to FitOrientedBox and compare the extents, the axes (up to
 * sign), the center, the determinant and the sign rule for the first two axes.
 */
#include "platform/foundation/math/Matrix3.h"
#include "platform/foundation/math/OrientedBoxFit.h"
#include "platform/foundation/math/Sphere.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<Vector3> BoxCorners(const Vector3& center, const Matrix3& axes, const Vector3& extents)
{
    std::vector<Vector3> corners;
    for (int i = 0; i < 8; ++i) {
        // Bits 0, 1 and 2 of the index choose the sign along each axis, so i = 5 (binary 101)
        // gives (+x, -y, +z) and the eight indices cover every corner once.
        Vector3 local((i & 1) ? extents.x : -extents.x, (i & 2) ? extents.y : -extents.y, (i & 4) ? extents.z : -extents.z);
        // The local corner is rotated by the axes matrix first and then moved to the center.
        corners.push_back(center + axes * local);
    }
    return corners;
}

// The columns are the fitted axes, so 1 means an orthonormal right-handed frame and -1 a mirrored
// one.
float Determinant(const Box3& box) { return Matrix3::FromColumns(box.axis[0], box.axis[1], box.axis[2]).Determinant(); }

int LargestComponent(const Vector3& v)
{
    // Magnitudes are compared, and the strict comparison keeps the earlier index on ties, so (0.6,
    // -0.8, 0) gives 1.
    int largest = 0;
    for (int k = 1; k < 3; ++k) {
        if (Math::FAbs(v[k]) > Math::FAbs(v[largest]))
            largest = k;
    }
    return largest;
}

TEST(Box3Test, ContainsPointsInsideAndOnItsFaces)
{
    Matrix3 r = Matrix3::RotationY(0.5f);
    // Center (1, 2, 3), axes taken from the columns of r, and half-extents 1, 2 and 3 along them.
    Box3 box({1, 2, 3}, r.GetColumn(0), r.GetColumn(1), r.GetColumn(2), 1, 2, 3);
    EXPECT_TRUE(box.Contains({1, 2, 3}));
    // A point exactly on a face, two units along axis 1, counts as inside.
    EXPECT_TRUE(box.Contains(Vector3(1, 2, 3) + r.GetColumn(1) * 2.0f));
    EXPECT_TRUE(box.Contains(Vector3(1, 2, 3) + r * Vector3(0.9f, -1.9f, 2.9f)));
    EXPECT_FALSE(box.Contains(Vector3(1, 2, 3) + r * Vector3(1.1f, 0, 0)));
    EXPECT_FALSE(box.Contains(Vector3(1, 2, 3) + r * Vector3(0, 0, -3.1f)));
    // The corner (2, 2, 6) of the unrotated box lies outside the rotated one.
    EXPECT_FALSE(box.Contains({2, 2, 6}));

    Sphere sphere({0, 1, 0}, 2);
    // (0, 3, 0) lies exactly on the surface, while (1.5, 2.5, 0) is sqrt(4.5), about 2.12, from
    // the center and so beyond the radius 2.
    EXPECT_TRUE(sphere.Contains({0, 3, 0}));
    EXPECT_FALSE(sphere.Contains({1.5f, 2.5f, 0}));
}

TEST(OrientedBoxFitTest, RecoversARotatedBoxFromItsCorners)
{
    Matrix3 axes = Matrix3::RotationZ(0.6f) * Matrix3::RotationX(-0.4f);
    Vector3 center(5, -1, 2);
    // Extents given out of order: the fit sorts the axes by increasing spread.
    std::vector<Vector3> points = BoxCorners(center, axes, {3, 1, 2});
    Box3 box = FitOrientedBox(points.data(), static_cast<int>(points.size()));

    EXPECT_NEAR(box.extent[0], 1, 1e-5f);
    EXPECT_NEAR(box.extent[1], 2, 1e-5f);
    EXPECT_NEAR(box.extent[2], 3, 1e-5f);
    // Sorted by increasing half-extent, the values 1, 2 and 3 come from columns 1, 2 and 0 of the
    // generating frame; the absolute dot product accepts either sign of each fitted axis.
    const Vector3 expectedAxis[3] = {axes.GetColumn(1), axes.GetColumn(2), axes.GetColumn(0)};
    for (int a = 0; a < 3; ++a)
        EXPECT_NEAR(Math::FAbs(box.axis[a].Dot(expectedAxis[a])), 1.0f, 1e-5f) << "axis " << a;
    EXPECT_NEAR(box.center.x, center.x, 1e-5f);
    EXPECT_NEAR(box.center.y, center.y, 1e-5f);
    EXPECT_NEAR(box.center.z, center.z, 1e-5f);
    EXPECT_NEAR(Determinant(box), 1.0f, 1e-5f);
    // Only the first two axes follow the sign rule, because the third is fixed by
    // right-handedness.
    for (int a = 0; a < 2; ++a)
        EXPECT_GT(box.axis[a][LargestComponent(box.axis[a])], 0.0f) << "axis " << a;
    // The half-extents are padded by 1e-5 so that corners lying on the faces still count as inside
    // after rounding.
    for (const auto& p : points)
        EXPECT_TRUE(Box3(box.center, box.axis[0], box.axis[1], box.axis[2], box.extent[0] + 1e-5f,
                         box.extent[1] + 1e-5f, box.extent[2] + 1e-5f).Contains(p));
}

TEST(OrientedBoxFitTest, TheThirdAxisMakesTheFrameRightHanded)
{
    // Spread along y, then x, then z: axes y and x (largest components positive); z must then
    // point down its negative side for the frame to be right-handed.
    std::vector<Vector3> points = BoxCorners({0, 0, 0}, Matrix3::Identity(), {2, 1, 3});
    Box3 box = FitOrientedBox(points.data(), static_cast<int>(points.size()));
    EXPECT_EQ(box.axis[0], Vector3(0, 1, 0));
    EXPECT_EQ(box.axis[1], Vector3(1, 0, 0));
    EXPECT_EQ(box.axis[2], Vector3(0, 0, -1));
    EXPECT_EQ(Determinant(box), 1.0f);
    EXPECT_FLOAT_EQ(box.extent[0], 1);
    EXPECT_FLOAT_EQ(box.extent[1], 2);
    EXPECT_FLOAT_EQ(box.extent[2], 3);
}

TEST(OrientedBoxFitTest, DegenerateInputs)
{
    // An empty set is passed with a null pointer and gives a zero center and zero extents.
    Box3 none = FitOrientedBox(nullptr, 0);
    EXPECT_EQ(none.center, Vector3(0, 0, 0));
    EXPECT_EQ(none.extent[0], 0.0f);

    Vector3 single(1, 2, 3);
    Box3 point = FitOrientedBox(&single, 1);
    EXPECT_EQ(point.center, single);
    EXPECT_EQ(point.extent[2], 0.0f);
    // Even a single point gets a right-handed frame.
    EXPECT_NEAR(Determinant(point), 1.0f, 1e-6f);

    // Points on a line: two zero extents, the line as the last axis.
    std::vector<Vector3> line = {{0, 0, 0}, {1, 1, 0}, {2, 2, 0}, {4, 4, 0}};
    Box3 box = FitOrientedBox(line.data(), static_cast<int>(line.size()));
    EXPECT_NEAR(box.extent[0], 0, 1e-6f);
    EXPECT_NEAR(box.extent[1], 0, 1e-6f);
    // The projections on (1, 1, 0)/sqrt(2) are 0, sqrt(2), 2 sqrt(2) and 4 sqrt(2), so half the
    // range is 2 sqrt(2) and the center (2, 2) is the middle of the range, not the mean (1.75,
    // 1.75).
    EXPECT_NEAR(box.extent[2], 2 * Math::Sqrt(2), 1e-5f);
    EXPECT_NEAR(box.center.x, 2, 1e-5f);
    EXPECT_NEAR(box.center.y, 2, 1e-5f);
    EXPECT_NEAR(Math::FAbs(box.axis[2].Dot(Vector3(1, 1, 0).Normalized())), 1.0f, 1e-6f);
}

} // namespace
