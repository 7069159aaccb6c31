/*
 * Pins the Random generator. Fixed seeds must yield fixed 64-bit and double values, equal seeds
 * must agree over 1000 draws, and SetSeed must restart the sequence. GetDouble must stay in [0, 1)
 * with a mean near one half.
 */
#include "platform/utility/Random.h"

#include <gtest/gtest.h>

namespace {

// Golden sequences from the published algorithms (splitmix64 seeding, xoshiro256**). Recorded
// runs replay with these numbers: they may never change.
TEST(RandomTest, GoldenSequences)
{
    Random zero(0);
    const uint64_t seedZero[] = {0x99ec5f36cb75f2b4ull, 0xbf6e1f784956452aull, 0x1a5f849d4933e6e0ull,
                                 0x6aa594f1262d2d2cull, 0xbba5ad4a1f842e59ull};
    for (uint64_t expected : seedZero)
        EXPECT_EQ(zero.GetUInt64(), expected);

    Random credit(12345);
    EXPECT_EQ(credit.GetDouble(), 0.7438081631565894);
    EXPECT_EQ(credit.GetDouble(), 0.13004553462783452);
    EXPECT_EQ(credit.GetDouble(), 0.9633344930128545);
    EXPECT_EQ(credit.GetUInt64(), 0xc60048c4e96e033ull);
}

TEST(RandomTest, TheSameSeedGivesTheSameSequence)
{
    Random a(987654321), b(987654321), c(987654322);
    bool differs = false;
    for (int i = 0; i < 1000; ++i) {
        double x = a.GetDouble();
        EXPECT_EQ(x, b.GetDouble());
        differs |= x != c.GetDouble();
    }
    EXPECT_TRUE(differs);
    // Reseeding must discard all earlier state, so this matches the first double drawn from a
    // fresh Random(12345).
    a.SetSeed(12345);
    EXPECT_EQ(a.GetDouble(), 0.7438081631565894);
}

TEST(RandomTest, DoublesLieInTheHalfOpenUnitInterval)
{
    Random random(42);
    double sum = 0.0;
    const int count = 200000;
    for (int i = 0; i < count; ++i) {
        double x = random.GetDouble();
        ASSERT_GE(x, 0.0);
        ASSERT_LT(x, 1.0);
        sum += x;
    }
    // For 200000 uniform draws the standard error of the mean is about 0.289 / 447 ≈ 0.00065, so
    // 0.005 is nearly eight of them.
    EXPECT_NEAR(sum / count, 0.5, 0.005);
}

} // namespace
