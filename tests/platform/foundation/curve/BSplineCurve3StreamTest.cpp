/*
 * Tests that a BSplineCurve3 and the compound math values written through Du3::Stream come back
 * equal after a save and a load. It also checks that these values sit at fixed offsets in a fixed
 * component order, and that curve data Create would refuse makes the whole load fail. CurveHolder
 * reads its fields after the Object part in the same order Save writes them, and stops before the
 * curve if the stream reports an error. GetDiskUsed must add up the same sizes that Save writes.
 * The fixture registers a factory under CurveHolder's type name, so Load can build the object from
 * its record.
 */
#include "platform/foundation/curve/BSplineCurve3.h"
#include "platform/foundation/object/Stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

using Du3::Object;
using Du3::Pointer;
using Du3::Stream;
using Du3::StreamLink;

namespace {

// An object carrying a curve and one value of each compound math type in its fields.
class CurveHolder : public Object {
public:
    static const Du3::Rtti TYPE;
    const Du3::Rtti& GetType() const override { return TYPE; }

    bool Load(Stream& stream, StreamLink* link) override
    {
        Object::Load(stream, link);
        stream.Read(mVector2);
        stream.Read(mVector3);
        stream.Read(mQuaternion);
        stream.Read(mMatrix);
        stream.Read(mColor);
        stream.Read(mColorA);
        // Stops before the curve once a field read has failed, so the curve is not read from a
        // stream that is already in error.
        if (!stream.IsOK())
            return false;
        return mCurve.Load(stream);
    }
    bool Save(Stream& stream) const override
    {
        Object::Save(stream);
        stream.Write(mVector2);
        stream.Write(mVector3);
        stream.Write(mQuaternion);
        stream.Write(mMatrix);
        stream.Write(mColor);
        stream.Write(mColorA);
        return mCurve.Save(stream);
    }
    int GetDiskUsed() const override
    {
        // Must match what Save writes field by field; the math values have fixed sizes and the
        // curve reports its own.
        return Object::GetDiskUsed() + Stream::VECTOR2_SIZE + Stream::VECTOR3_SIZE + Stream::QUATERNION_SIZE +
               Stream::MATRIX3_SIZE + Stream::COLOR_RGB_SIZE + Stream::COLOR_RGBA_SIZE + mCurve.GetDiskUsed();
    }

    Vector2 mVector2;
    Vector3 mVector3;
    Quaternion mQuaternion;
    Matrix3 mMatrix;
    ColorRGB mColor;
    ColorRGBA mColorA;
    BSplineCurve3 mCurve;
};
// The name is what the stream records for this type; the second argument names Object as the base
// type.
const Du3::Rtti CurveHolder::TYPE("Test.CurveHolder", &Object::TYPE);

class CurveStreamTest : public ::testing::Test {
protected:
    void SetUp() override { Stream::RegisterFactory(CurveHolder::TYPE.GetName(), &Du3::StreamFactory<CurveHolder>); }

    static std::vector<unsigned char> Save(const CurveHolder& holder)
    {
        Stream stream;
        // Only one object is inserted, so after loading it is at index 0.
        stream.Insert(&holder);
        std::vector<unsigned char> bytes;
        EXPECT_TRUE(stream.Save(bytes));
        return bytes;
    }
    static float FloatAt(const std::vector<unsigned char>& bytes, size_t offset)
    {
        float value;
        // Copies four bytes into a float without assuming the offset is aligned; the bytes are
        // read in the machine's byte order.
        std::memcpy(&value, bytes.data() + offset, 4);
        return value;
    }
};

const std::vector<Vector3> kPoints = {{0, 0, 0}, {1, 2, 0}, {3, 2, 1}, {4, 0, 2}, {6, 1, 1}};

TEST_F(CurveStreamTest, CurveAndMathValuesSurviveARoundTrip)
{
    CurveHolder holder;
    holder.mVector2 = {1.5f, -2};
    holder.mVector3 = {1, 2, 3};
    holder.mQuaternion = {0.5f, 0.5f, -0.5f, 0.5f};
    holder.mMatrix = Matrix3(1, 2, 3, 4, 5, 6, 7, 8, 9);
    holder.mColor = {0.1f, 0.2f, 0.3f};
    holder.mColorA = {0.4f, 0.5f, 0.6f, 0.7f};
    // Five points, degree 3, loop on and open off: a periodic cubic.
    ASSERT_TRUE(holder.mCurve.Create(kPoints.data(), 5, 3, true, false));
    std::vector<unsigned char> bytes = Save(holder);

    Stream loading;
    ASSERT_TRUE(loading.Load(bytes));
    auto* copy = Du3::DynamicCast<CurveHolder>(loading.GetObjectAt(0));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->mVector2, holder.mVector2);
    EXPECT_EQ(copy->mVector3, holder.mVector3);
    EXPECT_EQ(copy->mQuaternion, holder.mQuaternion);
    EXPECT_EQ(copy->mMatrix, holder.mMatrix);
    EXPECT_EQ(copy->mColor, holder.mColor);
    EXPECT_EQ(copy->mColorA, holder.mColorA);
    EXPECT_EQ(copy->mCurve.GetDegree(), 3);
    EXPECT_TRUE(copy->mCurve.IsLoop());
    EXPECT_FALSE(copy->mCurve.IsOpen());
    ASSERT_EQ(copy->mCurve.GetControlPointCount(), 5);
    // Positions compare exactly, which holds only if the control points, degree and flags all came
    // back unchanged.
    for (float t : {0.0f, 0.25f, 0.6f, 1.0f})
        EXPECT_EQ(copy->mCurve.GetPosition(t), holder.mCurve.GetPosition(t)) << t;
}

