/*
 * Implements schoolbook multi-precision arithmetic over little-endian arrays of 32-bit digits.
 * Assignment, compare, shift and digit-multiply-accumulate primitives feed BigMultiply and
 * BigDivide, a normalised long division. BigModMultiply combines those two into b * c mod d, and
 * BigModExp repeats it to exponentiate. Every routine takes explicit digit counts and never
 * allocates. The larger routines work in fixed stack arrays sized from kBigMaxDigits and wipe them
 * before returning.
 */
#include "tools/updater/BigNumber.h"

namespace {

// Scratch numbers may hold key material and plain text; they are cleared before they go.
void Wipe(BigDigit* a, int digits)
{
    // The volatile pointer keeps the zeroing stores from being dropped as dead writes to a buffer
    // that is about to go out of scope.
    volatile BigDigit* p = a;
    for (int i = 0; i < digits; ++i)
        p[i] = 0;
}

} // namespace

void BigDecode(BigDigit* a, int digits, const uint8_t* bytes, size_t length)
{
    // The last byte is the least significant.
    size_t j = length;
    // Each digit takes up to four bytes from the back, and once the bytes run out the remaining
    // digits are zero. For example, bytes 01 02 03 04 05 read into two digits give a[0] =
    // 0x02030405 and a[1] = 0x00000001.
    for (int i = 0; i < digits; ++i) {
        BigDigit digit = 0;
        for (int shift = 0; shift < kBigDigitBits && j > 0; shift += 8)
            digit |= BigDigit(bytes[--j]) << shift;
        a[i] = digit;
    }
}

void BigAssign(BigDigit* a, const BigDigit* b, int digits)
{
    for (int i = 0; i < digits; ++i)
        a[i] = b[i];
}

void BigAssignZero(BigDigit* a, int digits)
{
    for (int i = 0; i < digits; ++i)
        a[i] = 0;
}

BigDigit BigSubtract(BigDigit* a, const BigDigit* b, const BigDigit* c, int digits)
{
    uint64_t borrow = 0;
    for (int i = 0; i < digits; ++i) {
        // In 64-bit arithmetic a negative difference wraps and sets bit 32. For example, b = 0 and
        // c = 1 give 0xffffffffffffffff, so the digit becomes 0xffffffff and the next borrow is 1.
        const uint64_t difference = uint64_t(b[i]) - c[i] - borrow;
        a[i] = BigDigit(difference);
        borrow = (difference >> 32) & 1;
    }
    return BigDigit(borrow);
}

int BigCompare(const BigDigit* b, const BigDigit* c, int digits)
{
    // Works from the most significant digit down, so the first unequal digit decides.
    for (int i = digits - 1; i >= 0; --i) {
        if (b[i] > c[i])
            return 1;
        if (b[i] < c[i])
            return -1;
    }
    return 0;
}

int BigDigitCount(const BigDigit* a, int digits)
{
    while (digits > 0 && a[digits - 1] == 0)
        --digits;
    return digits;
}

BigDigit BigShiftLeft(BigDigit* a, const BigDigit* b, int bits, int digits)
{
    // A zero shift is handled apart because the carry step would shift a 32-bit digit by 32, which
    // is undefined.
    if (bits == 0) {
        BigAssign(a, b, digits);
        return 0;
    }
    BigDigit carry = 0;
    // Goes low to high so each digit's top bits carry into the next higher digit. a[i] depends
    // only on b[i] and the earlier carry, so a may be b.
    for (int i = 0; i < digits; ++i) {
        const BigDigit digit = b[i];
        a[i] = (digit << bits) | carry;
        carry = digit >> (kBigDigitBits - bits);
    }
    return carry;
}

BigDigit BigShiftRight(BigDigit* a, const BigDigit* b, int bits, int digits)
{
    if (bits == 0) {
        BigAssign(a, b, digits);
        return 0;
    }
    BigDigit carry = 0;
    // Goes high to low, mirroring the left shift: each digit's low bits drop into the top of the
    // next lower digit.
    for (int i = digits - 1; i >= 0; --i) {
        const BigDigit digit = b[i];
        a[i] = (digit >> bits) | carry;
        carry = digit << (kBigDigitBits - bits);
    }
    return carry;
}

