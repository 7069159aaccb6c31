/*
 * Builds and evaluates a 3D B-spline over t in [0, 1]. Create copies the control points and lays
 * out the knot vector. Basis finds the knot span holding t and runs the Cox-de Boor recurrence
 * there, and GetPosition and GetFirstDerivative weight that span's degree + 1 points by the
 * results. Loops get their extra points without storing them: mReplicated raises the evaluation
 * count and EvaluationPoint wraps indices modulo the stored count. Load rebuilds the curve through
 * Create, so knots are never written.
 */
#include "platform/foundation/curve/BSplineCurve3.h"

#include "platform/foundation/object/Stream.h"

#include <cmath>

template <class Real>
bool TBSplineCurve3<Real>::Create(const Point* points, int count, int degree, bool loop, bool open)
{
    // At least degree + 1 points leave one or more knot spans, and MAX_DEGREE bounds the stack
    // arrays in Basis and the evaluators. A refusal returns before any member changes.
    if (!points || count < 2 || degree < 1 || degree > count - 1 || degree > MAX_DEGREE)
        return false;
    mControlPoints.assign(points, points + count);
    mDegree = degree;
    mLoop = loop;
    mOpen = open;
    // An open loop adds the first point once more, a periodic loop adds its first degree points,
    // and a non-loop adds nothing. For example, 4 points, degree 3 and a periodic loop give 3, so
    // EvaluationCount is 7.
    mReplicated = loop ? (open ? 1 : degree) : 0;

    int n = EvaluationCount();
    int knotCount = n + degree + 1;
    mKnots.assign(static_cast<size_t>(knotCount), Real(0));
    Real segments = static_cast<Real>(n - degree);
    // Knots d through n map onto [0, 1]. For example, 3 points of degree 2 give 0, 0, 0, 1, 1, 1
    // when open, and -2, -1, 0, 1, 2, 3 when not.
    for (int i = 0; i < knotCount; ++i) {
        if (open && i <= degree)
            mKnots[static_cast<size_t>(i)] = Real(0);
        else if (open && i >= n)
            mKnots[static_cast<size_t>(i)] = Real(1);
        else
            mKnots[static_cast<size_t>(i)] = static_cast<Real>(i - degree) / segments;
    }
    return true;
}

template <class Real>
typename TBSplineCurve3<Real>::Point TBSplineCurve3<Real>::GetControlPoint(int i) const
{
    if (mControlPoints.empty())
        return Point();
    if (i < 0)
        i = 0;
    if (i >= GetControlPointCount())
        i = GetControlPointCount() - 1;
    return mControlPoints[static_cast<size_t>(i)];
}

template <class Real>
int TBSplineCurve3<Real>::Basis(Real t, Real* basis, Real* lower) const
{
    int d = mDegree;
    int n = EvaluationCount();
    if (!(t > Real(0)))
        t = Real(0); // also a NaN
    if (t > Real(1))
        t = Real(1);
    // The span k with knot k <= t < knot k + 1, within [d, n - 1]; t = 1 belongs to the last.
    int k = d + static_cast<int>(std::floor(t * static_cast<Real>(n - d)));
    // With these uniform interior knots, floor(t * (n - d)) is the span's offset from d, and t = 1
    // gives n, which is clamped to the last span. The two loops only correct rounding near a knot.
    if (k > n - 1)
        k = n - 1;
    while (k > d && t < mKnots[static_cast<size_t>(k)])
        --k;
    while (k < n - 1 && t >= mKnots[static_cast<size_t>(k) + 1])
        ++k;

    // Cox-de Boor, degree by degree: basis[r] is N(k - j + r, j) after step j.
    Real left[MAX_DEGREE + 1];
    Real right[MAX_DEGREE + 1];
    basis[0] = Real(1);
    for (int j = 1; j <= d; ++j) {
        // Before the last step overwrites basis, lower keeps the degree d - 1 values N(k - d + 1 +
        // r, d - 1) that GetFirstDerivative needs.
        if (j == d) {
            for (int r = 0; r < d; ++r)
                lower[r] = basis[r];
        }
        left[j] = t - mKnots[static_cast<size_t>(k + 1 - j)];
        right[j] = mKnots[static_cast<size_t>(k + j)] - t;
        Real saved = Real(0);
        for (int r = 0; r < j; ++r) {
            Real denominator = right[r + 1] + left[j - r];
            // The repeated knots of a clamped vector give zero-width supports, which contribute
            // nothing instead of dividing by zero.
            Real term = denominator != Real(0) ? basis[r] / denominator : Real(0);
            basis[r] = saved + right[r + 1] * term;
            saved = left[j - r] * term;
        }
        basis[j] = saved;
    }
    return k;
}

