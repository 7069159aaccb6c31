#include "game/physics/SegmentedCurve.h"
#include "platform/foundation/object/Main.h"
#include "platform/foundation/object/Stream.h"
#include "tests/platform/foundation/object/StreamBytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// A straight B-spline from the origin along +x; open: clamped ends; not open: periodic knots,
// which for two points of degree 1 is the same line, but a closed curve for the queries.
BSplineCurve3 StraightLine(float length, bool open)
{
    Vector3 points[2] = {{0, 0, 0}, {length, 0, 0}};
    BSplineCurve3 spline;
    EXPECT_TRUE(spline.Create(points, 2, 1, false, open));
    return spline;
}

// A smooth closed cubic B-spline over control points on a circle of the x-z plane; with 120 points
// the curve runs within 0.05 % of the radius.
BSplineCurve3 Circle(float radius, int count)
{
    std::vector<Vector3> points;
    for (int i = 0; i < count; ++i) {
        double angle = 2.0 * 3.14159265358979 * i / count;
        points.emplace_back(static_cast<float>(radius * std::cos(angle)), 0.0f,
                            static_cast<float>(radius * std::sin(angle)));
    }
    BSplineCurve3 spline;
    EXPECT_TRUE(spline.Create(points.data(), count, 3, true, false));
    return spline;
}

void ExpectNear(const Vector3& actual, const Vector3& expected, float tolerance)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

struct Curves : ::testing::Test {
    static void SetUpTestSuite() { Du3::Main::Initialize(); }
};
using SegmentedCurveTest = Curves;

TEST_F(SegmentedCurveTest, StraightLineSamplesEverySpacingAndEndsWithTheShorterPiece)
{
    Du3::Pointer<SegmentedCurve> curve = new SegmentedCurve;
    ASSERT_TRUE(curve->SetCurve(StraightLine(10.05f, true), 1.0f));
    ASSERT_EQ(curve->GetSampleQuantity(), 11);
    for (int i = 0; i < 11; ++i)
        EXPECT_NEAR(curve->GetSample(i).position.x, static_cast<float>(i), 1e-3f) << i;
    EXPECT_NEAR(curve->GetLength(), 10.05f, 1e-3f);
    EXPECT_EQ(curve->GetSample(0).time, 0.0f);
    ExpectNear(curve->GetEndPoint(), {10.05f, 0, 0}, 1e-6f);
    ExpectNear(curve->GetStartDerivative(), {10.05f, 0, 0}, 1e-4f);

    ExpectNear(curve->GetPosition(10.5f), curve->GetEndPoint(), 0.0f);
    ExpectNear(curve->GetPosition(curve->GetLength()), curve->GetEndPoint(), 0.0f);
    ExpectNear(curve->GetPosition(-3.0f), curve->GetSample(0).position, 0.0f);
    ExpectNear(curve->GetPosition(3.5f), {3.5f, 0, 0}, 1e-3f);
    // In the last piece the weight is a fraction of the spacing, not of the shorter piece.
    ExpectNear(curve->GetPosition(10.02f), {10.0f + 0.02f * 0.05f, 0, 0}, 1e-3f);
    ExpectNear(curve->GetPositionAtTime(0.5f), {5.025f, 0, 0}, 1e-3f);
}

