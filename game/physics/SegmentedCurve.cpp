/*
 * Builds and queries the sampled track curve. SetCurve copies a B-spline and walks its parameter
 * from 0 to 1, placing each sample one straight-line spacing past the previous one: it widens a
 * bracket in fixed steps, then bisects it. The queries convert between arc length, position and
 * parameter by taking sample i to lie at length i times spacing and interpolating linearly within
 * a piece; the shorter last piece ends at the end point. Closed curves wrap by whole turns.
 * Streaming stores only the spacing and the B-spline, so Load rebuilds the table through SetCurve.
 * Both precisions are registered for streaming during static initialization.
 */
#include "game/physics/SegmentedCurve.h"

#include "game/physics/PhysicsLog.h"

#include "platform/foundation/object/Main.h"
#include "platform/foundation/object/Stream.h"
#include "platform/foundation/object/StringTree.h"
#include "runtime/Log.h"

#include <cmath>

template <>
const Du3::Rtti TSegmentedCurve<float>::TYPE("SegmentedCurve", &Du3::Object::TYPE);
template <>
const Du3::Rtti TSegmentedCurve<double>::TYPE("SegmentedCurved", &Du3::Object::TYPE);

template <class Real>
bool TSegmentedCurve<Real>::msStreamRegistered = false;

namespace {

constexpr int kSampleCapacity = 256;
constexpr int kSampleGrowBy = 1;
// The bisection's tolerance on the parameter offset of the next sample.
constexpr double kBisectionTolerance = 0.00001;

// Maps NaN and infinities to 0, which is how the queries take a non-finite argument as 0.
template <class Real>
Real Finite(Real value)
{
    return std::isfinite(value) ? value : Real(0);
}

template <class Real>
TVector3<Real> Finite(const TVector3<Real>& v)
{
    return {Finite(v.x), Finite(v.y), Finite(v.z)};
}

template <class Real>
TVector3<Real> Lerp(const TVector3<Real>& a, const TVector3<Real>& b, Real f)
{
    return a + (b - a) * f;
}

template <class Real>
TVector3<Real> Flat(const TVector3<Real>& v)
{
    return {v.x, Real(0), v.z};
}

} // namespace

template <class Real>
TSegmentedCurve<Real>::TSegmentedCurve() : mSamples(kSampleCapacity, kSampleGrowBy)
{
}

template <class Real>
TSegmentedCurve<Real>::~TSegmentedCurve() = default;

template <class Real>
void TSegmentedCurve<Real>::Clear()
{
    mSamples.RemoveAll();
    mEndPoint = Point();
    mLength = 0;
    mStartDerivative = Point();
    mEndDerivative = Point();
}

