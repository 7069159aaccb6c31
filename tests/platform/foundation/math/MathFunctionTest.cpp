/*
 * Measures the deterministic float functions of Math against the double functions of the C
 * library, counting the error in float ulps of the double result, and checks their special values
 * and a set of fixed result bits. Most inputs come from three generators: evenly strided bit
 * patterns, evenly spaced grids, and the neighbourhoods of multiples of pi/2, concatenated per
 * function. MaxUlpError and the two-argument loops keep the worst error and the input that caused
 * it. They fail when it exceeds one ulp and record the maximum as a test property.
 */
#include "platform/foundation/math/Math.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

// The deterministic functions against libm's double functions (the closest thing to the exact
// value at hand), measured in float ulps of the exact value.

namespace {

double UlpError(float ours, double exact)
{
    // When a NaN is expected, only a NaN result scores 0, and anything else is infinitely wrong.
    if (std::isnan(exact))
        return std::isnan(ours) ? 0.0 : std::numeric_limits<double>::infinity();
    float rounded = static_cast<float>(exact);
    // When the exact value overflows float, or our result is infinite, only an exact match with
    // the rounded value is accepted.
    if (std::isinf(rounded) || std::isinf(ours))
        return ours == rounded ? 0.0 : std::numeric_limits<double>::infinity();
    int exponent;
    // frexp places |exact| in [2^(e-1), 2^e), where floats with a 24-bit significand lie 2^(e-24)
    // apart; the spacing is clamped at 2^-149, the subnormal step. For exact = 1.5, e = 1 and the
    // ulp is 2^-23.
    std::frexp(std::fabs(exact), &exponent);
    double ulp = std::ldexp(1.0, std::max(exponent - 24, -149));
    return std::fabs(static_cast<double>(ours) - exact) / ulp;
}

// Every finite float of one sign whose bit pattern lies in [from, to], every stride-th one.
std::vector<float> BitPatternSweep(uint32_t from, uint32_t to, uint32_t stride, bool bothSigns = true)
{
    std::vector<float> values;
    // The counter is 64-bit so that bits += stride cannot wrap past 2^32 and loop forever when to
    // lies near the top of the range.
    for (uint64_t bits = from; bits <= to; bits += stride) {
        float v = std::bit_cast<float>(static_cast<uint32_t>(bits));
        values.push_back(v);
        // Negating bit pattern 0 gives -0, so zero appears with both signs.
        if (bothSigns)
            values.push_back(-v);
    }
    return values;
}

std::vector<float> Grid(double low, double high, int count)
{
    std::vector<float> values;
    // Produces count + 1 values with both ends included, each computed in double and rounded once;
    // Grid(-1, 1, 1000000) steps by 2e-6.
    for (int i = 0; i <= count; ++i)
        values.push_back(static_cast<float>(low + (high - low) * i / count));
    return values;
}

// The floats nearest to the multiples of pi/2 and their neighbours, where the reduction cancels.
std::vector<float> NearMultiplesOfHalfPi()
{
    std::vector<float> values;
    for (int k = -20000; k <= 20000; ++k) {
        // The multiple is formed in double and rounded to float once, and with its two neighbours
        // this gives 3 * 40001 = 120003 inputs.
        float x = static_cast<float>(k * 1.5707963267948966);
        values.push_back(x);
        values.push_back(std::nextafter(x, std::numeric_limits<float>::infinity()));
        values.push_back(std::nextafter(x, -std::numeric_limits<float>::infinity()));
    }
    return values;
}

template <class Ours, class Exact>
double MaxUlpError(const std::vector<float>& inputs, Ours ours, Exact exact, float* worstInput)
{
    double worst = 0.0;
    for (float x : inputs) {
        // The reference is evaluated at the same float input widened to double, so the error
        // measures the function and not the rounding of the argument.
        double error = UlpError(ours(x), exact(static_cast<double>(x)));
        if (!(error <= worst)) {
            worst = error;
            *worstInput = x;
        }
    }
    return worst;
}

std::vector<float> Concatenate(std::initializer_list<std::vector<float>> parts)
{
    std::vector<float> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

struct UnaryCase {
    const char* name;
    float (*ours)(float);
    double (*exact)(double);
    std::vector<float> inputs;
};

TEST(MathFunctionTest, UnaryFunctionsAreWithinOneUlpOverDenseTables)
{
    // Every 2039th float of the whole range (large arguments exercise the long reduction), a fine
    // grid where the functions are used, and the hard spots of each function.
    const std::vector<float> everyFloat = BitPatternSweep(0, 0x7F7FFFFF, 2039);
    // Each case pairs a Math function with its double reference and its own inputs. The inverse
    // sine and cosine sweep a narrower bit range with a finer stride. Exp uses a grid from -104 to
    // 89, whose ends are checked against zero and infinity in the special-value test.
    const std::vector<UnaryCase> cases = {
        {"Sin", Math::Sin, [](double x) { return std::sin(x); },
         Concatenate({everyFloat, Grid(-50.0, 50.0, 1000000), NearMultiplesOfHalfPi()})},
        {"Cos", Math::Cos, [](double x) { return std::cos(x); },
         Concatenate({everyFloat, Grid(-50.0, 50.0, 1000000), NearMultiplesOfHalfPi()})},
        {"Tan", Math::Tan, [](double x) { return std::tan(x); },
         Concatenate({everyFloat, Grid(-50.0, 50.0, 1000000), NearMultiplesOfHalfPi()})},
        {"ATan", Math::ATan, [](double x) { return std::atan(x); }, Concatenate({everyFloat, Grid(-20.0, 20.0, 1000000)})},
        {"ASin", Math::ASin, [](double x) { return std::asin(x); },
         Concatenate({BitPatternSweep(0, 0x3F800000, 509), Grid(-1.0, 1.0, 1000000)})},
        {"ACos", Math::ACos, [](double x) { return std::acos(x); },
         Concatenate({BitPatternSweep(0, 0x3F800000, 509), Grid(-1.0, 1.0, 1000000)})},
        {"Exp", Math::Exp, [](double x) { return std::exp(x); },
         Concatenate({BitPatternSweep(0, 0x42D00000, 557), Grid(-104.0, 89.0, 1000000)})},
    };
    for (const auto& c : cases) {
        float worstInput = 0.0f;
        double worst = MaxUlpError(c.inputs, c.ours, c.exact, &worstInput);
        EXPECT_LE(worst, 1.0) << c.name << " at " << worstInput;
        // The worst error is stored as a test property for the report, even when the test passes.
        RecordProperty(std::string(c.name) + "_max_ulp", std::to_string(worst));
    }
}

TEST(MathFunctionTest, ATan2IsWithinOneUlpOverAGridOfBothArguments)
{
    // A stride of 2139095 leaves 1001 bit patterns up to 0x7F7FFFFF, each taken with both signs,
    // plus 401 grid values. That gives 2403 values per argument and about 5.8 million pairs.
    std::vector<float> axis = BitPatternSweep(0, 0x7F7FFFFF, 2139095);
    auto grid = Grid(-3.0, 3.0, 400);
    axis.insert(axis.end(), grid.begin(), grid.end());
    double worst = 0.0;
    float worstY = 0.0f, worstX = 0.0f;
    for (float y : axis) {
        for (float x : axis) {
            double error = UlpError(Math::ATan2(y, x), std::atan2(static_cast<double>(y), static_cast<double>(x)));
            if (!(error <= worst)) {
                worst = error;
                worstY = y;
                worstX = x;
            }
        }
    }
    EXPECT_LE(worst, 1.0) << "at y " << worstY << " x " << worstX;
    RecordProperty("ATan2_max_ulp", std::to_string(worst));
}

TEST(MathFunctionTest, PowIsWithinOneUlpOverBasesAndExponents)
{
    // Only positive bases are used, one in every 65521 bit patterns, starting at pattern 1 so that
    // zero is left to the special-value test.
    std::vector<float> bases = BitPatternSweep(1, 0x7F7FFFFF, 65521, false);
    // 161 grid exponents from -4 to 4 in steps of 0.05, followed by the listed extras.
    std::vector<float> exponents = Grid(-4.0, 4.0, 160);
    for (float e : {0.5f, -0.5f, 1.0f / 3.0f, 7.0f, -7.0f, 12.0f, 30.0f, -30.0f, 100.0f, 1e-3f})
        exponents.push_back(e);
    double worst = 0.0;
    float worstBase = 0.0f, worstExponent = 0.0f;
    // Captures worst and its arguments by reference, so both loops below update one running
    // maximum.
    auto measure = [&](float b, float e) {
        double error = UlpError(Math::Pow(b, e), std::pow(static_cast<double>(b), static_cast<double>(e)));
        if (!(error <= worst)) {
            worst = error;
            worstBase = b;
            worstExponent = e;
        }
    };
    for (float b : bases) {
        for (float e : exponents)
            measure(b, e);
    }
    // Negative bases with integer exponents; the sign follows the parity.
    for (float b : Grid(-10.0, -0.01, 2000)) {
        for (float e : {1.0f, 2.0f, 3.0f, -3.0f, 9.0f, 10.0f, -11.0f})
            measure(b, e);
    }
    EXPECT_LE(worst, 1.0) << "at " << worstBase << " ^ " << worstExponent;
    RecordProperty("Pow_max_ulp", std::to_string(worst));
}

bool SameValue(float a, float b)
{
    // Any NaN matches any other NaN regardless of payload; otherwise the bits are compared, so 0
    // and -0 differ.
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b);
}

TEST(MathFunctionTest, SpecialValuesFollowTheCStandard)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    // Zeros, infinities, NaN and subnormals (whose sine and arc sine are the argument itself).
    const float unary[] = {0.0f, -0.0f, inf, -inf, nan, 1e-40f, -1e-40f};
    for (float x : unary) {
        EXPECT_TRUE(SameValue(Math::Sin(x), std::sin(x))) << "Sin " << x;
        EXPECT_TRUE(SameValue(Math::Cos(x), std::cos(x))) << "Cos " << x;
        EXPECT_TRUE(SameValue(Math::Tan(x), std::tan(x))) << "Tan " << x;
        EXPECT_TRUE(SameValue(Math::ATan(x), std::atan(x))) << "ATan " << x;
        EXPECT_TRUE(SameValue(Math::ASin(x), std::asin(x))) << "ASin " << x;
        EXPECT_TRUE(SameValue(Math::ACos(x), std::acos(x))) << "ACos " << x;
        EXPECT_TRUE(SameValue(Math::Exp(x), std::exp(x))) << "Exp " << x;
    }
    // Every pair with a special argument; pairs of ordinary numbers are covered by the tables.
    const float special[] = {0.0f, -0.0f, inf, -inf, nan};
    const float any[] = {0.0f, -0.0f, inf, -inf, nan, 1.0f, -1.0f, 2.0f, -2.0f, 0.5f, -0.5f, 3.0f, -3.0f, 2.5f, -2.5f};
    for (float a : special) {
        for (float b : any) {
            // Both argument orders are tried, so each special value meets every entry of any in
            // either position.
            EXPECT_TRUE(SameValue(Math::ATan2(a, b), std::atan2(a, b))) << "ATan2 " << a << ", " << b;
            EXPECT_TRUE(SameValue(Math::ATan2(b, a), std::atan2(b, a))) << "ATan2 " << b << ", " << a;
            EXPECT_TRUE(SameValue(Math::Pow(a, b), std::pow(a, b))) << "Pow " << a << " ^ " << b;
            EXPECT_TRUE(SameValue(Math::Pow(b, a), std::pow(b, a))) << "Pow " << b << " ^ " << a;
        }
    }
    // Arguments just beyond [-1, 1] in magnitude, and a negative base with a non-integer exponent,
    // give NaN.
    EXPECT_TRUE(std::isnan(Math::ASin(1.0000001f)));
    EXPECT_TRUE(std::isnan(Math::ACos(-1.0000001f)));
    EXPECT_TRUE(std::isnan(Math::Pow(-2.0f, 0.5f)));
    // Exp overflows to infinity at 89 and underflows to zero at -104, and 10^39 is beyond the
    // float range.
    EXPECT_EQ(Math::Exp(89.0f), inf);
    EXPECT_EQ(Math::Exp(-104.0f), 0.0f);
    EXPECT_EQ(Math::Pow(2.0f, 10.0f), 1024.0f);
    EXPECT_EQ(Math::Pow(-2.0f, 3.0f), -8.0f);
    EXPECT_EQ(Math::Pow(10.0f, 39.0f), inf);
}

// Golden bits (the correctly rounded values): the results must not change on any machine or with
// any change of the code that is not made on purpose, or recorded replays would not reproduce.
TEST(MathFunctionTest, GoldenBitsStayTheSame)
{
    struct Golden {
        float value;
        uint32_t bits;
    };
    const Golden golden[] = {
        {Math::Sin(0.5f), 0x3EF57744u},
        {Math::Cos(0.5f), 0x3F60A940u},
        {Math::Tan(1.25f), 0x40409CCAu},
        {Math::ATan2(-0.75f, -2.0f), 0xC03219C1u},
        {Math::ASin(0.3f), 0x3E9C00ADu},
        {Math::ACos(-0.3f), 0x3FF01006u},
        {Math::Exp(-2.5f), 0x3DA81C2Eu},
        {Math::Pow(1.7f, 2.3f), 0x4058E063u},
        {Math::Sin(1e30f), 0xBF4A89B0u},
    };
    // The comparison goes through bit_cast, so a difference in the last bit or in the sign of zero
    // fails.
    for (size_t i = 0; i < std::size(golden); ++i)
        EXPECT_EQ(std::bit_cast<uint32_t>(golden[i].value), golden[i].bits) << "golden " << i;
}

} // namespace