TEST_F(SegmentedCurveTest, OpenLineAgainstItsClosedForm)
{
    Du3::Pointer<SegmentedCurve> curve = new SegmentedCurve;
    ASSERT_TRUE(curve->SetCurve(StraightLine(10.05f, true), 1.0f));
    float length = curve->GetLength();

    // Length and parameter are proportional on a straight line of degree 1.
    for (float l : {0.0f, 0.7f, 4.0f, 9.99f})
        EXPECT_NEAR(curve->GetTime(l), l / 10.05f, 1e-4f) << l;
    float lastTime = curve->GetSample(10).time;
    EXPECT_NEAR(curve->GetTime(10.03f), lastTime + 0.03f * (1.0f - lastTime), 1e-6f);
    EXPECT_NEAR(curve->GetTime(12.0f), 1.0f + (12.0f - length), 1e-5f);
    EXPECT_EQ(curve->GetTime(-2.5f), -2.5f);
    EXPECT_EQ(curve->GetLengthAtTime(0.0f), 0.0f);
    EXPECT_EQ(curve->GetLengthAtTime(1.0f), length);
    EXPECT_EQ(curve->GetLengthAtTime(-0.5f), 0.0f);
    EXPECT_EQ(curve->GetLengthAtTime(1.5f), length);
    for (float t : {0.1f, 0.55f, 0.9f})
        EXPECT_NEAR(curve->GetLengthAtTime(t), t * 10.05f, 1e-3f) << t;
    // Inside the last piece: between 10 * spacing and the length.
    float inLastPiece = (lastTime + 1.0f) / 2;
    EXPECT_NEAR(curve->GetLengthAtTime(inLastPiece), (10.0f + length) / 2, 1e-4f);
    EXPECT_NEAR(curve->GetTime(curve->GetLengthAtTime(0.37f)), 0.37f, 1e-4f);

    struct Case {
        Vector3 point;
        bool flat;
        float expected;
    };
    const Case cases[] = {
        {{4.3f, 2.0f, 0.0f}, false, 4.3f},  {{4.3f, 0.0f, -3.0f}, false, 4.3f},
        {{7.8f, 50.0f, 1.0f}, true, 7.8f},  {{0.2f, 0.0f, 1.0f}, false, 0.2f},
        {{-2.0f, 0.0f, 0.0f}, false, -2.0f}, {{13.05f, 0.0f, 0.0f}, false, 13.05f},
        {{10.04f, 1.0f, 0.0f}, false, 10.04f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(curve->GetClosestLength(c.point, c.flat), c.expected, 1e-3f)
            << c.point.x << " " << c.point.y << " " << c.point.z;
    // Three units past the end: 1 plus the excess.
    EXPECT_NEAR(curve->GetClosestTime(curve->GetEndPoint() + Vector3(3, 0, 0)), 4.0f, 1e-3f);
    EXPECT_NEAR(curve->GetClosestTime({-1.0f, 0, 0}), -1.0f, 1e-4f);
    EXPECT_NEAR(curve->GetClosestTime({5.025f, 1, 0}), 0.5f, 1e-4f);

    Vector3 direction;
    for (float t : {0.0f, 0.05f, 0.5f, 0.97f, 1.0f}) {
        ASSERT_TRUE(curve->GetTangent(t, direction));
        ExpectNear(direction, {1, 0, 0}, 1e-5f);
    }
}

TEST_F(SegmentedCurveTest, ClosedLineWrapsLengthsAndParameters)
{
    Du3::Pointer<SegmentedCurve> curve = new SegmentedCurve;
    ASSERT_TRUE(curve->SetCurve(StraightLine(10.05f, false), 1.0f));
    ASSERT_EQ(curve->GetSampleQuantity(), 11);
    float length = curve->GetLength();

    EXPECT_NEAR(curve->GetClosestLength({-2.0f, 0, 0}, false), length - 2.0f, 1e-3f);
    // Whole turns add whole lengths and parameters, in either direction.
    EXPECT_NEAR(curve->GetTime(2 * length + 4.0f), 4.0f / 10.05f, 1e-4f);
    EXPECT_NEAR(curve->GetTime(-2.0f), (length - 2.0f) / 10.05f - 1.0f, 1e-4f);
    EXPECT_NEAR(curve->GetTime(-length - 2.0f), (length - 2.0f) / 10.05f - 2.0f, 1e-4f);
    EXPECT_NEAR(curve->GetLengthAtTime(2.5f), 2.5f * length, 1e-3f);
    EXPECT_NEAR(curve->GetLengthAtTime(-0.25f), -0.25f * length, 1e-3f);
    EXPECT_NEAR(curve->GetLengthAtTime(-1.0f), -length, 1e-3f);
    for (float l : {-2.0f, -13.0f, 4.0f})
        EXPECT_NEAR(curve->GetLengthAtTime(curve->GetTime(l)), l, 2e-3f) << l;
    // A positive length answers the parameter within the loop.
    EXPECT_NEAR(curve->GetTime(25.0f), curve->GetTime(25.0f - 2 * length), 1e-5f);
    // Huge lengths are reduced by division, not turn by turn.
    EXPECT_TRUE(std::isfinite(curve->GetTime(1e30f)));
    EXPECT_TRUE(std::isfinite(curve->GetTime(-1e30f)));
}

TEST_F(SegmentedCurveTest, AnOpenLoopWrapsOnlyItsClosestLengths)
{
    // Clamped ends with the first point repeated: a triangle back to its start.
    Vector3 points[3] = {{0, 0, 0}, {10, 0, 0}, {5, 0, 8}};
    BSplineCurve3 spline;
    ASSERT_TRUE(spline.Create(points, 3, 1, true, true));
    Du3::Pointer<SegmentedCurve> curve = new SegmentedCurve;
    ASSERT_TRUE(curve->SetCurve(spline, 1.0f));
    float length = curve->GetLength();
    ExpectNear(curve->GetEndPoint(), {0, 0, 0}, 1e-6f);
    EXPECT_NEAR(curve->GetClosestLength({-2.0f, 0, 0}, false), length - 2.0f, 1e-3f);
    // The parameter conversions follow the open flag: no wrapping.
    EXPECT_EQ(curve->GetTime(-2.0f), -2.0f);
    EXPECT_NEAR(curve->GetTime(length + 1.0f), 2.0f, 1e-5f);
    EXPECT_EQ(curve->GetLengthAtTime(1.5f), length);
}

TEST_F(SegmentedCurveTest, CircleAgainstItsClosedForm)
{
    // Each sample's parameter is found to 0.00001, so each chord may miss the spacing by up to
    // 0.000005 * 2 pi r; over the whole circle that stays below 0.1.
    const float radius = 20.0f;
    const float tolerance = 0.1f;
    Du3::Pointer<SegmentedCurve> curve = new SegmentedCurve;
    ASSERT_TRUE(curve->SetCurve(Circle(radius, 120), 1.0f));
    float length = curve->GetLength();
    EXPECT_NEAR(length, 2 * kPi * radius, tolerance);
    EXPECT_NEAR(static_cast<float>(curve->GetSampleQuantity()), std::floor(length) + 1, 1.0f);

    // Arc length from the start, measured by angle: the curve turns counter-clockwise about y
    // seen from below (from +x towards +z).
    Vector3 start = curve->GetPosition(0.0f);
    float startAngle = std::atan2(start.z, start.x);
    auto angleAt = [&](float arc) { return startAngle + arc / radius; };
    for (float arc : {0.0f, 10.0f, 31.4f, 80.0f, 120.0f}) {
        float angle = angleAt(arc);
        ExpectNear(curve->GetPosition(arc), {radius * std::cos(angle), 0, radius * std::sin(angle)}, tolerance);
        EXPECT_NEAR(curve->GetTime(arc), arc / length, 1e-3f) << arc;
        EXPECT_NEAR(curve->GetLengthAtTime(curve->GetTime(arc)), arc, 1e-3f) << arc;
        // A chord of the spacing turns by 1/20 radian, so the tangent may be half of that off.
        Vector3 tangent;
        ASSERT_TRUE(curve->GetTangent(curve->GetTime(arc), tangent));
        ExpectNear(tangent, {-std::sin(angle), 0, std::cos(angle)}, 0.03f);
    }
    // Points off the curve, inside and outside the circle and above it. The projection onto a
    // chord scales the offset from the closest sample by r / radius: up to 0.05 more. Arcs away
    // from the seam, where the end point and the first sample lie at one place (there the coarse
    // pass may take either of them).
    for (float arc : {31.4f, 55.0f, 80.0f, 100.0f}) {
        float angle = angleAt(arc);
        for (float r : {radius - 2.0f, radius, radius + 2.0f}) {
            Vector3 off(r * std::cos(angle), 3.0f, r * std::sin(angle));
            EXPECT_NEAR(curve->GetClosestLength(off, true), arc, tolerance + 0.05f) << arc << " " << r;
            off.y = 0.0f;
            EXPECT_NEAR(curve->GetClosestLength(off, false), arc, tolerance + 0.05f) << arc << " " << r;
        }
    }
    // A point just behind the start wraps to the end of the loop.
    float behind = angleAt(-3.0f);
    EXPECT_NEAR(curve->GetClosestLength({radius * std::cos(behind), 0, radius * std::sin(behind)}, false),
                length - 3.0f, tolerance);
    EXPECT_NEAR(curve->GetLengthAtTime(1.5f), 1.5f * length, tolerance);
}

TEST_F(SegmentedCurveTest, EmptyTableAnswersZero)
{
    Du3::Pointer<SegmentedCurve> curve = new SegmentedCurve;
    EXPECT_EQ(curve->GetSampleQuantity(), 0);
    EXPECT_EQ(curve->GetLength(), 0.0f);
    ExpectNear(curve->GetPosition(5.0f), {0, 0, 0}, 0.0f);
    EXPECT_EQ(curve->GetTime(5.0f), 0.0f);
    EXPECT_EQ(curve->GetLengthAtTime(0.5f), 0.0f);
    EXPECT_EQ(curve->GetClosestLength({1, 2, 3}, false), 0.0f);
    EXPECT_EQ(curve->GetClosestTime({1, 2, 3}), 0.0f);
    Vector3 direction(7, 8, 9);
    EXPECT_FALSE(curve->GetTangent(0.5f, direction));
    ExpectNear(direction, {7, 8, 9}, 0.0f);
}

TEST_F(SegmentedCurveTest, RefusedCurvesLeaveAnEmptyTable)
{
    Du3::Pointer<SegmentedCurve> curve = new SegmentedCurve;
    for (float spacing : {0.0f, -1.0f, kNaN, kInf}) {
        ASSERT_TRUE(curve->SetCurve(StraightLine(10.05f, true), 1.0f));
        EXPECT_FALSE(curve->SetCurve(StraightLine(10.05f, true), spacing)) << spacing;
        EXPECT_EQ(curve->GetSampleQuantity(), 0);
        EXPECT_EQ(curve->GetLength(), 0.0f);
    }
    EXPECT_FALSE(curve->SetCurve(BSplineCurve3(), 1.0f));
    EXPECT_EQ(curve->GetSampleQuantity(), 0);
    Vector3 bad[2] = {{0, 0, 0}, {kNaN, 0, 0}};
    BSplineCurve3 spline;
    ASSERT_TRUE(spline.Create(bad, 2, 1, false, true));
    EXPECT_FALSE(curve->SetCurve(spline, 1.0f));
    EXPECT_EQ(curve->GetSampleQuantity(), 0);
}

TEST_F(SegmentedCurveTest, ShortAndZeroLengthCurvesTerminate)
{
    Du3::Pointer<SegmentedCurve> curve = new SegmentedCurve;
    // Ends within one spacing of its start: one sample, the length is the distance to the end.
    ASSERT_TRUE(curve->SetCurve(StraightLine(0.6f, true), 1.0f));
    ASSERT_EQ(curve->GetSampleQuantity(), 1);
    EXPECT_NEAR(curve->GetLength(), 0.6f, 1e-6f);
    Vector3 direction;
    EXPECT_FALSE(curve->GetTangent(0.5f, direction));
    EXPECT_NEAR(curve->GetClosestLength({0.25f, 1, 0}, false), 0.25f, 1e-5f);
    EXPECT_NEAR(curve->GetLengthAtTime(0.5f), 0.3f, 1e-5f);

    // Every control point in one place, closed: length 0, chords of length 0.
    Vector3 same[4] = {{1, 2, 3}, {1, 2, 3}, {1, 2, 3}, {1, 2, 3}};
    BSplineCurve3 point;
    ASSERT_TRUE(point.Create(same, 4, 3, true, false));
    ASSERT_TRUE(curve->SetCurve(point, 1.0f));
    EXPECT_EQ(curve->GetSampleQuantity(), 1);
    EXPECT_EQ(curve->GetLength(), 0.0f);
    EXPECT_TRUE(std::isfinite(curve->GetTime(5.0f)));
    EXPECT_TRUE(std::isfinite(curve->GetTime(-5.0f)));
    EXPECT_TRUE(std::isfinite(curve->GetLengthAtTime(3.5f)));
    EXPECT_EQ(curve->GetClosestLength({4, 5, 6}, false), 0.0f);
    EXPECT_EQ(curve->GetClosestLength({4, 5, 6}, true), 0.0f);

    // Two samples: the tangent is the one chord's direction.
    Vector3 diagonal[2] = {{0, 0, 0}, {1.2f, 0, 1.2f}};
    BSplineCurve3 two;
    ASSERT_TRUE(two.Create(diagonal, 2, 1, false, true));
    ASSERT_TRUE(curve->SetCurve(two, 1.0f));
    ASSERT_EQ(curve->GetSampleQuantity(), 2);
    ASSERT_TRUE(curve->GetTangent(0.9f, direction));
    ExpectNear(direction, {std::sqrt(0.5f), 0, std::sqrt(0.5f)}, 1e-5f);
}

TEST_F(SegmentedCurveTest, NonFiniteArgumentsCountAsZero)
{
    Du3::Pointer<SegmentedCurve> curve = new SegmentedCurve;
    ASSERT_TRUE(curve->SetCurve(StraightLine(10.05f, false), 1.0f));
    for (float bad : {kNaN, kInf, -kInf}) {
        ExpectNear(curve->GetPosition(bad), curve->GetPosition(0.0f), 0.0f);
        EXPECT_EQ(curve->GetTime(bad), curve->GetTime(0.0f));
        EXPECT_EQ(curve->GetLengthAtTime(bad), curve->GetLengthAtTime(0.0f));
        EXPECT_EQ(curve->GetClosestLength({bad, bad, 3.0f}, false), curve->GetClosestLength({0, 0, 3.0f}, false));
        Vector3 direction;
        ASSERT_TRUE(curve->GetTangent(bad, direction));
        ExpectNear(direction, {1, 0, 0}, 1e-5f);
    }
}

TEST_F(SegmentedCurveTest, FrameFromDirection)
{
    Matrix3 frame = MakeFrameFromDirection({1, 0, 0});
    ExpectNear(frame.GetColumn(0), {0, 0, -1}, 1e-6f);
    ExpectNear(frame.GetColumn(1), {0, 1, 0}, 1e-6f);
    ExpectNear(frame.GetColumn(2), {1, 0, 0}, 1e-6f);

    Vector3 d(3, 1, 4);
    frame = MakeFrameFromDirection(d);
    ExpectNear(frame.GetColumn(2), d.Normalized(), 1e-6f);
    EXPECT_NEAR(frame.GetColumn(0).y, 0.0f, 1e-6f); // the side is level
    EXPECT_GT(frame.GetColumn(1).y, 0.0f);          // up is up
    EXPECT_NEAR(frame.Determinant(), 1.0f, 1e-5f);
    EXPECT_NEAR(frame.GetColumn(0).Dot(frame.GetColumn(1)), 0.0f, 1e-6f);

    for (Vector3 none : {Vector3(0, 0, 0), Vector3(0, 5, 0), Vector3(0, -1, 0), Vector3(kNaN, 0, 1)})
        EXPECT_EQ(MakeFrameFromDirection(none), Matrix3::Identity());
}

template <class Curve>
void ExpectStreamedCurveRebuilds(const char* typeName)
{
    using Point = typename Curve::Point;
    Point points[4] = {{0, 0, 0}, {10, 2, 5}, {25, -3, 12}, {40, 0, 30}};
    typename Curve::Spline spline;
    ASSERT_TRUE(spline.Create(points, 4, 3, false, true));
    Du3::Pointer<Curve> curve = new Curve;
    curve->SetName("trackCurveShape");
    ASSERT_TRUE(curve->SetCurve(spline, 0.5));

    Du3::Stream saving;
    saving.Insert(curve);
    std::vector<unsigned char> bytes;
    ASSERT_TRUE(saving.Save(bytes));
    std::string text(bytes.begin(), bytes.end());
    EXPECT_NE(text.find(typeName), std::string::npos);

    Du3::Stream loading;
    ASSERT_TRUE(loading.Load(bytes));
    auto* loaded = Du3::DynamicCast<Curve>(loading.GetObjectAt(0));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetName(), "trackCurveShape");
    EXPECT_EQ(loaded->GetSpacing(), curve->GetSpacing());
    EXPECT_EQ(loaded->GetSampleQuantity(), curve->GetSampleQuantity());
    EXPECT_EQ(loaded->GetLength(), curve->GetLength());
    EXPECT_EQ(loaded->GetCurve()->GetDegree(), 3);
    EXPECT_TRUE(loaded->GetCurve()->IsOpen());
    EXPECT_EQ(loaded->GetDiskUsed(), curve->GetDiskUsed());

    Du3::Stream again;
    again.Insert(loaded);
    std::vector<unsigned char> bytesAgain;
    ASSERT_TRUE(again.Save(bytesAgain));
    EXPECT_EQ(bytesAgain, bytes);
}

TEST_F(SegmentedCurveTest, BothVariantsStreamUnderTheirNames)
{
    ExpectStreamedCurveRebuilds<SegmentedCurve>("SegmentedCurve");
    ExpectStreamedCurveRebuilds<SegmentedCurved>("SegmentedCurved");
    EXPECT_EQ(SegmentedCurve().GetMemoryUsed(), 128);
    EXPECT_EQ(SegmentedCurved().GetMemoryUsed(), 192);
    // Disk size: the Object part (an empty name: 4 + 4), the spacing, the B-spline.
    SegmentedCurve curve;
    ASSERT_TRUE(curve.SetCurve(StraightLine(3.0f, true), 1.0f));
    EXPECT_EQ(curve.GetDiskUsed(), 8 + 4 + (4 + 1 + 1 + 4 + 2 * 12));
    SegmentedCurved empty;
    EXPECT_EQ(empty.GetDiskUsed(), 8 + 8 + (4 + 1 + 1 + 4));
}

// A "SegmentedCurve" record: spacing 1, then the B-spline: degree, flags, the control points
// (x only).
StreamBytes CurveRecord(uint32_t pointCount, const std::vector<float>& xs, uint32_t degree, uint8_t open)
{
    auto bits = [](float value) {
        uint32_t word = 0;
        std::memcpy(&word, &value, sizeof word);
        return word;
    };
    StreamBytes fields = StreamBytes::ObjectPart("trackCurveShape");
    fields.U32(bits(1.0f)).U32(degree).U8(0).U8(open).U32(pointCount);
    for (float x : xs)
        fields.U32(bits(x)).U32(0).U32(0);
    return StreamBytes::Header({1}, 1).Append(StreamBytes::Record("SegmentedCurve", 1, fields));
}

TEST_F(SegmentedCurveTest, LoadingChecksTheBSpline)
{
    Du3::Stream loading;
    ASSERT_TRUE(loading.Load(CurveRecord(2, {0.0f, 10.05f}, 1, 1).bytes));
    auto* curve = Du3::DynamicCast<SegmentedCurve>(loading.GetObjectAt(0));
    ASSERT_NE(curve, nullptr);
    EXPECT_EQ(curve->GetSampleQuantity(), 11);

    EXPECT_FALSE(loading.Load(CurveRecord(2, {0.0f, 10.0f}, 2, 1).bytes));     // degree above count - 1
    EXPECT_FALSE(loading.Load(CurveRecord(2, {0.0f, 10.0f}, 0, 1).bytes));     // degree 0
    EXPECT_FALSE(loading.Load(CurveRecord(1, {0.0f}, 1, 1).bytes));            // one point
    EXPECT_FALSE(loading.Load(CurveRecord(1000000, {0.0f, 1.0f}, 1, 1).bytes)); // more than the bytes
    EXPECT_FALSE(loading.Load(CurveRecord(2, {0.0f, 10.0f}, 1, 2).bytes));     // a flag byte of 2
    EXPECT_FALSE(loading.Load(CurveRecord(2, {0.0f, std::numeric_limits<float>::infinity()}, 1, 1).bytes));
    // No control points: the curve loads with an empty table.
    ASSERT_TRUE(loading.Load(CurveRecord(0, {}, 0, 0).bytes));
    EXPECT_EQ(Du3::DynamicCast<SegmentedCurve>(loading.GetObjectAt(0))->GetSampleQuantity(), 0);
}

} // namespace
