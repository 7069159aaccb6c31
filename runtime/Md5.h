#pragma once

#include <cstddef>
#include <cstdint>

// The working context of a digest with the structure of MD5 (RFC 1321).
struct Md5Context {
    uint32_t state[4];
    uint64_t bitCount;
    uint8_t pending[64];
};

// Mixes one 64-byte block into the four chaining values.
using Md5BlockTransform = void (*)(uint32_t state[4], const uint8_t block[64]);

// The block transform of RFC 1321, with its sine-derived step constants.
void Md5PublishedTransform(uint32_t state[4], const uint8_t block[64]);
// The same transform with the program's own step constants (kModifiedMd5StepConstants).
void Md5ModifiedTransform(uint32_t state[4], const uint8_t block[64]);

void Md5Init(Md5Context& context);
// Adds `length` bytes; every full block goes through `transform`.
void Md5Update(Md5Context& context, const void* data, size_t length, Md5BlockTransform transform);
// Pads, writes the 16-byte digest and clears the context.
void Md5Finish(Md5Context& context, uint8_t digest[16], Md5BlockTransform transform);

// One-shot MD5 of RFC 1321.
void MD5(uint8_t digest[16], const void* data, size_t length);
// One-shot modified MD5: the version hash and the profiles' password hash. Its step constants
// are part of the system's identity: the game server compares digests made with them.
void ModifiedMD5(uint8_t digest[16], const void* data, size_t length);

// The 64 additive step constants: floor(|sin(i + 1)| * 2^32) and floor(|cos(i + 1)| * 2^32).
extern const uint32_t kMd5StepConstants[64];
extern const uint32_t kModifiedMd5StepConstants[64];