template <class Real>
bool TSegmentedCurve<Real>::SetCurve(const Spline& curve, Real spacing)
{
    // Clearing first means a refused call leaves an empty table and length 0.
    Clear();
    // Checked before the copy is taken, since the copy may be the one held now.
    bool finitePoints = true;
    for (int i = 0; i < curve.GetControlPointCount(); ++i) {
        Point p = curve.GetControlPoint(i);
        finitePoints = finitePoints && std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
    }
    // The copy and the spacing are stored before validation, so they are kept even when the call
    // returns false.
    mpCurve = std::make_unique<Spline>(curve);
    mSpacing = spacing;
    // Written negated so that a NaN spacing is refused as well.
    if (!(spacing > Real(0)) || !std::isfinite(spacing)) {
        LogError(PhysicsLog(), "curve %s: sample spacing must be positive", GetName().c_str());
        return false;
    }
    if (curve.GetControlPointCount() == 0 || !finitePoints) {
        LogError(PhysicsLog(), "curve %s: B-spline without valid control points", GetName().c_str());
        return false;
    }
    const Spline& spline = *mpCurve;
    mStartDerivative = spline.GetFirstDerivative(Real(0));
    mEndDerivative = spline.GetFirstDerivative(Real(1));

    // The bracket grows in parameter steps of a quarter over the control point count; for example,
    // 8 control points give a step of 0.03125.
    const Real step = Real(0.25) / static_cast<Real>(spline.GetControlPointCount());
    const Real spacing2 = spacing * spacing;
    const Real tolerance = static_cast<Real>(kBisectionTolerance);
    Real t = 0;
    Point p = spline.GetPosition(Real(0));
    mSamples.Append(Sample{p, Real(0)});
    for (;;) {
        Real a = 0;
        Real b = step;
        // Widens the bracket until the spline point at t + b is at least one spacing in a straight
        // line from the last sample p, or until the parameter reaches 1.
        while (t + b < Real(1) && (spline.GetPosition(t + b) - p).SquaredLength() < spacing2) {
            // With a very fine step, adding it may no longer change b: go on as if at the end.
            Real next = b + step;
            if (!(next > b)) {
                b = Real(1);
                break;
            }
            b = next;
        }
        // Also when the bracket ends exactly at 1: the end is then within one spacing, and
        // bisecting towards it would append a sample closer than the spacing.
        if (t + b >= Real(1)) {
            // Clamps the bracket to end exactly at parameter 1. If the end point is within one
            // spacing of p, no further sample is placed.
            b = Real(1) - t;
            if ((spline.GetPosition(Real(1)) - p).SquaredLength() < spacing2)
                break;
        }
        // Bisects [a, b], where a is within the spacing and b is past it, until the interval is
        // narrower than 1e-5. The midpoint m is then the parameter offset of the next sample.
        Real m = (a + b) / 2;
        if (!(b - a < tolerance)) {
            do {
                // A point exactly one spacing away moves a, not b.
                if ((spline.GetPosition(t + m) - p).SquaredLength() > spacing2)
                    b = m;
                else
                    a = m;
                m = (a + b) / 2;
            } while (!(b - a < tolerance));
        }
        // Near t = 1 a tiny offset can round away; a parameter that does not advance would
        // append the same sample forever.
        Real next = t + m;
        if (!(next > t))
            break;
        t = next;
        p = spline.GetPosition(t);
        mSamples.Append(Sample{p, t});
        // A sample placed at parameter 1 itself is the last one.
        if (!(t < Real(1)))
            break;
    }
    mEndPoint = spline.GetPosition(Real(1));
    // Every piece between samples counts as exactly one spacing, plus the straight distance from
    // the last sample to the end point. For example, 5 samples at spacing 2 with the end 1.2
    // beyond the last give 4 × 2 + 1.2 = 9.2.
    mLength = mSpacing * static_cast<Real>(mSamples.GetQuantity() - 1) + (mEndPoint - p).Length();
    return true;
}

template <class Real>
bool TSegmentedCurve<Real>::IsLoopOrPeriodic() const
{
    return mpCurve && (!mpCurve->IsOpen() || mpCurve->IsLoop());
}

template <class Real>
int TSegmentedCurve<Real>::IndexOf(Real x) const
{
    int count = mSamples.GetQuantity();
    // Returns 0 for x at or below 0 and count for x at or past count, so the int conversion never
    // sees an out-of-range value.
    if (!(x > Real(0)))
        return 0;
    if (!(x < static_cast<Real>(count)))
        return count;
    return static_cast<int>(x);
}

template <class Real>
const typename TSegmentedCurve<Real>::Point& TSegmentedCurve<Real>::PositionAt(int index) const
{
    // Index count, one past the table, stands for the end point.
    return index >= mSamples.GetQuantity() ? mEndPoint : mSamples[index].position;
}

template <class Real>
Real TSegmentedCurve<Real>::Distance2(const Point& a, const Point& b, bool flat) const
{
    Point d = a - b;
    return flat ? d.x * d.x + d.z * d.z : d.SquaredLength();
}

template <class Real>
typename TSegmentedCurve<Real>::Point TSegmentedCurve<Real>::GetPosition(Real length) const
{
    int count = mSamples.GetQuantity();
    if (count == 0)
        return Point();
    length = Finite(length);
    if (length < Real(0))
        return mSamples[0].position;
    if (length >= mLength)
        return mEndPoint;
    Real x = length / mSpacing;
    int i = IndexOf(x);
    // The last sample's piece interpolates towards the end point instead of a next sample.
    if (i > count - 1)
        i = count - 1;
    Real f = x - static_cast<Real>(i);
    // In the last piece f stays a fraction of the spacing, not of the shorter piece.
    const Point& next = i == count - 1 ? mEndPoint : mSamples[i + 1].position;
    return Lerp(mSamples[i].position, next, f);
}

