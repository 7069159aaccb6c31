/*
 * Computes MD5-structured digests with a choice of block transform: one step engine,
 * TransformWith, runs RFC 1321's 64 steps over one block with either the published or the
 * program's own step-constant table. Md5Init sets the chaining values, Md5Update buffers bytes in
 * the context's pending block and feeds each full 64-byte block to the transform, and Md5Finish
 * pads, writes the digest and zeroes the context. The context does not record which table it uses,
 * so every Update and the Finish of one context must get the same transform. MD5 and ModifiedMD5
 * run that sequence in a single call.
 */
#include "runtime/Md5.h"

#include <cstring>

const uint32_t kMd5StepConstants[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

// Fixed forever: changing one value changes every version hash and every stored password hash.
const uint32_t kModifiedMd5StepConstants[64] = {
    0x8a51407d, 0x6a88995d, 0xfd7025f4, 0xa7553036, 0x489e15c1, 0xf5cdb84b, 0xc0ffbcf6, 0x253f7d7e,
    0xe93fd535, 0xd6cd6448, 0x01220ae4, 0xd806d023, 0xe84e6ea9, 0x230135d8, 0xc27ae834, 0xf5292bf4,
    0x46711ac1, 0xa90a840a, 0xfd1bbef0, 0x687810e5, 0x8c37fc1b, 0xfffd6ec6, 0x8867beac, 0x6c96fed4,
    0xfdbf77ac, 0xa59c8134, 0x4ac99be5, 0xf66d568a, 0xbf80b2c1, 0x277d05e4, 0xea2c8e1f, 0xd58fa982,
    0x03661adb, 0xd93be6ca, 0xe7585f52, 0x20c23a76, 0xc3f22ce1, 0xf47fb4d2, 0x4442b612, 0xaabc73eb,
    0xfcc24453, 0x66657006, 0x8e1be7c3, 0xfff5bb27, 0x867b8079, 0x6ea336bb, 0xfe09b282, 0xa3e07fda,
    0x4cf3a208, 0xf708037e, 0xbdfdd143, 0x29b9c389, 0xeb1494a7, 0xd44da632, 0x05aa195e, 0xda6ca20a,
    0xe65dac20, 0x1e8296e0, 0xc5658374, 0xf3d1564b, 0x4212f2e5, 0xac6af723, 0xfc63b7e7, 0x6450c165,
};

namespace {

// Rotation amounts indexed [i / 16][i % 4]; for example, step 17 is in group 1 at position 1, so
// it rotates by 9.
constexpr int kShifts[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// Callers pass n only from kShifts, where every value is between 4 and 23, so neither shift
// reaches 32.
inline uint32_t RotateLeft(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

inline uint32_t LoadLittle32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

inline void StoreLittle32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

// The 64 steps of RFC 1321 over one block, with the step constants as the only parameter.
inline void TransformWith(const uint32_t (&k)[64], uint32_t state[4], const uint8_t block[64])
{
    uint32_t m[16];
    for (int i = 0; i < 16; ++i)
        m[i] = LoadLittle32(block + 4 * i);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int i = 0; i < 64; ++i) {
        uint32_t f;
        int g;
        // Each group of 16 steps has its own mixing function and message-word order; for example,
        // step 20 reads word (5 * 20 + 1) % 16 = 5.
        switch (i / 16) {
        case 0: f = (b & c) | (~b & d); g = i; break;
        case 1: f = (d & b) | (~d & c); g = (5 * i + 1) % 16; break;
        case 2: f = b ^ c ^ d; g = (3 * i + 5) % 16; break;
        default: f = c ^ (b | ~d); g = (7 * i) % 16; break;
        }
        const uint32_t sum = a + f + k[i] + m[g];
        // The four registers rotate, and only b takes a new value, which is built from the old b.
        a = d;
        d = c;
        c = b;
        b = b + RotateLeft(sum, kShifts[i / 16][i % 4]);
    }
    // Adding the block's result to the incoming chaining values carries every earlier block into
    // each later one.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

} // namespace

void Md5PublishedTransform(uint32_t state[4], const uint8_t block[64])
{
    TransformWith(kMd5StepConstants, state, block);
}

void Md5ModifiedTransform(uint32_t state[4], const uint8_t block[64])
{
    TransformWith(kModifiedMd5StepConstants, state, block);
}

void Md5Init(Md5Context& context)
{
    context.state[0] = 0x67452301;
    context.state[1] = 0xefcdab89;
    context.state[2] = 0x98badcfe;
    context.state[3] = 0x10325476;
    context.bitCount = 0;
    std::memset(context.pending, 0, sizeof context.pending);
}

void Md5Update(Md5Context& context, const void* data, size_t length, Md5BlockTransform transform)
{
    if (length == 0)
        return;
    const auto* bytes = static_cast<const uint8_t*>(data);
    // Bytes already waiting in pending are the count of bytes seen modulo 64; for example, 70
    // bytes so far leave 6.
    size_t used = (context.bitCount / 8) % 64;
    // Only the low 64 bits of the bit count are kept, and the padding records the count in that
    // form.
    context.bitCount += uint64_t(length) * 8;
    if (used > 0) {
        const size_t take = length < 64 - used ? length : 64 - used;
        std::memcpy(context.pending + used, bytes, take);
        used += take;
        bytes += take;
        length -= take;
        if (used < 64)
            return;
        transform(context.state, context.pending);
    }
    // Whole blocks are transformed straight from the caller's buffer without being copied.
    for (; length >= 64; bytes += 64, length -= 64)
        transform(context.state, bytes);
    // The tail, under 64 bytes, starts a fresh pending block at offset 0.
    if (length > 0)
        std::memcpy(context.pending, bytes, length);
}

void Md5Finish(Md5Context& context, uint8_t digest[16], Md5BlockTransform transform)
{
    // Saved before padding, because the Md5Update call below adds the padding's length to
    // bitCount.
    const uint64_t bitCount = context.bitCount;
    const size_t used = (bitCount / 8) % 64;
    // 0x80, zeros up to 56 bytes modulo 64, then the bit count as 64-bit little-endian.
    uint8_t padding[72] = {0x80};
    // Pads to 56 modulo 64 so that the 8-byte count ends a block: used = 10 gives 46, and used =
    // 60 gives 60, which spans two blocks.
    const size_t padLength = used < 56 ? 56 - used : 120 - used;
    for (int i = 0; i < 8; ++i)
        padding[padLength + i] = uint8_t(bitCount >> (8 * i));
    // The padding completes the pending block exactly, so every byte gets transformed and nothing
    // is left pending.
    Md5Update(context, padding, padLength + 8, transform);
    for (int i = 0; i < 4; ++i)
        StoreLittle32(digest + 4 * i, context.state[i]);
    // The context held the message's last bytes.
    volatile uint8_t* wipe = reinterpret_cast<volatile uint8_t*>(&context);
    for (size_t i = 0; i < sizeof context; ++i)
        wipe[i] = 0;
}

void MD5(uint8_t digest[16], const void* data, size_t length)
{
    Md5Context context;
    Md5Init(context);
    Md5Update(context, data, length, Md5PublishedTransform);
    Md5Finish(context, digest, Md5PublishedTransform);
}

void ModifiedMD5(uint8_t digest[16], const void* data, size_t length)
{
    Md5Context context;
    Md5Init(context);
    Md5Update(context, data, length, Md5ModifiedTransform);
    Md5Finish(context, digest, Md5ModifiedTransform);
}