TEST_F(CurveStreamTest, ComponentsAreWrittenInTheirDocumentedOrder)
{
    CurveHolder holder;
    holder.mVector3 = {1, 2, 3};
    holder.mQuaternion = {4, 5, 6, 7};
    holder.mMatrix = Matrix3(10, 11, 12, 13, 14, 15, 16, 17, 18);
    std::vector<unsigned char> bytes = Save(holder);
    // Header (20 bytes), record header (12 + the type name), Object part (8), then the Vector2.
    size_t fields = 20 + 12 + std::strlen(CurveHolder::TYPE.GetName()) + 8;
    size_t vector3 = fields + Stream::VECTOR2_SIZE;
    EXPECT_EQ(FloatAt(bytes, vector3), 1);
    // x at the start and z 8 bytes later show 4-byte floats in x, y, z order.
    EXPECT_EQ(FloatAt(bytes, vector3 + 8), 3);
    // The quaternion starts 12 bytes after the Vector3, and the matrix 16 bytes after the
    // quaternion.
    size_t quaternion = vector3 + 12;
    EXPECT_EQ(FloatAt(bytes, quaternion), 4) << "w first";
    EXPECT_EQ(FloatAt(bytes, quaternion + 12), 7);
    size_t matrix = quaternion + 16;
    // matrix + 4 holds the second entry of the first row (11), and matrix + 12 holds the first
    // entry of the second row (13).
    EXPECT_EQ(FloatAt(bytes, matrix + 4), 11) << "row by row";
    EXPECT_EQ(FloatAt(bytes, matrix + 12), 13);
}

TEST_F(CurveStreamTest, AnEmptyCurveStaysEmpty)
{
    CurveHolder holder;
    Stream loading;
    ASSERT_TRUE(loading.Load(Save(holder)));
    auto* copy = Du3::DynamicCast<CurveHolder>(loading.GetObjectAt(0));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->mCurve.GetControlPointCount(), 0);
    // An empty curve evaluates to the zero vector.
    EXPECT_EQ(copy->mCurve.GetPosition(0.5f), Vector3());
}

// The curve's fields are outside input: a degree or count that Create refuses, and points that
// are not numbers, refuse the whole stream.
TEST_F(CurveStreamTest, MalformedCurvesAreRefused)
{
    CurveHolder holder;
    ASSERT_TRUE(holder.mCurve.Create(kPoints.data(), 5, 2, false, true));
    const std::vector<unsigned char> good = Save(holder);
    // The curve is saved last, so its bytes are the final GetDiskUsed bytes of the stream.
    size_t curve = good.size() - static_cast<size_t>(holder.mCurve.GetDiskUsed());
    auto withInt = [&](size_t offset, uint32_t value) {
        std::vector<unsigned char> bytes = good;
        std::memcpy(bytes.data() + offset, &value, 4);
        return bytes;
    };
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
    };
    float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<unsigned char> notFinite = good;
    std::memcpy(notFinite.data() + curve + 10, &nan, 4);
    // Offsets from the curve's start, as this test uses them: the degree is a 4-byte int at 0, the
    // loop flag at 4, the count at 6, and the first point's x at 10. With 5 points, a degree of 5
    // is above count - 1, 0xFFFFFFFF reads as -1, and a count of 6 needs more bytes than there
    // are.
    std::vector<Case> cases = {
        {"degree 0", withInt(curve, 0)},
        {"degree above count - 1", withInt(curve, 5)},
        {"negative degree", withInt(curve, 0xFFFFFFFF)},
        {"one point", withInt(curve + 6, 1)},
        {"count beyond the bytes", withInt(curve + 6, 6)},
        {"huge count", withInt(curve + 6, 0x7FFFFFFF)},
        {"loop flag 2", [&] {
             std::vector<unsigned char> bytes = good;
             bytes[curve + 4] = 2;
             return bytes;
         }()},
        {"point not finite", notFinite},
    };
    for (const Case& c : cases) {
        Stream loading;
        EXPECT_FALSE(loading.Load(c.bytes)) << c.what;
        // A refused load leaves no objects behind, not even the holder whose fields were read
        // before the curve.
        EXPECT_EQ(loading.GetObjectCount(), 0) << c.what;
    }
}

} // namespace
