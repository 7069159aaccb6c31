/*
 * Checks BSplineCurve3 evaluation against shapes with known closed forms: an open linear spline
 * that passes through its points, an open cubic on four points that matches the cubic Bézier
 * curve, and a periodic cubic loop that closes with a matching tangent. It also compares
 * derivatives with central differences for every combination of open, loop and degree. Finally, it
 * checks that Create refuses bad input and keeps the curve it already had. Parameters run over [0,
 * 1].
 */
#include "platform/foundation/curve/BSplineCurve3.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

void ExpectNear(const Vector3& actual, const Vector3& expected, float tolerance, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

const std::vector<Vector3> kPoints = {{0, 0, 0}, {1, 2, 0}, {3, 2, 1}, {4, 0, 2}};

TEST(BSplineCurve3Test, OpenLinearSplineIsThePolylineAtUniformParameters)
{
    BSplineCurve3 curve;
    ASSERT_TRUE(curve.Create(kPoints.data(), 4, 1, false, true));
    ExpectNear(curve.GetPosition(0), kPoints[0], 1e-6f, "start");
    // With 4 points and degree 1 there are three equal spans, so knot i sits at t = i / 3.
    ExpectNear(curve.GetPosition(1.0f / 3), kPoints[1], 1e-6f, "knot 1");
    ExpectNear(curve.GetPosition(2.0f / 3), kPoints[2], 1e-6f, "knot 2");
    ExpectNear(curve.GetPosition(1), kPoints[3], 1e-6f, "end");
    ExpectNear(curve.GetPosition(0.5f), (kPoints[1] + kPoints[2]) * 0.5f, 1e-6f, "middle");
    // Each span covers a third of the parameter range, so the derivative is three times the
    // segment's difference: on the first span, (1, 2, 0) * 3 = (3, 6, 0).
    ExpectNear(curve.GetFirstDerivative(0.1f), (kPoints[1] - kPoints[0]) * 3.0f, 1e-5f, "derivative");
    ExpectNear(curve.GetFirstDerivative(0.9f), (kPoints[3] - kPoints[2]) * 3.0f, 1e-5f, "derivative");
    // Outside [0, 1] the parameter is clamped.
    EXPECT_EQ(curve.GetPosition(-0.5f), curve.GetPosition(0));
    EXPECT_EQ(curve.GetPosition(1.5f), curve.GetPosition(1));
}

TEST(BSplineCurve3Test, OpenCubicWithFourPointsIsTheBezierCurve)
{
    BSplineCurve3 curve;
    ASSERT_TRUE(curve.Create(kPoints.data(), 4, 3, false, true));
    ExpectNear(curve.GetPosition(0), kPoints[0], 1e-6f, "start");
    ExpectNear(curve.GetPosition(1), kPoints[3], 1e-6f, "end");
    // At t = 0.5 the cubic Bernstein weights are 1/8, 3/8, 3/8 and 1/8.
    ExpectNear(curve.GetPosition(0.5f), (kPoints[0] + kPoints[1] * 3.0f + kPoints[2] * 3.0f + kPoints[3]) * 0.125f, 1e-6f, "middle");
    // The end tangents of a cubic Bézier curve are three times its first and last legs.
    ExpectNear(curve.GetFirstDerivative(0), (kPoints[1] - kPoints[0]) * 3.0f, 1e-5f, "start tangent");
    ExpectNear(curve.GetFirstDerivative(1), (kPoints[3] - kPoints[2]) * 3.0f, 1e-5f, "end tangent");
}

TEST(BSplineCurve3Test, PeriodicLoopClosesSmoothly)
{
    const std::vector<Vector3> square = {{1, 0, 0}, {0, 0, 1}, {-1, 0, 0}, {0, 0, -1}};
    BSplineCurve3 curve;
    ASSERT_TRUE(curve.Create(square.data(), 4, 3, true, false));
    EXPECT_TRUE(curve.IsLoop());
    EXPECT_FALSE(curve.IsOpen());
    // A uniform cubic passes the knot between points i and i + 1 at (P(i) + 4 P(i + 1) + P(i + 2)) / 6.
    ExpectNear(curve.GetPosition(0), (square[0] + square[1] * 4.0f + square[2]) / 6.0f, 1e-6f, "start");
    ExpectNear(curve.GetPosition(1), curve.GetPosition(0), 1e-6f, "closed");
    ExpectNear(curve.GetFirstDerivative(1), curve.GetFirstDerivative(0), 1e-5f, "smooth");
    // Four points on a loop give four spans, so t = 0.25 is the next knot, one point further on.
    ExpectNear(curve.GetPosition(0.25f), (square[1] + square[2] * 4.0f + square[3]) / 6.0f, 1e-6f, "quarter");
}

TEST(BSplineCurve3Test, OpenLoopReturnsToItsFirstPoint)
{
    BSplineCurve3 curve;
    // Open with loop on: the curve starts on its first point and comes back to it at the end.
    ASSERT_TRUE(curve.Create(kPoints.data(), 4, 2, true, true));
    ExpectNear(curve.GetPosition(0), kPoints[0], 1e-6f, "start");
    ExpectNear(curve.GetPosition(1), kPoints[0], 1e-6f, "end");
}

TEST(BSplineCurve3Test, DerivativeMatchesDifferencesOfPositions)
{
    std::vector<Vector3d> points;
    for (int i = 0; i < 9; ++i)
        points.push_back({i * 1.0, (i % 3) * 2.0 - 1.0, i * i * 0.1});
    for (bool open : {true, false}) {
        for (bool loop : {false, true}) {
            for (int degree : {1, 2, 3, 5}) {
                BSplineCurve3d curve;
                ASSERT_TRUE(curve.Create(points.data(), static_cast<int>(points.size()), degree, loop, open));
                // None of these lies on a knot, where a linear spline has a kink.
                for (double t : {0.05, 0.21, 0.47, 0.77, 0.93}) {
                    // A central difference with a step of 1e-6 in double precision agrees with the
                    // derivative to within 1e-4.
                    const double h = 1e-6;
                    Vector3d difference = (curve.GetPosition(t + h) - curve.GetPosition(t - h)) / (2 * h);
                    Vector3d derivative = curve.GetFirstDerivative(t);
                    EXPECT_NEAR(derivative.x, difference.x, 1e-4) << degree << open << loop << " t " << t;
                    EXPECT_NEAR(derivative.y, difference.y, 1e-4) << degree << open << loop << " t " << t;
                    EXPECT_NEAR(derivative.z, difference.z, 1e-4) << degree << open << loop << " t " << t;
                }
            }
        }
    }
}

TEST(BSplineCurve3Test, CreateRefusesBadShapesAndKeepsTheCurve)
{
    BSplineCurve3 curve;
    EXPECT_EQ(curve.GetPosition(0.5f), Vector3(0, 0, 0)); // no control points yet
    ASSERT_TRUE(curve.Create(kPoints.data(), 4, 1, false, true));
    // Degree 0, a degree equal to the count, a single point and a null array are each refused.
    EXPECT_FALSE(curve.Create(kPoints.data(), 4, 0, false, true));
    EXPECT_FALSE(curve.Create(kPoints.data(), 4, 4, false, true));
    EXPECT_FALSE(curve.Create(kPoints.data(), 1, 1, false, true));
    EXPECT_FALSE(curve.Create(nullptr, 4, 1, false, true));
    // The refusals leave the last curve that was created in place.
    EXPECT_EQ(curve.GetDegree(), 1);
    EXPECT_EQ(curve.GetControlPointCount(), 4);
    ExpectNear(curve.GetPosition(1), kPoints[3], 1e-6f, "kept");
    // Indices out of range are clamped to the first and last control point.
    EXPECT_EQ(curve.GetControlPoint(-1), kPoints[0]);
    EXPECT_EQ(curve.GetControlPoint(9), kPoints[3]);
}

TEST(BSplineCurve3Test, ACopyIsIndependent)
{
    BSplineCurve3 original;
    ASSERT_TRUE(original.Create(kPoints.data(), 4, 3, false, true));
    // The copy keeps its own points, so creating the original again afterwards does not change it.
    BSplineCurve3 copy = original;
    const std::vector<Vector3> other = {{0, 0, 0}, {0, 0, 5}};
    ASSERT_TRUE(original.Create(other.data(), 2, 1, false, true));
    EXPECT_EQ(copy.GetDegree(), 3);
    ExpectNear(copy.GetPosition(1), kPoints[3], 1e-6f, "copy");
    ExpectNear(original.GetPosition(1), other[1], 1e-6f, "original");
}

} // namespace
