#include "runtime/Scramble.h"

#include <bit>
#include <cstring>


namespace {

// The generator's step, apart from the exported MotherRandom, which a position-independent
// library may not inline: Scramble runs it once per four bytes of whole packages.
inline uint32_t Step(MotherRandomState& state)
{
    const uint64_t sum = 2111111111ull * state.x[3] + 1492ull * state.x[2] + 1776ull * state.x[1] +
                         5115ull * state.x[0] + state.carry;
    state.x[3] = state.x[2];
    state.x[2] = state.x[1];
    state.x[1] = state.x[0];
    state.x[0] = static_cast<uint32_t>(sum);
    state.carry = static_cast<uint32_t>(sum >> 32);
    return state.x[0];
}

} // namespace

uint32_t MotherRandom(MotherRandomState& state)
{
    return Step(state);
}

MotherRandomState ScrambleKeyState(std::string_view key)
{
    // djb2 over the normalised key; bytes count as signed 8-bit values, as the files already
    // published were keyed that way.
    uint32_t h = 5381;
    for (char raw : key) {
        char c = raw;
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        else if (c == '\\')
            c = '/';
        h = h * 33 + static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(c)));
    }
    MotherRandomState state;
    uint32_t s = h;
    uint32_t* const words[5] = {&state.x[0], &state.x[1], &state.x[2], &state.x[3], &state.carry};
    for (uint32_t* word : words) {
        s = s * kScrambleSeedMultiplier + kScrambleSeedAddend;
        *word = s;
    }
    for (int i = 0; i < kScrambleDiscardCount; ++i)
        MotherRandom(state);
    return state;
}

void Scramble(std::string_view key, void* buffer, size_t length)
{
    MotherRandomState state = ScrambleKeyState(key);
    auto* bytes = static_cast<uint8_t*>(buffer);
    size_t i = 0;
    for (; i + 4 <= length; i += 4) {
        const uint32_t o = Step(state);
        if constexpr (std::endian::native == std::endian::little) {
            uint32_t word;
            std::memcpy(&word, bytes + i, 4);
            word ^= o;
            std::memcpy(bytes + i, &word, 4);
        } else {
            bytes[i] ^= uint8_t(o);
            bytes[i + 1] ^= uint8_t(o >> 8);
            bytes[i + 2] ^= uint8_t(o >> 16);
            bytes[i + 3] ^= uint8_t(o >> 24);
        }
    }
    if (i < length) {
        const uint32_t o = Step(state);
        for (int shift = 0; i < length; ++i, shift += 8)
            bytes[i] ^= uint8_t(o >> shift);
    }
}
