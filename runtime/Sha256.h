#pragma once

#include "runtime/String.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

using Sha256Digest = std::array<uint8_t, 32>;

// Incremental SHA-256 (FIPS 180-2): construct, Update with any number of byte runs, Finish once.
class Sha256 {
public:
    Sha256();
    void Update(const void* data, size_t length);
    // Pads and returns the digest; the object must not be updated afterwards.
    Sha256Digest Finish();

private:
    uint32_t mState[8];
    uint64_t mBitCount = 0;
    uint8_t mPending[64];
};

// The digest of a file's bytes, read in 4096-byte pieces; none when the file cannot be opened,
// 32 zero bytes when a read fails after opening.
std::optional<Sha256Digest> Sha256File(const char* path);
Sha256Digest Sha256Buffer(const void* data, size_t length);
// 64 lowercase hex digits; "0" for none.
String Sha256Hex(const std::optional<Sha256Digest>& digest);

// The rounds a digest is computed with, slowest first: plain C++; on x86-64 with AVX2 and BMI2,
// the message schedule on the vector unit beside the rounds; on x86-64 with the SHA extensions,
// the processor's SHA instructions. Each digest uses the fastest the processor has.
enum class Sha256Rounds { Portable, Vector, ShaInstructions };
Sha256Rounds Sha256RoundsInUse();
// True when the rounds run on the processor's SHA instructions.
bool Sha256UsesProcessorInstructions();
// Tests and benchmarks: the fastest rounds the processor has, but none faster than `limit`
// (ShaInstructions lifts the limit).
void Sha256LimitRoundsForTesting(Sha256Rounds limit);