template <class Real>
Real TSegmentedCurve<Real>::GetTime(Real length) const
{
    int count = mSamples.GetQuantity();
    if (count == 0)
        return 0;
    length = Finite(length);
    // Length and parameter conversions wrap by the B-spline's own open flag alone.
    bool closed = !mpCurve->IsOpen();
    bool negative = false;
    Real wraps = 0;
    if (!closed) {
        // An open curve extends linearly beyond its ends. For example, on a length of 9.2, length
        // 10 gives parameter 1.8.
        if (length < Real(0))
            return length;
        if (length > mLength)
            return length + Real(1) - mLength;
    } else {
        negative = length < Real(0);
        Real rest = std::fabs(length);
        // Whole turns counted by division: subtracting them one at a time would never end on a
        // curve of length 0, and would take as many steps as there are turns.
        if (rest > mLength) {
            if (mLength > Real(0)) {
                // Counts whole turns with one division. For example, length 10 and rest 25 give
                // wraps 2 and rest 5; rest 20 gives wraps 1 and rest 10. The checks that follow
                // keep rest within (0, length] when the division rounds off by one.
                wraps = std::ceil(rest / mLength) - Real(1);
                rest -= wraps * mLength;
                if (rest > mLength) {
                    rest -= mLength;
                    wraps += Real(1);
                } else if (!(rest > Real(0))) {
                    rest += mLength;
                    wraps -= Real(1);
                }
                if (!(rest <= mLength))
                    rest = mLength;
                if (!(rest >= Real(0)))
                    rest = 0;
            } else {
                rest = 0;
            }
        }
        // A negative length is measured back from the end; for example, -3 on a length of 10
        // becomes 7.
        length = negative ? mLength - rest : rest;
    }
    Real x = length / mSpacing;
    int i = IndexOf(x);
    // Past the last sample's piece the parameter is 1.
    if (i >= count)
        return 1;
    Real f = x - static_cast<Real>(i);
    Real p;
    // Inside the table the parameter is interpolated between two sample parameters. In the last
    // piece it runs from the last sample's parameter towards 1.
    if (i < count - 1)
        p = (Real(1) - f) * mSamples[i].time + f * mSamples[i + 1].time;
    else
        p = mSamples[i].time + f * (Real(1) - mSamples[i].time);
    // Continuing the -3 example: position 7 at, say, parameter 0.7 returns -(0 + 1 - 0.7) = -0.3.
    if (negative)
        return -(wraps + Real(1) - p);
    return p;
}

template <class Real>
Real TSegmentedCurve<Real>::GetLengthAtTime(Real time) const
{
    int count = mSamples.GetQuantity();
    if (count == 0)
        return 0;
    Real t = Finite(time);
    Real wraps = 0;
    bool mirrored = false;
    if (mpCurve->IsOpen()) {
        if (t < Real(0))
            return 0;
        if (t > Real(1))
            return mLength;
    } else {
        // trunc rounds towards zero, leaving t in (-1, 1). For example, -1.3 gives wraps -1 and t
        // -0.3. A negative remainder is shifted to 0.7, its wraps sign flipped to 1, and it is
        // marked mirrored.
        wraps = std::trunc(t);
        t -= wraps;
        if (t < Real(0)) {
            t += Real(1);
            wraps = -wraps;
            mirrored = true;
        }
    }
    int last = count - 1;
    int lo = 0;
    // Otherwise the search ends with lo the last sample whose parameter is below t, or 0 when t is
    // at or before the first sample.
    if (t > mSamples[last].time) {
        // Inside the last piece, between the last sample and the end point.
        lo = last;
    } else {
        int hi = last;
        while (hi - lo > 1) {
            int mid = (lo + hi) / 2;
            if (t > mSamples[mid].time)
                lo = mid;
            else
                hi = mid;
        }
    }
    Real length;
    Real t0 = mSamples[lo].time;
    if (lo == last) {
        Real span = Real(1) - t0;
        // A last sample that sits at parameter 1 leaves a zero span; r is then 0 instead of a
        // division by zero.
        Real r = span != Real(0) ? (t - t0) / span : Real(0);
        // The last piece maps the parameter fraction between lo times spacing and the full length,
        // because that piece is shorter than a spacing.
        length = (Real(1) - r) * static_cast<Real>(lo) * mSpacing + r * mLength;
    } else {
        Real span = mSamples[lo + 1].time - t0;
        Real r = span != Real(0) ? (t - t0) / span : Real(0);
        length = ((Real(1) - r) * static_cast<Real>(lo) + r * static_cast<Real>(lo + 1)) * mSpacing;
    }
    if (mirrored) {
        // A negative parameter measures backwards from the start, as GetTime's negative lengths
        // do, so that the two conversions invert each other.
        length = mLength - length;
        // For example, on a length of 10, t = -1.3 finds length 7 at parameter 0.7, mirrors it to
        // 3 and returns -13. GetTime(-13) gives back -1.3.
        return -(mLength * wraps + length);
    }
    return mLength * wraps + length;
}

