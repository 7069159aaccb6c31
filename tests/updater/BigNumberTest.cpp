/*
 * Checks BigNumber's multi-digit arithmetic against GMP, which serves as the reference. Each
 * randomized test builds operands with Operands, runs the BigNumber routine into std::vector
 * buffers, then imports the same digits into GMP and compares the values. Digits are stored least
 * significant first, the order ToMpz hands to mpz_import. Fixed seeds make every run draw the same
 * operands, so a reported round number reproduces. Operands shorter than a routine's length are
 * padded with zero high digits, which keeps their value but exercises leading-zero handling.
 */
#include "tools/updater/BigNumber.h"

#include <gmp.h>
#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// Owns one GMP integer for the scope of a test step; copying is deleted so each mpz_t is cleared
// exactly once.
struct Mpz {
    mpz_t value;
    Mpz() { mpz_init(value); }
    ~Mpz() { mpz_clear(value); }
    Mpz(const Mpz&) = delete;
    Mpz& operator=(const Mpz&) = delete;
};

void ToMpz(Mpz& out, const BigDigit* digits, int count)
{
    // Order -1 takes digits[0] as the least significant word, endian 0 uses the host's byte order
    // inside each digit, and nails 0 uses every bit, so with 32-bit digits {1, 2} becomes 2 * 2^32
    // + 1.
    mpz_import(out.value, static_cast<size_t>(count), -1, sizeof(BigDigit), 0, 0, digits);
}

// Compares by value, so high zero digits in the buffer do not matter: a two-digit {5, 0} equals 5.
bool Equals(const BigDigit* digits, int count, const mpz_t expected)
{
    Mpz actual;
    ToMpz(actual, digits, count);
    return mpz_cmp(actual.value, expected) == 0;
}

// Operands of the shapes that stress the digit arithmetic: random digits, runs of all-ones and of
// zeros, and a top digit with its top bit set or clear.
class Operands {
public:
    explicit Operands(uint64_t seed) : mRandom(seed) {}

    // Returns exactly `digits` digits with a nonzero top digit, so the value really has the
    // requested length.
    std::vector<BigDigit> Make(int digits, bool topBitSet)
    {
        std::vector<BigDigit> a(static_cast<size_t>(digits));
        // Shape 1 turns about a third of the digits into all-ones and shape 2 about a third into
        // zeros; shapes 0 and 3 leave every digit random.
        const int shape = static_cast<int>(mRandom() % 4);
        for (auto& d : a) {
            const uint32_t r = static_cast<uint32_t>(mRandom());
            d = shape == 1 && r % 3 == 0 ? 0xffffffffu : shape == 2 && r % 3 == 0 ? 0 : r;
        }
        BigDigit& top = a.back();
        // A zero top digit would shorten the number, so it becomes 1 before its top bit is
        // adjusted.
        if (top == 0)
            top = 1;
        if (topBitSet)
            top |= 0x80000000u;
        else
            top = (top & 0x7fffffffu) | 1;
        return a;
    }
    // Inclusive on both ends: Between(1, 3) maps the random value modulo 3 onto 1, 2 or 3.
    // Requires high >= low.
    int Between(int low, int high) { return low + static_cast<int>(mRandom() % uint64_t(high - low + 1)); }
    bool Coin() { return mRandom() & 1; }

private:
    std::mt19937_64 mRandom;
};

} // namespace

TEST(BigNumber, MultiplyMatchesGmp)
{
    Operands operands(1);
    for (int round = 0; round < 3000; ++round) {
        const int digits = operands.Between(1, kBigMaxDigits);
        const auto b = operands.Make(digits, operands.Coin());
        const auto c = operands.Make(operands.Between(1, digits), operands.Coin());
        // BigMultiply takes one length for both factors, so the shorter c is padded with zeros to
        // `digits`; the product buffer holds 2 * digits digits, the most such a product needs.
        std::vector<BigDigit> cPadded(c);
        cPadded.resize(static_cast<size_t>(digits), 0);
        std::vector<BigDigit> a(2 * static_cast<size_t>(digits));
        BigMultiply(a.data(), b.data(), cPadded.data(), digits);
        Mpz mb, mc, expected;
        ToMpz(mb, b.data(), digits);
        // GMP gets the unpadded c, so a match shows the padding digits were treated as zeros.
        ToMpz(mc, c.data(), static_cast<int>(c.size()));
        mpz_mul(expected.value, mb.value, mc.value);
        ASSERT_TRUE(Equals(a.data(), 2 * digits, expected.value)) << "round " << round;
    }
}