BigDigit BigAddDigitMultiply(BigDigit* a, const BigDigit* b, BigDigit c, const BigDigit* d, int digits)
{
    uint64_t carry = 0;
    for (int i = 0; i < digits; ++i) {
        // At most (2^32 - 1)^2 + 2 (2^32 - 1), which fits 64 bits.
        const uint64_t sum = uint64_t(c) * d[i] + b[i] + carry;
        a[i] = BigDigit(sum);
        carry = sum >> 32;
    }
    return BigDigit(carry);
}

BigDigit BigSubtractDigitMultiply(BigDigit* a, const BigDigit* b, BigDigit c, const BigDigit* d, int digits)
{
    uint64_t borrow = 0;
    for (int i = 0; i < digits; ++i) {
        const uint64_t product = uint64_t(c) * d[i] + borrow;
        const BigDigit low = BigDigit(product);
        // The low product digit is subtracted from b[i]; if that wraps, one more is borrowed on
        // top of the high half carried to the next digit.
        borrow = (product >> 32) + (b[i] < low ? 1 : 0);
        a[i] = b[i] - low;
    }
    return BigDigit(borrow);
}

int BigDigitBitCount(BigDigit a)
{
    int bits = 0;
    for (; a != 0; a >>= 1)
        ++bits;
    return bits;
}

void BigMultiply(BigDigit* a, const BigDigit* b, const BigDigit* c, int digits)
{
    // The product accumulates in a local array, so a may alias b or c.
    BigDigit t[2 * kBigMaxDigits];
    BigAssignZero(t, 2 * digits);
    const int bDigits = BigDigitCount(b, digits);
    const int cDigits = BigDigitCount(c, digits);
    // Row i adds b[i] * c into t starting at digit i. Its carry lands in t[i + cDigits], which is
    // still zero because earlier rows only reached t[i + cDigits - 1]. Zero high digits of b and c
    // are skipped.
    for (int i = 0; i < bDigits; ++i)
        t[i + cDigits] += BigAddDigitMultiply(&t[i], &t[i], b[i], c, cDigits);
    BigAssign(a, t, 2 * digits);
    Wipe(t, 2 * kBigMaxDigits);
}

void BigDivide(BigDigit* quotient, BigDigit* remainder, const BigDigit* c, int cDigits, const BigDigit* d, int dDigits)
{
    const int divisorDigits = BigDigitCount(d, dDigits);
    if (divisorDigits == 0)
        return;
    // Normalise: shift so that the divisor's top digit has its top bit set; then an estimate
    // from the dividend's top two digits is at most two above the true quotient digit.
    const int shift = kBigDigitBits - BigDigitBitCount(d[divisorDigits - 1]);
    BigDigit u[2 * kBigMaxDigits + 1];
    BigDigit v[kBigMaxDigits];
    // For example, a top divisor digit of 0x00010000 has 17 significant bits, so shift is 15 and
    // top becomes 0x80000000. u gets one extra digit for the bits shifted out of c, and the first
    // step reads it as u[cDigits].
    u[cDigits] = BigShiftLeft(u, c, shift, cDigits);
    BigShiftLeft(v, d, shift, divisorDigits);
    const BigDigit top = v[divisorDigits - 1];
    const BigDigit next = divisorDigits > 1 ? v[divisorDigits - 2] : 0;

    if (quotient)
        BigAssignZero(quotient, cDigits);
    // Each pass yields quotient digit i from the current remainder window u[i .. i +
    // divisorDigits].
    for (int i = cDigits - divisorDigits; i >= 0; --i) {
        const uint64_t head = (uint64_t(u[i + divisorDigits]) << 32) | u[i + divisorDigits - 1];
        uint64_t estimate = head / top;
        uint64_t rest = head % top;
        // Refine with the divisor's second digit (Knuth's test), which leaves the estimate at
        // most one too large.
        const uint64_t below = divisorDigits > 1 ? u[i + divisorDigits - 2] : 0;
        // The first test keeps the estimate within one digit before it is multiplied. Once rest
        // exceeds one digit the second test can no longer hold, so refinement stops.
        while (estimate > 0xffffffffull || estimate * next > ((rest << 32) | below)) {
            --estimate;
            rest += top;
            if (rest > 0xffffffffull)
                break;
        }
        BigDigit q = BigDigit(estimate);
        // Subtracts q * v from the window. The borrow out is taken from the window's top digit,
        // and a wrap there means the window went negative.
        const BigDigit borrow = BigSubtractDigitMultiply(&u[i], &u[i], q, v, divisorDigits);
        const BigDigit old = u[i + divisorDigits];
        u[i + divisorDigits] = old - borrow;
        if (old < borrow) {
            // The estimate was one too large: add the divisor back once.
            --q;
            // Adds v back into the window; the final carry cancels the earlier wrap in the top
            // digit.
            BigDigit carry = 0;
            for (int j = 0; j < divisorDigits; ++j) {
                const uint64_t sum = uint64_t(u[i + j]) + v[j] + carry;
                u[i + j] = BigDigit(sum);
                carry = BigDigit(sum >> 32);
            }
            u[i + divisorDigits] += carry;
        }
        if (quotient)
            quotient[i] = q;
    }
    // The remainder sits in the low divisorDigits digits of u, shifted back by the normalising
    // shift. Digits from divisorDigits up to dDigits stay zero.
    if (remainder) {
        BigAssignZero(remainder, dDigits);
        BigShiftRight(remainder, u, shift, divisorDigits);
    }
    Wipe(u, 2 * kBigMaxDigits + 1);
    Wipe(v, kBigMaxDigits);
}

