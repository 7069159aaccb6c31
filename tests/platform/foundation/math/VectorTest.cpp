/*
 * Checks that Normalize on the float and double vectors returns the previous length and scales the
 * vector to unit length. A vector below a small zero tolerance instead becomes the zero vector,
 * and Normalize returns 0 for it. The file also checks that the cross product follows the
 * right-hand rule.
 */
#include "platform/foundation/math/Vector2.h"
#include "platform/foundation/math/Vector3.h"

#include <gtest/gtest.h>

namespace {

TEST(VectorTest, NormalizeReturnsTheLengthAndLeavesANearZeroVectorAtZero)
{
    struct Case {
        Vector3 v;
        float length;
        Vector3 unit;
    };
    // The length 5e-7 * sqrt(3), about 8.7e-7, still counts as zero while 2e-6 is normalised, so
    // the float tolerance lies between them.
    const Case cases[] = {
        {{3, 4, 0}, 5, {0.6f, 0.8f, 0}},
        {{0, 0, -2}, 2, {0, 0, -1}},
        {{0, 0, 0}, 0, {0, 0, 0}},
        {{1e-7f, 0, 0}, 0, {0, 0, 0}},    // below the zero tolerance: no division by a tiny length
        {{5e-7f, 5e-7f, 5e-7f}, 0, {0, 0, 0}},
        {{2e-6f, 0, 0}, 2e-6f, {1, 0, 0}}, // above it: normalised
    };
    for (const auto& c : cases) {
        Vector3 v = c.v;
        EXPECT_FLOAT_EQ(v.Normalize(), c.length) << c.v.x << " " << c.v.y << " " << c.v.z;
        EXPECT_FLOAT_EQ(v.x, c.unit.x);
        EXPECT_FLOAT_EQ(v.y, c.unit.y);
        EXPECT_FLOAT_EQ(v.z, c.unit.z);
    }
    Vector2 flat(1e-8f, 0);
    EXPECT_EQ(flat.Normalize(), 0.0f);
    EXPECT_EQ(flat, Vector2(0, 0));
    Vector3d wide(0, 1e-9, 0);
    EXPECT_EQ(wide.Normalize(), 0.0);
    EXPECT_EQ(wide, Vector3d(0, 0, 0));
}

TEST(VectorTest, CrossProductIsRightHanded)
{
    EXPECT_EQ(Vector3::UnitX().Cross(Vector3::UnitY()), Vector3::UnitZ());
    EXPECT_EQ(Vector3::UnitY().Cross(Vector3::UnitZ()), Vector3::UnitX());
    EXPECT_EQ(Vector3::UnitZ().Cross(Vector3::UnitX()), Vector3::UnitY());
    Vector3 a(1, 2, 3), b(-4, 5, 0.5f);
    Vector3 c = a.Cross(b);
    EXPECT_FLOAT_EQ(c.Dot(a), 0.0f);
    EXPECT_FLOAT_EQ(c.Dot(b), 0.0f);
    // The expected value spells out (a.y b.z - a.z b.y, a.z b.x - a.x b.z, a.x b.y - a.y b.x).
    EXPECT_EQ(c, Vector3(2 * 0.5f - 3 * 5, 3 * -4 - 1 * 0.5f, 1 * 5 - 2 * -4));
}

} // namespace
