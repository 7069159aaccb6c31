#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// Marsaglia's Mother-of-All multiply-with-carry generator: history x[0] (newest) to x[3]
// (oldest) and the carry.
struct MotherRandomState {
    uint32_t x[4];
    uint32_t carry;
};

// The next 32-bit output; advances the state.
uint32_t MotherRandom(MotherRandomState& state);

// The generator state that a scramble key seeds (after the discarded outputs). The key counts
// in lower case (A-Z only) with '\' read as '/'.
MotherRandomState ScrambleKeyState(std::string_view key);

// XORs `length` bytes in place with the keystream of `key`; applying it twice restores them.
// Installed data files are stored this way keyed by their relative path, package archives keyed
// by their file name.
void Scramble(std::string_view key, void* buffer, size_t length);

// The program's keystream constants: every writer and reader of scrambled files must agree.
inline constexpr uint32_t kScrambleSeedMultiplier = 1664525;
inline constexpr uint32_t kScrambleSeedAddend = 1013904223;
inline constexpr int kScrambleDiscardCount = 16;
