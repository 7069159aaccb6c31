#pragma once

#include <cstdint>

// The game's random generator: xoshiro256** (Blackman and Vigna), its four state words filled
// from the seed by splitmix64. The same seed gives the same sequence on every machine and with
// every standard library; race runs seed it with their credit so that replays reproduce.
class Random {
public:
    explicit Random(uint64_t seed = 0) { SetSeed(seed); }

    // Restarts the sequence of the given seed.
    void SetSeed(uint64_t seed);
    // The next 64 random bits.
    uint64_t GetUInt64();
    // The next double in [0, 1): the top 53 bits of GetUInt64 times 2^-53.
    double GetDouble() { return static_cast<double>(GetUInt64() >> 11) * 0x1p-53; }

private:
    uint64_t mState[4];
};
