/*
 * Pins the data-file scrambling: a keystream drawn from a multiply-with-carry generator whose
 * state is seeded from a hash of the normalized key. ScrambledZeros scrambles zero bytes, which
 * exposes the keystream itself, and Hex renders it for comparison. SeededFromHash writes the
 * seeding out independently, so tests can draw expected outputs from MotherRandom and compare them
 * byte by byte with what Scramble produced.
 */
#include "runtime/Scramble.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string ScrambledZeros(std::string_view key, size_t length)
{
    std::string bytes(length, '\0');
    Scramble(key, bytes.data(), bytes.size());
    return bytes;
}

std::string Hex(const std::string& bytes)
{
    static const char* kDigits = "0123456789abcdef";
    std::string text;
    for (unsigned char b : bytes) {
        text += kDigits[b >> 4];
        text += kDigits[b & 15];
    }
    return text;
}

// The seeding of the key rule, written out from the hash value.
MotherRandomState SeededFromHash(uint32_t h)
{
    MotherRandomState state;
    uint32_t s = h;
    // Five linear congruential steps, each from the one before, fill the four history words and
    // then the carry.
    s = s * 1664525u + 1013904223u, state.x[0] = s;
    s = s * 1664525u + 1013904223u, state.x[1] = s;
    s = s * 1664525u + 1013904223u, state.x[2] = s;
    s = s * 1664525u + 1013904223u, state.x[3] = s;
    s = s * 1664525u + 1013904223u, state.carry = s;
    // These 16 draws are discarded, so Scramble's first byte comes from the 17th output.
    for (int i = 0; i < 16; ++i)
        MotherRandom(state);
    return state;
}

} // namespace

TEST(MotherRandom, MultiplyWithCarryStep)
{
    // With history {1,2,3,4} and carry 5, the weighted sum is 8444457592. Its low 32 bits,
    // 4149490296, become the output and the new x[0]. The older words shift up one place, and the
    // high part, 1, becomes the carry.
    MotherRandomState state{{1, 2, 3, 4}, 5};
    const uint64_t sum = 2111111111ull * 4 + 1492ull * 3 + 1776ull * 2 + 5115ull * 1 + 5;
    EXPECT_EQ(MotherRandom(state), static_cast<uint32_t>(sum));
    EXPECT_EQ(state.x[0], static_cast<uint32_t>(sum));
    EXPECT_EQ(state.x[1], 1u);
    EXPECT_EQ(state.x[2], 2u);
    EXPECT_EQ(state.x[3], 3u);
    EXPECT_EQ(state.carry, static_cast<uint32_t>(sum >> 32));
}

// Every installed data file was written with this keystream; it changes only together with every
// reader of installed files.
TEST(Scramble, GoldenKeystreams)
{
    struct Case {
        std::string key;
        const char* keystream;
    };
    const std::vector<Case> cases = {
        {"data/a.bin", "60c53cc3975dbf63a83c794f"},
        {"a", "b5125cb5c4c9463a64b843f2"},
        {"", "5a454271a18cd7c93965b770"},
        {"\xe4", "1d481f34c95343132a2ff124"},
    };
    // Twelve bytes cover three whole generator outputs.
    for (const Case& c : cases)
        EXPECT_EQ(Hex(ScrambledZeros(c.key, 12)), c.keystream) << c.key;
}

TEST(Scramble, LengthZeroLeavesTheBufferAlone)
{
    std::string bytes = "unchanged";
    // A length of zero must not touch even the first byte.
    Scramble("data/a.bin", bytes.data(), 0);
    EXPECT_EQ(bytes, "unchanged");
}

TEST(Scramble, FifthByteTakesTheLowByteOfTheSecondOutput)
{
    // djb2 of "a": 5381 * 33 + 97.
    MotherRandomState state = SeededFromHash(5381u * 33u + 97u);
    // Each output gives four bytes, lowest byte first. A fifth byte starts a new output and takes
    // only its low byte.
    const uint32_t first = MotherRandom(state);
    const uint32_t second = MotherRandom(state);
    const std::string bytes = ScrambledZeros("a", 5);
    ASSERT_EQ(bytes.size(), 5u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(static_cast<unsigned char>(bytes[i]), static_cast<unsigned char>(first >> (8 * i)));
    EXPECT_EQ(static_cast<unsigned char>(bytes[4]), static_cast<unsigned char>(second));
}

TEST(Scramble, KeyCountsInLowerCaseWithForwardSlashes)
{
    std::string bytes;
    for (int i = 0; i < 1001; ++i)
        bytes += static_cast<char>(i * 7);
    std::string scrambled = bytes;
    Scramble("Data\\Sub\\A.BIN", scrambled.data(), scrambled.size());
    EXPECT_NE(scrambled, bytes);
    EXPECT_EQ(scrambled, [&] { std::string s = bytes; Scramble("data/sub/a.bin", s.data(), s.size()); return s; }());
    Scramble("DATA/sub\\a.Bin", scrambled.data(), scrambled.size());
    EXPECT_EQ(scrambled, bytes);
    // Only A-Z fold: a byte above 0x7f keeps its value.
    EXPECT_NE(ScrambledZeros("\xc4", 8), ScrambledZeros("\xe4", 8));
}

TEST(Scramble, HighBytesOfTheKeyCountAsNegative)
{
    // The byte 0xE4 adds -28 to the hash, not 228.
    MotherRandomState expected = SeededFromHash(5381u * 33u - 28u);
    // ScrambleKeyState exposes the seeded state, so the signed hash step can be checked before any
    // output is drawn.
    const MotherRandomState seeded = ScrambleKeyState("\xe4");
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(seeded.x[i], expected.x[i]);
    EXPECT_EQ(seeded.carry, expected.carry);
    const uint32_t first = MotherRandom(expected);
    const std::string bytes = ScrambledZeros("\xe4", 4);
    EXPECT_EQ(static_cast<unsigned char>(bytes[0]), static_cast<unsigned char>(first));
    EXPECT_EQ(static_cast<unsigned char>(bytes[3]), static_cast<unsigned char>(first >> 24));
}
