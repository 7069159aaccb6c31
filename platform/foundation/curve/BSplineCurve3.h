#pragma once

#include "platform/foundation/math/Vector3.h"

#include <vector>

namespace Du3 {
class Stream;
}

// A B-spline curve in 3D over the parameter range [0, 1], with uniform knots.
//
// Open: the knot vector is clamped (the end knots repeated degree + 1 times), so the curve starts
// at the first control point and ends at the last. Not open: the knots are uniform throughout
// (a periodic spline), and the curve runs near, not through, the end points.
// Loop: the control points are treated as closed; an open loop repeats the first point at the
// end (the curve returns to its start), a periodic loop repeats the first `degree` points (the
// curve closes smoothly, position and derivatives at 1 equal those at 0).
template <class Real>
class TBSplineCurve3 {
public:
    using Point = TVector3<Real>;
    // The highest degree Create accepts.
    static constexpr int MAX_DEGREE = 32;

    // A curve without control points: every query answers the zero vector.
    TBSplineCurve3() = default;

    // Takes a copy of count control points. False, with the curve unchanged, unless points is
    // given, count >= 2 and 1 <= degree <= min(count - 1, MAX_DEGREE).
    bool Create(const Point* points, int count, int degree, bool loop, bool open);

    int GetControlPointCount() const { return static_cast<int>(mControlPoints.size()); }
    // Control point i, clamped into the valid range; the zero vector when there is none.
    Point GetControlPoint(int i) const;
    int GetDegree() const { return mDegree; }
    bool IsLoop() const { return mLoop; }
    bool IsOpen() const { return mOpen; }

    // The stream form, a value inside an object's fields: degree (4 bytes), loop and open (a byte
    // each), the control point count (4) and the points (3 Reals each). A curve without points is
    // written with count and degree 0. Load refuses (failing the stream) what Create refuses,
    // leaving the curve unchanged.
    bool Save(Du3::Stream& stream) const;
    bool Load(Du3::Stream& stream);
    int GetDiskUsed() const;

    // Position and first derivative (d position / dt) at t, clamped into [0, 1].
    Point GetPosition(Real t) const;
    Point GetFirstDerivative(Real t) const;

private:
    int EvaluationCount() const { return static_cast<int>(mControlPoints.size()) + mReplicated; }
    // The knot span holding t and the basis functions of degree d (and d - 1) there.
    int Basis(Real t, Real* basis, Real* lower) const;
    const Point& EvaluationPoint(int i) const { return mControlPoints[static_cast<size_t>(i) % mControlPoints.size()]; }

    std::vector<Point> mControlPoints;
    std::vector<Real> mKnots;
    int mDegree = 0;
    int mReplicated = 0;
    bool mLoop = false;
    bool mOpen = false;
};

using BSplineCurve3 = TBSplineCurve3<float>;
using BSplineCurve3d = TBSplineCurve3<double>;