template <class Real>
bool TSegmentedCurve<Real>::GetTangent(Real time, Point& direction) const
{
    int count = mSamples.GetQuantity();
    // A chord needs two samples.
    if (count < 2)
        return false;
    Real t = Finite(time);
    int lo = 0;
    int hi = count - 1;
    // The same search as GetLengthAtTime: lo is the piece whose parameter range holds t.
    while (hi - lo > 1) {
        int mid = (lo + hi) / 2;
        if (t > mSamples[mid].time)
            lo = mid;
        else
            hi = mid;
    }
    if (lo == count - 1)
        --lo;
    Point chord = mSamples[lo + 1].position - mSamples[lo].position;
    // Within three samples of either end, the tangent is the piece's own chord. Further in, the
    // neighbouring samples lo - 1 and lo + 2 always exist.
    if (lo <= 2 || lo >= count - 3) {
        direction = chord.Normalized();
        return true;
    }
    Real t0 = mSamples[lo].time;
    Real half = (mSamples[lo + 1].time - t0) / 2;
    Real d = t - t0;
    Point neighbour;
    Real span;
    Real n;
    // Past the piece's mid-parameter the chord blends towards the next chord, before it towards
    // the previous one. The weight is 0 at the midpoint and reaches one half at a sample between
    // equal spans, so the direction is continuous across samples. For example, half 0.01 and span
    // 0.02 at d = 0.02 give w = 0.5.
    if (half <= d) {
        neighbour = mSamples[lo + 2].position - mSamples[lo + 1].position;
        span = mSamples[lo + 2].time - mSamples[lo + 1].time;
        n = d - half;
    } else {
        neighbour = mSamples[lo].position - mSamples[lo - 1].position;
        span = t0 - mSamples[lo - 1].time;
        n = half - d;
    }
    Real denominator = half + span / 2;
    Real w = denominator != Real(0) ? n / denominator : Real(0);
    direction = (neighbour * w + chord * (Real(1) - w)).Normalized();
    return true;
}

