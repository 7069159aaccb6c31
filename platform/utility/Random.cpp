/*
 * Implements seeding and the generator step. SetSeed draws four splitmix64 outputs from the seed
 * to fill the state, and GetUInt64 scrambles word 1 before mixing all four words.
 */
#include "platform/utility/Random.h"

namespace {

uint64_t RotateLeft(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

uint64_t SplitMix64(uint64_t& state)
{
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

} // namespace

void Random::SetSeed(uint64_t seed)
{
    // splitmix64 never yields four zero words, the one state xoshiro cannot leave.
    for (uint64_t& word : mState)
        word = SplitMix64(seed);
}

uint64_t Random::GetUInt64()
{
    // The result is taken from the state before it advances.
    uint64_t result = RotateLeft(mState[1] * 5, 7) * 9;
    uint64_t t = mState[1] << 17;
    mState[2] ^= mState[0];
    mState[3] ^= mState[1];
    mState[1] ^= mState[2];
    mState[0] ^= mState[3];
    mState[2] ^= t;
    mState[3] = RotateLeft(mState[3], 45);
    return result;
}