void BigModMultiply(BigDigit* a, const BigDigit* b, const BigDigit* c, const BigDigit* d, int digits)
{
    BigDigit t[2 * kBigMaxDigits];
    BigMultiply(t, b, c, digits);
    // The double-width product is reduced by division, and only the remainder is kept.
    BigDivide(nullptr, a, t, 2 * digits, d, digits);
    Wipe(t, 2 * kBigMaxDigits);
}

void BigModExp(BigDigit* a, const BigDigit* b, const BigDigit* c, int cDigits, const BigDigit* d, int dDigits)
{
    // Left to right, two exponent bits at a time, with b, b^2 and b^3 precomputed.
    BigDigit powers[3][kBigMaxDigits];
    BigDigit t[kBigMaxDigits];
    // powers[k] holds b^(k+1) mod d and is indexed by the two-bit value minus one.
    BigAssign(powers[0], b, dDigits);
    BigModMultiply(powers[1], powers[0], b, d, dDigits);
    BigModMultiply(powers[2], powers[1], b, d, dDigits);
    BigAssignZero(t, dDigits);
    t[0] = 1;
    const int exponentDigits = BigDigitCount(c, cDigits);
    // 1 mod 1 is 0: reduce the start value too.
    if (BigDigitCount(d, dDigits) == 1 && d[0] == 1)
        t[0] = 0;
    // A zero exponent skips the loop and leaves t at 1, or at 0 when d is 1.
    for (int i = exponentDigits - 1; i >= 0; --i) {
        BigDigit digit = c[i];
        int bits = kBigDigitBits;
        // On the most significant exponent digit, leading zero bit pairs are skipped so the first
        // pair used is non-zero; the skipping ends because that digit is non-zero. For example,
        // exponent 5 (binary 101) leaves pairs 01 and 01, giving b and then b^4 * b = b^5.
        if (i == exponentDigits - 1) {
            while ((digit >> 30) == 0) {
                digit <<= 2;
                bits -= 2;
            }
        }
        for (; bits > 0; bits -= 2, digit <<= 2) {
            // The two squarings shift the exponent built so far left by two bits before the pair
            // is multiplied in.
            BigModMultiply(t, t, t, d, dDigits);
            BigModMultiply(t, t, t, d, dDigits);
            const BigDigit pair = digit >> 30;
            if (pair != 0)
                BigModMultiply(t, t, powers[pair - 1], d, dDigits);
        }
    }
    BigAssign(a, t, dDigits);
    Wipe(&powers[0][0], 3 * kBigMaxDigits);
    Wipe(t, kBigMaxDigits);
}

void BigDigitMultiply(BigDigit product[2], BigDigit b, BigDigit c)
{
    const uint64_t full = uint64_t(b) * c;
    product[0] = BigDigit(full);
    product[1] = BigDigit(full >> 32);
}

BigDigit BigDigitDivide(const BigDigit b[2], BigDigit c)
{
    // Needs b[1] < c so that the quotient fits in one digit.
    return BigDigit(((uint64_t(b[1]) << 32) | b[0]) / c);
}