TEST(BigNumber, DivideMatchesGmp)
{
    Operands operands(2);
    for (int round = 0; round < 4000; ++round) {
        const int dDigits = operands.Between(1, kBigMaxDigits);
        // The dividend has at least as many digits as the divisor and may reach twice the maximum,
        // as a product of two maximum-length numbers would.
        const int cDigits = operands.Between(dDigits, 2 * kBigMaxDigits);
        const auto c = operands.Make(cDigits, operands.Coin());
        // Even rounds set the high bit of the divisor's top digit and odd rounds leave it clear,
        // and padding to dDigits may put zero digits above it, so both normalized and unnormalized
        // divisors occur.
        const auto d = operands.Make(operands.Between(1, dDigits), round % 2 == 0);
        std::vector<BigDigit> dPadded(d);
        dPadded.resize(static_cast<size_t>(dDigits), 0);
        std::vector<BigDigit> quotient(static_cast<size_t>(cDigits)), remainder(static_cast<size_t>(dDigits));
        BigDivide(quotient.data(), remainder.data(), c.data(), cDigits, dPadded.data(), dDigits);
        Mpz mc, md, q, r;
        ToMpz(mc, c.data(), cDigits);
        ToMpz(md, d.data(), static_cast<int>(d.size()));
        // All operands are nonnegative, so GMP's truncating division agrees with floor division
        // here.
        mpz_tdiv_qr(q.value, r.value, mc.value, md.value);
        ASSERT_TRUE(Equals(quotient.data(), cDigits, q.value)) << "round " << round;
        ASSERT_TRUE(Equals(remainder.data(), dDigits, r.value)) << "round " << round;
    }
}

// Dividends whose quotient estimate is one too large even after the refinement, so that the
// divisor must be added back.
TEST(BigNumber, DivideAddBackCases)
{
    struct Case {
        std::vector<BigDigit> c, d;
    };
    const std::vector<Case> cases = {
        {{0x00000000, 0x00000000, 0x80000000, 0x7fffffff}, {0x00000001, 0x00000000, 0x80000000}},
        {{0x00000003, 0x00000000, 0x80000000}, {0x00000001, 0x00000000, 0x20000000}},
        {{0x00000000, 0x0000fffe, 0x00000000, 0x00008000}, {0x0000ffff, 0x00000000, 0x00008000}},
        {{0x00000000, 0xfffffffe, 0x00000000, 0x80000000}, {0x0000ffff, 0x00000000, 0x80000000}},
        {{0x00000000, 0xfffffffe, 0x00000000, 0x80000000}, {0xffffffff, 0x00000000, 0x80000000}},
    };
    // Each hand-picked dividend and divisor is used at its listed length, with no padding, and GMP
    // supplies the expected quotient and remainder.
    for (const Case& k : cases) {
        const int cDigits = static_cast<int>(k.c.size()), dDigits = static_cast<int>(k.d.size());
        std::vector<BigDigit> quotient(k.c.size()), remainder(k.d.size());
        BigDivide(quotient.data(), remainder.data(), k.c.data(), cDigits, k.d.data(), dDigits);
        Mpz mc, md, q, r;
        ToMpz(mc, k.c.data(), cDigits);
        ToMpz(md, k.d.data(), dDigits);
        mpz_tdiv_qr(q.value, r.value, mc.value, md.value);
        EXPECT_TRUE(Equals(quotient.data(), cDigits, q.value));
        EXPECT_TRUE(Equals(remainder.data(), dDigits, r.value));
    }
}

