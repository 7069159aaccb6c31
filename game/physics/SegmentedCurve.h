#pragma once

#include "platform/foundation/curve/BSplineCurve3.h"
#include "platform/foundation/math/Matrix3.h"
#include "platform/foundation/object/Object.h"
#include "runtime/TArray.h"

#include <memory>

// One entry of a segmented curve's table: a point of the B-spline and its parameter there.
template <class Real>
struct TCurveSample {
    TVector3<Real> position;
    Real time = 0; // the B-spline parameter, in [0, 1], strictly increasing along the table
};

// A track curve: a B-spline sampled into points a fixed straight-line distance ("spacing")
// apart, so that arc length along the track can be measured and inverted cheaply and
// deterministically. Sample i lies at arc length i * spacing; the last, shorter piece runs from
// the last sample to the B-spline's end point.
//
// Two variants with one layout and stream form: SegmentedCurve (float), which every caller
// queries, and SegmentedCurved (double), which scene files may hold and which is only built and
// streamed. Stream form after the Object part: the spacing (one Real), then the B-spline in the
// foundation's stream form of TBSplineCurve3. The table is not stored; loading rebuilds it.
//
// Every query answers 0 (or the zero vector) on an empty table, and takes a non-finite argument
// as 0.
template <class Real>
class TSegmentedCurve : public Du3::Object {
public:
    using Point = TVector3<Real>;
    using Spline = TBSplineCurve3<Real>;
    using Sample = TCurveSample<Real>;

    static const Du3::Rtti TYPE; // "SegmentedCurve" (float) or "SegmentedCurved" (double)

    // An empty table (capacity 256), no B-spline, length 0.
    TSegmentedCurve();
    ~TSegmentedCurve() override;

    const Du3::Rtti& GetType() const override { return TYPE; }

    // Replaces the owned B-spline with a copy of curve and samples it every spacing units of
    // straight-line distance. Refused (false, logged, empty table and length 0) for a spacing
    // that is not a positive number and for a curve without control points or with a control
    // point that is not finite.
    bool SetCurve(const Spline& curve, Real spacing);

    // The owned copy of the B-spline, or null before SetCurve succeeded.
    const Spline* GetCurve() const { return mpCurve.get(); }
    int GetSampleQuantity() const { return mSamples.GetQuantity(); }
    // Sample i, clamped into the table (a zero sample when the table is empty).
    const Sample& GetSample(int i) const { return mSamples[i]; }
    Real GetLength() const { return mLength; }
    Real GetSpacing() const { return mSpacing; }
    const Point& GetEndPoint() const { return mEndPoint; }
    const Point& GetStartDerivative() const { return mStartDerivative; }
    const Point& GetEndDerivative() const { return mEndDerivative; }

    // The point at arc length on the sampled polyline: the first sample below 0, the end point
    // from the length on.
    Point GetPosition(Real length) const;
    // The B-spline parameter at arc length. An open curve extends linearly beyond its ends (a
    // negative length is returned as it is, one beyond the end as 1 + the excess); a closed one
    // wraps, a negative length giving a negative parameter.
    Real GetTime(Real length) const;
    // The arc length at a B-spline parameter: 0 below 0 and the length above 1 on an open curve;
    // whole turns of a closed curve count whole lengths, with the sign of the parameter.
    Real GetLengthAtTime(Real time) const;
    Point GetPositionAtTime(Real time) const { return GetPosition(GetLengthAtTime(time)); }
    // The unit direction of the curve at a parameter. False, with direction untouched, when the
    // table has fewer than 2 samples.
    bool GetTangent(Real time, Point& direction) const;
    // The arc length of the point's projection onto the polyline near its closest sample;
    // negative before the start and above the length past the end of an open curve (a closed
    // curve wraps negative results). flat: distances in the x-z plane only.
    Real GetClosestLength(const Point& point, bool flat) const;
    // The parameter of the closest point, extended beyond the ends as GetTime does.
    Real GetClosestTime(const Point& point) const;

    bool Load(Du3::Stream& stream, Du3::StreamLink* link) override;
    bool Save(Du3::Stream& stream) const override;
    std::unique_ptr<Du3::StringTree> SaveStrings() const override;
    int GetMemoryUsed() const override;
    int GetDiskUsed() const override;

    // The class's stream registration (Du3::Main initializer adding the factory), requested once.
    static bool RegisterStream();
    static void InitializeFactory();

private:
    void Clear();
    // Not open, or a loop: the closest-length query wraps its negative results then.
    bool IsLoopOrPeriodic() const;
    // The table index of x = length / spacing, clamped into 0..count (no float-to-int overflow).
    int IndexOf(Real x) const;
    Real Distance2(const Point& a, const Point& b, bool flat) const;
    const Point& PositionAt(int index) const; // index == count is the end point

    TArray<Sample> mSamples;
    Point mEndPoint;
    Real mLength = 0;
    Real mSpacing = 1;
    std::unique_ptr<Spline> mpCurve;
    Point mStartDerivative;
    Point mEndDerivative;

    static bool msStreamRegistered;
};

template <>
const Du3::Rtti TSegmentedCurve<float>::TYPE;
template <>
const Du3::Rtti TSegmentedCurve<double>::TYPE;

using SegmentedCurve = TSegmentedCurve<float>;
using SegmentedCurved = TSegmentedCurve<double>;
using CurveSample = TCurveSample<float>;

// A rotation whose columns are side (y x direction), up and forward (the direction), all unit:
// a body rotated by it looks along direction with y up. The identity for a zero, vertical or
// non-finite direction, which has no side.
Matrix3 MakeFrameFromDirection(const Vector3& direction);