template <class Real>
typename TBSplineCurve3<Real>::Point TBSplineCurve3<Real>::GetPosition(Real t) const
{
    if (mControlPoints.empty())
        return Point();
    Real basis[MAX_DEGREE + 1];
    Real lower[MAX_DEGREE + 1];
    int k = Basis(t, basis, lower);
    Point p;
    // For example, open, 3 points, degree 2 and t = 0.5 give k = 2 and basis 0.25, 0.5, 0.25, so p
    // = 0.25 P0 + 0.5 P1 + 0.25 P2.
    for (int r = 0; r <= mDegree; ++r)
        p += EvaluationPoint(k - mDegree + r) * basis[r];
    return p;
}

template <class Real>
typename TBSplineCurve3<Real>::Point TBSplineCurve3<Real>::GetFirstDerivative(Real t) const
{
    if (mControlPoints.empty())
        return Point();
    Real basis[MAX_DEGREE + 1];
    Real lower[MAX_DEGREE + 1]; // lower[r] = N(k - d + 1 + r, d - 1)
    int k = Basis(t, basis, lower);
    int d = mDegree;
    // N'(i, d) = d (N(i, d - 1) / (u[i + d] - u[i]) - N(i + 1, d - 1) / (u[i + d + 1] - u[i + 1])).
    auto lowerAt = [&](int i) { // N(i, d - 1), zero outside the span's d functions
        // lower covers i from k - d + 1 to k, so the two outer terms, i = k - d and i + 1 = k + 1,
        // read zero.
        int r = i - (k - d + 1);
        return (r >= 0 && r < d) ? lower[r] : Real(0);
    };
    auto quotient = [](Real value, Real width) { return width != Real(0) ? value / width : Real(0); };
    Point derivative;
    // In GetPosition's example at t = 0.5, lower is 0.5, 0.5 and the nonzero quotients are 0.5.
    // The terms give -P0, 0 and P2, so the derivative is P2 - P0.
    for (int r = 0; r <= d; ++r) {
        int i = k - d + r;
        Real a = quotient(lowerAt(i), mKnots[static_cast<size_t>(i + d)] - mKnots[static_cast<size_t>(i)]);
        Real b = quotient(lowerAt(i + 1), mKnots[static_cast<size_t>(i + d + 1)] - mKnots[static_cast<size_t>(i + 1)]);
        derivative += EvaluationPoint(i) * (static_cast<Real>(d) * (a - b));
    }
    return derivative;
}

template <class Real>
bool TBSplineCurve3<Real>::Save(Du3::Stream& stream) const
{
    stream.Write(static_cast<int32_t>(mDegree));
    stream.Write(mLoop);
    stream.Write(mOpen);
    stream.Write(static_cast<int32_t>(mControlPoints.size()));
    for (const Point& point : mControlPoints)
        stream.Write(point);
    return stream.IsOK();
}

template <class Real>
bool TBSplineCurve3<Real>::Load(Du3::Stream& stream)
{
    int32_t degree = 0;
    bool loop = false;
    bool open = false;
    int32_t count = 0;
    stream.Read(degree);
    stream.Read(loop);
    stream.Read(open);
    if (!stream.ReadCount(count, 3 * sizeof(Real)))
        return false;
    std::vector<Point> points(static_cast<size_t>(count));
    for (Point& point : points)
        stream.Read(point);
    if (!stream.IsOK())
        return false;
    if (count == 0 && degree == 0) {
        *this = TBSplineCurve3();
        return true;
    }
    // Create doesn't check finiteness, so non-finite points are refused here, before anything
    // changes.
    for (const Point& point : points) {
        if (!std::isfinite(point.x) || !std::isfinite(point.y) || !std::isfinite(point.z))
            return stream.Fail("curve control point is not finite");
    }
    if (!Create(points.data(), count, degree, loop, open))
        return stream.Fail("malformed curve");
    return true;
}

template <class Real>
int TBSplineCurve3<Real>::GetDiskUsed() const
{
    // For example, 4 float points take 10 + 48 = 58 bytes.
    return 4 + 1 + 1 + 4 + static_cast<int>(mControlPoints.size() * 3 * sizeof(Real));
}

// Explicit instantiation makes these out-of-line definitions exist for float and double.
template class TBSplineCurve3<float>;
template class TBSplineCurve3<double>;