TEST(BigNumber, ModExpMatchesGmp)
{
    Operands operands(3);
    // Rounds 0 to 4 of every six use these exponents in turn, small ones, a mid-size one and a
    // full all-ones digit; round 5 draws a random one- to three-digit exponent.
    const BigDigit fixedExponents[] = {1, 2, 3, 17, 0xffffffffu};
    for (int round = 0; round < 2000; ++round) {
        const int digits = operands.Between(1, kBigMaxDigits);
        const auto d = operands.Make(digits, operands.Coin());
        auto b = operands.Make(operands.Between(1, digits), operands.Coin());
        // b is widened to `digits` with zero high digits so it can be divided at the modulus's
        // length.
        b.resize(static_cast<size_t>(digits), 0);
        // Reduce the base below the modulus.
        std::vector<BigDigit> base(static_cast<size_t>(digits));
        // Only the remainder is kept, so the quotient pointer is null; afterwards base is below d.
        BigDivide(nullptr, base.data(), b.data(), digits, d.data(), digits);
        std::vector<BigDigit> exponent;
        if (round % 6 < 5)
            exponent = {fixedExponents[round % 6]};
        else
            exponent = operands.Make(operands.Between(1, 3), operands.Coin());
        std::vector<BigDigit> a(static_cast<size_t>(digits));
        // The exponent's own digit count is passed, which can differ from the modulus length.
        BigModExp(a.data(), base.data(), exponent.data(), static_cast<int>(exponent.size()), d.data(), digits);
        Mpz mb, me, md, expected;
        ToMpz(mb, base.data(), digits);
        ToMpz(me, exponent.data(), static_cast<int>(exponent.size()));
        ToMpz(md, d.data(), digits);
        mpz_powm(expected.value, mb.value, me.value, md.value);
        ASSERT_TRUE(Equals(a.data(), digits, expected.value)) << "round " << round;
    }
}

TEST(BigNumber, DigitOperationsMatchGmp)
{
    Operands operands(4);
    for (int round = 0; round < 2000; ++round) {
        const int digits = operands.Between(1, kBigMaxDigits);
        const auto b = operands.Make(digits, operands.Coin());
        const auto c = operands.Make(digits, operands.Coin());
        // A single digit from Make: nonzero, with its top bit set or clear.
        const BigDigit factor = operands.Make(1, operands.Coin())[0];
        Mpz mb, mc, expected, actual;
        ToMpz(mb, b.data(), digits);
        ToMpz(mc, c.data(), digits);

        std::vector<BigDigit> a(static_cast<size_t>(digits) + 1);
        // One extra digit holds the returned carry, so all digits + 1 digits must equal b + c *
        // factor exactly.
        a[static_cast<size_t>(digits)] = BigAddDigitMultiply(a.data(), b.data(), factor, c.data(), digits);
        mpz_mul_ui(expected.value, mc.value, factor);
        mpz_add(expected.value, expected.value, mb.value);
        ASSERT_TRUE(Equals(a.data(), digits + 1, expected.value)) << "add digit multiply, round " << round;

        // b - c * factor, seen modulo 2^(32 digits) with the borrow as the digit above.
        const BigDigit borrow = BigSubtractDigitMultiply(a.data(), b.data(), factor, c.data(), digits);
        // One-digit example: b = 0, c = 1, factor = 2 give a = 2^32 - 2 and borrow 1, and 2^32 - 2
        // - 1 * 2^32 = -2, which is b - c * factor.
        ToMpz(actual, a.data(), digits);
        mpz_t borrowTerm;
        // The borrow is a whole digit, not a 0/1 flag, because c * factor can exceed b by several
        // multiples of 2^(32 digits).
        mpz_init_set_ui(borrowTerm, borrow);
        mpz_mul_2exp(borrowTerm, borrowTerm, 32 * static_cast<mp_bitcnt_t>(digits));
        mpz_sub(actual.value, actual.value, borrowTerm);
        mpz_clear(borrowTerm);
        mpz_mul_ui(expected.value, mc.value, factor);
        mpz_sub(expected.value, mb.value, expected.value);
        ASSERT_EQ(mpz_cmp(actual.value, expected.value), 0) << "subtract digit multiply, round " << round;

        const int compared = BigCompare(b.data(), c.data(), digits);
        // Turns GMP's comparison, whose magnitude is arbitrary, into -1, 0 or 1, the values
        // BigCompare is expected to return.
        ASSERT_EQ(compared, (mpz_cmp(mb.value, mc.value) > 0) - (mpz_cmp(mb.value, mc.value) < 0));
        const BigDigit subtractBorrow = BigSubtract(a.data(), b.data(), c.data(), digits);
        // Plain subtraction borrows exactly 1 when b < c and nothing otherwise.
        ASSERT_EQ(subtractBorrow, compared < 0 ? 1u : 0u);
        // The digits are only checked when b >= c, since GMP's difference would be negative
        // otherwise.
        if (compared >= 0) {
            mpz_sub(expected.value, mb.value, mc.value);
            ASSERT_TRUE(Equals(a.data(), digits, expected.value));
        }

        // Shift counts stay within one digit, 0 through 31; with a zero shift the outgoing digit
        // must be 0 for the digits + 1 comparison to pass.
        const int bits = operands.Between(0, 31);
        const BigDigit outLeft = BigShiftLeft(a.data(), b.data(), bits, digits);
        // a is reused; its top slot receives the bits shifted out of the highest digit.
        a[static_cast<size_t>(digits)] = outLeft;
        mpz_mul_2exp(expected.value, mb.value, static_cast<mp_bitcnt_t>(bits));
        ASSERT_TRUE(Equals(a.data(), digits + 1, expected.value)) << "shift left, round " << round;
        // The right shift drops the low bits, which matches truncating division by 2^bits.
        BigShiftRight(a.data(), b.data(), bits, digits);
        mpz_tdiv_q_2exp(expected.value, mb.value, static_cast<mp_bitcnt_t>(bits));
        ASSERT_TRUE(Equals(a.data(), digits, expected.value)) << "shift right, round " << round;
    }
}

