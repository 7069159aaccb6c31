#pragma once

#include <cstddef>
#include <cstdint>

// Multi-precision arithmetic for the version-file decryption: numbers are arrays of unsigned
// 32-bit digits, least significant first, with an explicit digit count. Working numbers hold up
// to kBigMaxDigits digits, products up to twice that. Output arrays may alias inputs where the
// operation works digit by digit (assign, subtract, shifts, multiply-add/subtract digit).
using BigDigit = uint32_t;

inline constexpr int kBigDigitBits = 32;
inline constexpr int kBigMaxDigits = 65;

// Reads big-endian bytes into `digits` digits; missing high digits become zero, bytes beyond
// them are dropped.
void BigDecode(BigDigit* a, int digits, const uint8_t* bytes, size_t length);
void BigAssign(BigDigit* a, const BigDigit* b, int digits);
void BigAssignZero(BigDigit* a, int digits);
// a = b - c; returns the borrow (0 or 1).
BigDigit BigSubtract(BigDigit* a, const BigDigit* b, const BigDigit* c, int digits);
// 1, 0 or -1 as b is above, equal to or below c.
int BigCompare(const BigDigit* b, const BigDigit* c, int digits);
// The number of digits up to the highest non-zero one (0 for zero).
int BigDigitCount(const BigDigit* a, int digits);
// a = b << bits and a = b >> bits for bits below 32; return the bits shifted out.
BigDigit BigShiftLeft(BigDigit* a, const BigDigit* b, int bits, int digits);
BigDigit BigShiftRight(BigDigit* a, const BigDigit* b, int bits, int digits);
// a = b + c * d and a = b - c * d over `digits` digits; return the carry or borrow digit.
BigDigit BigAddDigitMultiply(BigDigit* a, const BigDigit* b, BigDigit c, const BigDigit* d, int digits);
BigDigit BigSubtractDigitMultiply(BigDigit* a, const BigDigit* b, BigDigit c, const BigDigit* d, int digits);
// Significant bits of one digit (0 for 0).
int BigDigitBitCount(BigDigit a);
// a = b * c, 2 * digits digits (digits at most kBigMaxDigits); a may alias b or c.
void BigMultiply(BigDigit* a, const BigDigit* b, const BigDigit* c, int digits);
// quotient = c / d (cDigits digits) and remainder = c mod d (dDigits digits). The divisor must
// not be zero (nothing is written then); cDigits at most 2 * kBigMaxDigits, dDigits at most
// kBigMaxDigits, dDigits <= cDigits. Either output may be null.
void BigDivide(BigDigit* quotient, BigDigit* remainder, const BigDigit* c, int cDigits, const BigDigit* d, int dDigits);
// a = b * c mod d, all `digits` digits; b and c below d.
void BigModMultiply(BigDigit* a, const BigDigit* b, const BigDigit* c, const BigDigit* d, int digits);
// a = b ^ c mod d: b and d of dDigits digits, c of cDigits digits; b below d.
void BigModExp(BigDigit* a, const BigDigit* b, const BigDigit* c, int cDigits, const BigDigit* d, int dDigits);
// The full 64-bit product of two digits, as high and low digit.
void BigDigitMultiply(BigDigit product[2], BigDigit b, BigDigit c);
// (b[1] : b[0]) / c for b[1] < c: the quotient digit.
BigDigit BigDigitDivide(const BigDigit b[2], BigDigit c);