template <class Real>
Real TSegmentedCurve<Real>::GetClosestLength(const Point& point, bool flat) const
{
    int count = mSamples.GetQuantity();
    if (count == 0)
        return 0;
    Point p = Finite(point);

    // A coarse pass over every hundredth sample and the end point, then a fine pass around the
    // best of them: never the whole table. Only a strictly closer sample replaces the best.
    int best = 0;
    Real bestDistance = Distance2(p, mSamples[0].position, flat);
    for (int i = 100; i < count; i += 100) {
        Real distance = Distance2(p, mSamples[i].position, flat);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    if (Distance2(p, mEndPoint, flat) < bestDistance) {
        bestDistance = Distance2(p, mEndPoint, flat);
        best = count;
    }
    // The fine window covers the 99 samples on each side of the coarse best, which reaches the
    // neighbouring coarse samples. It tests samples only, so the end point stays best unless a
    // sample is strictly closer.
    int from = best - 99 > 0 ? best - 99 : 0;
    int to = best + 100 < count ? best + 100 : count;
    for (int i = from; i < to; ++i) {
        Real distance = Distance2(p, mSamples[i].position, flat);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }

    int k = best;
    const Point& base = PositionAt(k);
    // The arc length at the best sample, or the full length at the end point.
    Real along = k == count ? mLength : static_cast<Real>(k) * mSpacing;
    Point forward;
    Point backward;
    // At the end point the backward chord runs to the last sample, and forward is its mirror. A
    // point past the end therefore projects to more than the length.
    if (k == count) {
        backward = mSamples[count - 1].position - base;
        forward = -backward;
    } else {
        forward = PositionAt(k + 1) - base;
        // At sample 0 the backward chord mirrors the forward one, so a point before the start
        // projects to a negative length.
        backward = k == 0 ? -forward : mSamples[k - 1].position - base;
    }
    Point d = p - base;
    if (flat) {
        forward = Flat(forward);
        backward = Flat(backward);
        d = Flat(d);
    }
    // A chord shorter than the tolerance has no direction to project on.
    const Real tolerance = static_cast<Real>(Math::ZERO_TOLERANCE);
    Real backwardLength = backward.Length();
    Real forwardLength = forward.Length();
    Real u = backwardLength > tolerance ? backward.Dot(d) / backwardLength : Real(0);
    Real v = forwardLength > tolerance ? forward.Dot(d) / forwardLength : Real(0);
    // A positive projection on the backward chord measures back from the sample, otherwise
    // forward. For example, along 20 with u = 1.5 gives 18.5.
    Real length = u > Real(0) ? along - u : along + v;
    if (IsLoopOrPeriodic() && length < Real(0))
        length += mLength;
    return length;
}

template <class Real>
Real TSegmentedCurve<Real>::GetClosestTime(const Point& point) const
{
    if (mSamples.GetQuantity() == 0)
        return 0;
    Real length = GetClosestLength(point, false);
    // Lengths outside [0, length] become parameters here by the open-curve rule, whatever the
    // curve's open flag. Only in-range lengths go through GetTime.
    if (length < Real(0))
        return length;
    if (length > mLength)
        return length + Real(1) - mLength;
    return GetTime(length);
}

template <class Real>
bool TSegmentedCurve<Real>::Load(Du3::Stream& stream, Du3::StreamLink* link)
{
    if (!Object::Load(stream, link))
        return false;
    Real spacing = 0;
    Spline spline;
    stream.Read(spacing);
    if (!spline.Load(stream))
        return false;
    // The result reports only that both parts were read. A spacing or spline that SetCurve refuses
    // leaves an empty table with the copy kept.
    SetCurve(spline, spacing);
    return true;
}

template <class Real>
bool TSegmentedCurve<Real>::Save(Du3::Stream& stream) const
{
    Object::Save(stream);
    stream.Write(mSpacing);
    if (mpCurve)
        mpCurve->Save(stream);
    else
        Spline().Save(stream);
    return stream.IsOK();
}

template <class Real>
std::unique_ptr<Du3::StringTree> TSegmentedCurve<Real>::SaveStrings() const
{
    auto tree = std::make_unique<Du3::StringTree>();
    tree->Append(TypeAndName(TYPE));
    tree->Append(Object::SaveStrings());
    return tree;
}

template <class Real>
int TSegmentedCurve<Real>::GetMemoryUsed() const
{
    // A fixed figure per precision; the sample table's size is not counted.
    return sizeof(Real) == 4 ? 128 : 192;
}

template <class Real>
int TSegmentedCurve<Real>::GetDiskUsed() const
{
    int splineBytes = mpCurve ? mpCurve->GetDiskUsed() : Spline().GetDiskUsed();
    // Mirrors Save: the Object part, the spacing, then the spline or a default one.
    return Object::GetDiskUsed() + static_cast<int>(sizeof(Real)) + splineBytes;
}

template <class Real>
bool TSegmentedCurve<Real>::RegisterStream()
{
    // The flag belongs to each instantiation, so each precision adds its initializer once.
    if (!msStreamRegistered) {
        Du3::Main::AddInitializer(&TSegmentedCurve::InitializeFactory);
        msStreamRegistered = true;
    }
    return msStreamRegistered;
}

template <class Real>
void TSegmentedCurve<Real>::InitializeFactory()
{
    Du3::Stream::RegisterFactory(TYPE.GetName(), &Du3::StreamFactory<TSegmentedCurve>);
}

// Explicit instantiations, so the members defined in this file exist for both precisions.
template class TSegmentedCurve<float>;
template class TSegmentedCurve<double>;

namespace {
// Namespace-scope constants make both variants request registration during static initialization.
const bool gSegmentedCurveStream = SegmentedCurve::RegisterStream();
const bool gSegmentedCurvedStream = SegmentedCurved::RegisterStream();
} // namespace

Matrix3 MakeFrameFromDirection(const Vector3& direction)
{
    if (!std::isfinite(direction.x) || !std::isfinite(direction.y) || !std::isfinite(direction.z))
        return Matrix3::Identity();
    // side is horizontal and is zero when direction is vertical or zero. For example, direction
    // (0, 0, 1) gives side (1, 0, 0), up (0, 1, 0), and so the identity.
    Vector3 side = Vector3::UnitY().Cross(direction);
    // A zero or vertical direction has no side: no frame can be made from it.
    if (side.Normalize() == 0.0f)
        return Matrix3::Identity();
    Vector3 up = direction.Cross(side).Normalized();
    Vector3 forward = direction.Normalized();
    return Matrix3::FromColumns(side, up, forward);
}