TEST(BigNumber, SmallHelpers)
{
    // The bit length of one digit: 0 has none and 0x80000000 needs all 32.
    EXPECT_EQ(BigDigitBitCount(0), 0);
    EXPECT_EQ(BigDigitBitCount(1), 1);
    EXPECT_EQ(BigDigitBitCount(0x80000000u), 32);
    const BigDigit number[4] = {5, 0, 7, 0};
    // Counts up to the highest nonzero digit, ignoring zero digits below it: {5, 0, 7, 0} gives 3.
    EXPECT_EQ(BigDigitCount(number, 4), 3);
    const BigDigit zero[2] = {0, 0};
    EXPECT_EQ(BigDigitCount(zero, 2), 0);

    BigDigit product[2];
    // 0xffffffff squared is 0xfffffffe00000001, stored with the low digit first.
    BigDigitMultiply(product, 0xffffffffu, 0xffffffffu);
    EXPECT_EQ(product[1], 0xfffffffeu);
    EXPECT_EQ(product[0], 1u);
    // Dividing that two-digit product by 0xffffffff returns the one-digit quotient 0xffffffff.
    EXPECT_EQ(BigDigitDivide(product, 0xffffffffu), 0xffffffffu);

    // Big-endian bytes: missing high digits are zero, bytes beyond the digits are dropped.
    const uint8_t bytes[] = {0xaa, 0x01, 0x02, 0x03, 0x04, 0x05};
    BigDigit decoded[3];
    // The last four bytes form digit 0, the two before them digit 1, and digit 2 has no bytes
    // left, so it is zero.
    BigDecode(decoded, 3, bytes, sizeof bytes);
    EXPECT_EQ(decoded[0], 0x02030405u);
    EXPECT_EQ(decoded[1], 0xaa01u);
    EXPECT_EQ(decoded[2], 0u);
    BigDigit truncated[1];
    // With room for one digit only the four lowest-order bytes survive.
    BigDecode(truncated, 1, bytes, sizeof bytes);
    EXPECT_EQ(truncated[0], 0x02030405u);
}
