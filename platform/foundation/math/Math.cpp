#include "platform/foundation/math/Math.h"

#include <bit>
#include <cstdint>
#include <limits>

// Everything below works in double precision on float arguments: a float has 24 significant
// bits, so products and differences of floats are often exact in double, and a double result
// with a relative error near 2^-50 rounds to the float nearest the exact value in all but
// extremely rare ties, which are still within 1 ulp.

namespace {

constexpr double kPi = 3.141592653589793;       // 0x1.921fb54442d18p+1
constexpr double kHalfPi = 1.5707963267948966;  // 0x1.921fb54442d18p+0
constexpr double kTwoOverPi = 0.6366197723675814;
// pi/2 split: the first 33 bits, so that k * kHalfPiHigh is exact for |k| < 2^20, and the rest.
constexpr double kHalfPiHigh = 0x1.921fb544p+0;
constexpr double kHalfPiLow = 0x1.0b4611a626331p-34;
// ln 2 split the same way.
constexpr double kLn2High = 0x1.62e42feep-1;
constexpr double kLn2Low = 0x1.a39ef35793c76p-33;
constexpr double kInvLn2 = 1.4426950408889634;

// Binary digits of 2/pi: bit i (weight 2^-i, i >= 1) is bit 31 - (i - 1) % 32 of word (i - 1) / 32.
// 384 bits reach past the last bit a float argument needs (about bit 200).
constexpr uint32_t kTwoOverPiBits[] = {
    0xA2F9836E, 0x4E441529, 0xFC2757D1, 0xF534DDC0, 0xDB629599, 0x3C439041,
    0xFE5163AB, 0xDEBBC561, 0xB7246E3A, 0x424DD2E0, 0x06492EEA, 0x09D1921C,
};

float QuietNaN() { return std::numeric_limits<float>::quiet_NaN(); }

// 2^k for a k in the normal range of double.
double PowerOfTwo(int k) { return std::bit_cast<double>(static_cast<uint64_t>(k + 1023) << 52); }

// The 32 bits of 2/pi from bit index `first` on; bits at index 0 and below are zero.
uint32_t TwoOverPiWord(int first)
{
    int offset = first - 1;
    if (offset <= -32)
        return 0;
    if (offset < 0)
        return kTwoOverPiBits[0] >> -offset;
    int word = offset / 32;
    int shift = offset % 32;
    uint64_t pair = (static_cast<uint64_t>(kTwoOverPiBits[word]) << 32) | kTwoOverPiBits[word + 1];
    return static_cast<uint32_t>(pair >> (32 - shift));
}

// x = k * pi/2 + r with |r| <= pi/4 (about); returns k mod 4 and r in double.
int ReduceHalfPi(float x, double& r)
{
    double d = x;
    if (std::fabs(d) < 524288.0) {
        // Cody and Waite: k * kHalfPiHigh is exact, so the first subtraction loses nothing.
        double k = std::floor(d * kTwoOverPi + 0.5);
        r = (d - k * kHalfPiHigh) - k * kHalfPiLow;
        return static_cast<int>(static_cast<int64_t>(k) & 3);
    }
    // Payne and Hanek for large arguments: x = m * 2^e with a 24-bit integer m. The bits of 2/pi
    // before index e - 1 only add multiples of 4 to x * 2/pi, so 128 bits from there give the
    // quadrant and a fraction with about 100 bits to spare.
    uint32_t bits = std::bit_cast<uint32_t>(std::fabs(x));
    int e = static_cast<int>(bits >> 23) - 150;
    uint64_t m = (bits & 0x7FFFFF) | 0x800000;
    int first = e - 1;
    unsigned __int128 window = (static_cast<unsigned __int128>(TwoOverPiWord(first)) << 96)
        | (static_cast<unsigned __int128>(TwoOverPiWord(first + 32)) << 64)
        | (static_cast<unsigned __int128>(TwoOverPiWord(first + 64)) << 32)
        | TwoOverPiWord(first + 96);
    // x * 2/pi mod 4 = product * 2^-126; unsigned arithmetic keeps exactly the low 128 bits.
    unsigned __int128 product = window * m;
    int quadrant = static_cast<int>(product >> 126);
    unsigned __int128 fractionBits = product << 2; // fraction * 2^128
    // Round to the nearest quadrant: a fraction of one half or more counts from the next one.
    __int128 fraction = static_cast<__int128>(fractionBits);
    if (fraction < 0)
        quadrant += 1;
    double high = static_cast<double>(static_cast<int64_t>(fraction >> 64));
    double low = static_cast<double>(static_cast<uint64_t>(fraction));
    r = (high * 0x1p-64 + low * 0x1p-128) * kHalfPi;
    if (x < 0) {
        r = -r;
        quadrant = -quadrant;
    }
    return quadrant & 3;
}

// sin and cos for |r| <= pi/4 + a little: Taylor series, the first omitted term below 2^-54.
double SinKernel(double r)
{
    double r2 = r * r;
    double p = -1.0 / 1307674368000.0;
    p = p * r2 + 1.0 / 6227020800.0;
    p = p * r2 - 1.0 / 39916800.0;
    p = p * r2 + 1.0 / 362880.0;
    p = p * r2 - 1.0 / 5040.0;
    p = p * r2 + 1.0 / 120.0;
    p = p * r2 - 1.0 / 6.0;
    return r + r * r2 * p;
}

double CosKernel(double r)
{
    double r2 = r * r;
    double p = 1.0 / 20922789888000.0;
    p = p * r2 - 1.0 / 87178291200.0;
    p = p * r2 + 1.0 / 479001600.0;
    p = p * r2 - 1.0 / 3628800.0;
    p = p * r2 + 1.0 / 40320.0;
    p = p * r2 - 1.0 / 720.0;
    p = p * r2 + 1.0 / 24.0;
    p = p * r2 - 0.5;
    return 1.0 + r2 * p;
}

// atan(t) for finite t >= 0.
double ATanKernel(double t)
{
    bool inverted = t > 1.0;
    if (inverted)
        t = 1.0 / t;
    // Two halvings, atan(t) = 2 atan(t / (1 + sqrt(1 + t^2))), bring t below tan(pi/16) = 0.199,
    // where the series below has its first omitted term under 2^-60.
    t = t / (1.0 + std::sqrt(1.0 + t * t));
    t = t / (1.0 + std::sqrt(1.0 + t * t));
    double t2 = t * t;
    double p = -1.0 / 23.0;
    p = p * t2 + 1.0 / 21.0;
    p = p * t2 - 1.0 / 19.0;
    p = p * t2 + 1.0 / 17.0;
    p = p * t2 - 1.0 / 15.0;
    p = p * t2 + 1.0 / 13.0;
    p = p * t2 - 1.0 / 11.0;
    p = p * t2 + 1.0 / 9.0;
    p = p * t2 - 1.0 / 7.0;
    p = p * t2 + 1.0 / 5.0;
    p = p * t2 - 1.0 / 3.0;
    double a = 4.0 * (t + t * t2 * p);
    return inverted ? kHalfPi - a : a;
}

// atan2 for finite or infinite y and x, not both zero, neither NaN.
double ATan2Kernel(double y, double x)
{
    double ay = std::fabs(y);
    double ax = std::fabs(x);
    double a;
    if (std::isinf(ay))
        a = std::isinf(ax) ? kHalfPi * 0.5 : kHalfPi;
    else if (std::isinf(ax))
        a = 0.0;
    else if (ay <= ax)
        a = ATanKernel(ay / ax);
    else
        a = kHalfPi - ATanKernel(ax / ay);
    if (std::signbit(x))
        a = kPi - a;
    return std::signbit(y) ? -a : a;
}

// e^t for |t| <= 200.
double ExpKernel(double t)
{
    double k = std::floor(t * kInvLn2 + 0.5);
    double r = (t - k * kLn2High) - k * kLn2Low; // |r| <= ln2 / 2 + a little
    double p = 1.0 / 6227020800.0;
    p = p * r + 1.0 / 479001600.0;
    p = p * r + 1.0 / 39916800.0;
    p = p * r + 1.0 / 3628800.0;
    p = p * r + 1.0 / 362880.0;
    p = p * r + 1.0 / 40320.0;
    p = p * r + 1.0 / 5040.0;
    p = p * r + 1.0 / 720.0;
    p = p * r + 1.0 / 120.0;
    p = p * r + 1.0 / 24.0;
    p = p * r + 1.0 / 6.0;
    p = p * r + 0.5;
    p = p * r + 1.0;
    p = p * r + 1.0;
    return p * PowerOfTwo(static_cast<int>(k));
}

// ln x for a positive finite double x in the normal range.
double LogKernel(double x)
{
    uint64_t bits = std::bit_cast<uint64_t>(x);
    int e = static_cast<int>(bits >> 52) - 1023;
    double m = std::bit_cast<double>((bits & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull); // [1, 2)
    if (m > 1.4142135623730951) {
        m *= 0.5;
        e += 1;
    }
    // ln m = 2 atanh(s) with s = (m - 1) / (m + 1), |s| <= 0.1716.
    double s = (m - 1.0) / (m + 1.0);
    double s2 = s * s;
    double p = 1.0 / 23.0;
    p = p * s2 + 1.0 / 21.0;
    p = p * s2 + 1.0 / 19.0;
    p = p * s2 + 1.0 / 17.0;
    p = p * s2 + 1.0 / 15.0;
    p = p * s2 + 1.0 / 13.0;
    p = p * s2 + 1.0 / 11.0;
    p = p * s2 + 1.0 / 9.0;
    p = p * s2 + 1.0 / 7.0;
    p = p * s2 + 1.0 / 5.0;
    p = p * s2 + 1.0 / 3.0;
    double logM = 2.0 * (s + s * s2 * p);
    return e * kLn2High + (e * kLn2Low + logM);
}

// Whether a finite float is an integer, and whether it is an odd one.
bool IsInteger(float y) { return std::floor(y) == y; }
bool IsOddInteger(float y)
{
    // Floats of magnitude 2^24 and above are all even.
    return IsInteger(y) && std::fabs(y) < 16777216.0f && (static_cast<int32_t>(y) & 1) != 0;
}

} // namespace

float Math::Sin(float radians)
{
    if (!std::isfinite(radians))
        return QuietNaN();
    if (radians == 0.0f)
        return radians; // keeps the sign of zero
    double r;
    switch (ReduceHalfPi(radians, r)) {
    case 0: return static_cast<float>(SinKernel(r));
    case 1: return static_cast<float>(CosKernel(r));
    case 2: return static_cast<float>(-SinKernel(r));
    default: return static_cast<float>(-CosKernel(r));
    }
}

float Math::Cos(float radians)
{
    if (!std::isfinite(radians))
        return QuietNaN();
    double r;
    switch (ReduceHalfPi(radians, r)) {
    case 0: return static_cast<float>(CosKernel(r));
    case 1: return static_cast<float>(-SinKernel(r));
    case 2: return static_cast<float>(-CosKernel(r));
    default: return static_cast<float>(SinKernel(r));
    }
}

float Math::Tan(float radians)
{
    if (!std::isfinite(radians))
        return QuietNaN();
    if (radians == 0.0f)
        return radians; // keeps the sign of zero
    double r;
    int quadrant = ReduceHalfPi(radians, r);
    double s = SinKernel(r);
    double c = CosKernel(r);
    return static_cast<float>((quadrant & 1) ? -c / s : s / c);
}

float Math::ATan(float value)
{
    if (std::isnan(value))
        return value;
    if (std::isinf(value))
        return static_cast<float>(value < 0 ? -kHalfPi : kHalfPi);
    double a = ATanKernel(std::fabs(static_cast<double>(value)));
    return static_cast<float>(std::signbit(value) ? -a : a);
}

float Math::ATan2(float y, float x)
{
    if (std::isnan(y) || std::isnan(x))
        return QuietNaN();
    if (y == 0.0f) {
        // atan2(+-0, x) is +-0 for x > 0 or x = +0, and +-pi for x < 0 or x = -0.
        if (std::signbit(x))
            return static_cast<float>(std::signbit(y) ? -kPi : kPi);
        return y;
    }
    if (x == 0.0f)
        return static_cast<float>(y < 0 ? -kHalfPi : kHalfPi);
    return static_cast<float>(ATan2Kernel(y, x));
}

float Math::ASin(float value)
{
    if (!(std::fabs(value) <= 1.0f))
        return QuietNaN();
    if (value == 0.0f)
        return value; // keeps the sign of zero
    double x = value;
    // (1 - x)(1 + x) is exact in double for a float x of magnitude 1/2 or more, where it matters.
    return static_cast<float>(ATan2Kernel(x, std::sqrt((1.0 - x) * (1.0 + x))));
}

float Math::ACos(float value)
{
    if (!(std::fabs(value) <= 1.0f))
        return QuietNaN();
    double x = value;
    return static_cast<float>(ATan2Kernel(std::sqrt((1.0 - x) * (1.0 + x)), x));
}

float Math::Exp(float value)
{
    if (std::isnan(value))
        return value;
    // e^89 is beyond the float range and e^-104 below its smallest subnormal.
    if (value > 100.0f)
        return std::numeric_limits<float>::infinity();
    if (value < -110.0f)
        return 0.0f;
    return static_cast<float>(ExpKernel(value));
}

float Math::Pow(float base, float exponent)
{
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    if (exponent == 0.0f || base == 1.0f)
        return 1.0f;
    if (std::isnan(base) || std::isnan(exponent))
        return QuietNaN();
    bool odd = std::isfinite(exponent) && IsOddInteger(exponent);
    if (std::isinf(exponent)) {
        float magnitude = std::fabs(base);
        if (magnitude == 1.0f)
            return 1.0f;
        bool grows = (magnitude > 1.0f) == (exponent > 0);
        return grows ? kInfinity : 0.0f;
    }
    if (base == 0.0f) {
        float result = exponent < 0 ? kInfinity : 0.0f;
        return odd ? std::copysign(result, base) : result;
    }
    if (std::isinf(base)) {
        float result = exponent < 0 ? 0.0f : kInfinity;
        return (odd && base < 0) ? -result : result;
    }
    bool negative = false;
    if (base < 0) {
        if (!IsInteger(exponent))
            return QuietNaN();
        negative = odd;
    }
    double t = static_cast<double>(exponent) * LogKernel(std::fabs(static_cast<double>(base)));
    float magnitude;
    if (t > 200.0)
        magnitude = kInfinity;
    else if (t < -200.0)
        magnitude = 0.0f;
    else
        magnitude = static_cast<float>(ExpKernel(t));
    return negative ? -magnitude : magnitude;
}
