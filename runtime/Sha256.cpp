#include "runtime/Sha256.h"

#include "runtime/HexText.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace {

constexpr uint32_t kRoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

inline uint32_t RotateRight(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

inline uint32_t LoadBig32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

void TransformBlocksPortable(uint32_t state[8], const uint8_t* data, size_t blocks)
{
    for (; blocks > 0; --blocks, data += 64) {
        uint32_t w[16];
        for (int i = 0; i < 16; ++i)
            w[i] = LoadBig32(data + 4 * i);
        uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
        uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
        // The schedule is kept as a 16-word ring, so the rounds touch no more memory than the block;
        // unrolled, the eight working variables stay in registers without moves.
#pragma GCC unroll 64
        for (int i = 0; i < 64; ++i) {
            if (i >= 16) {
                const uint32_t w15 = w[(i - 15) & 15], w2 = w[(i - 2) & 15];
                const uint32_t s0 = RotateRight(w15, 7) ^ RotateRight(w15, 18) ^ (w15 >> 3);
                const uint32_t s1 = RotateRight(w2, 17) ^ RotateRight(w2, 19) ^ (w2 >> 10);
                w[i & 15] += s0 + w[(i - 7) & 15] + s1;
            }
            // Choice and majority in their short forms: g ^ (e & (f ^ g)), (a & b) | (c & (a | b)).
            const uint32_t t1 = h + (RotateRight(e, 6) ^ RotateRight(e, 11) ^ RotateRight(e, 25)) +
                                (g ^ (e & (f ^ g))) + kRoundConstants[i] + w[i & 15];
            const uint32_t t2 = (RotateRight(a, 2) ^ RotateRight(a, 13) ^ RotateRight(a, 22)) +
                                ((a & b) | (c & (a | b)));
            h = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
        state[5] += f;
        state[6] += g;
        state[7] += h;
    }
}

#if defined(__x86_64__)
// The processor's SHA instructions: the updater hashes every installed byte, and these run several
// times faster than the portable rounds. The state is kept as the instructions want it, ABEF and
// CDGH (the highest word first).
__attribute__((target("sha,sse4.1,ssse3"))) void TransformBlocksSha(uint32_t state[8], const uint8_t* data,
                                                                   size_t blocks)
{
    const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);
    __m128i low = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0xB1); // CDAB
    __m128i high = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4)), 0x1B); // EFGH
    __m128i abef = _mm_alignr_epi8(low, high, 8);
    __m128i cdgh = _mm_blend_epi16(high, low, 0xF0);
    for (; blocks > 0; --blocks, data += 64) {
        const __m128i abefBefore = abef;
        const __m128i cdghBefore = cdgh;
        // The schedule in four-word groups, a ring of the last four groups.
        __m128i w[4];
        for (int group = 0; group < 16; ++group) {
            __m128i& current = w[group & 3]; // holds the group four back until replaced
            if (group < 4) {
                current = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * group)), byteSwap);
            } else {
                const __m128i back3 = w[(group + 1) & 3], back2 = w[(group + 2) & 3], back1 = w[(group + 3) & 3];
                current = _mm_sha256msg2_epu32(
                    _mm_add_epi32(_mm_sha256msg1_epu32(current, back3), _mm_alignr_epi8(back1, back2, 4)), back1);
            }
            const __m128i message =
                _mm_add_epi32(current, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kRoundConstants + 4 * group)));
            cdgh = _mm_sha256rnds2_epu32(cdgh, abef, message);
            abef = _mm_sha256rnds2_epu32(abef, cdgh, _mm_shuffle_epi32(message, 0x0E));
        }
        abef = _mm_add_epi32(abef, abefBefore);
        cdgh = _mm_add_epi32(cdgh, cdghBefore);
    }
    const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
    const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_blend_epi16(feba, dchg, 0xF0));   // DCBA
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), _mm_alignr_epi8(dchg, feba, 8)); // HGFE
}

bool ProcessorHasSha()
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & bit_SSE4_1) || !(c & bit_SSSE3))
        return false;
    return __get_cpuid_count(7, 0, &a, &b, &c, &d) && (b & bit_SHA) != 0;
}
#else
bool ProcessorHasSha()
{
    return false;
}
#endif

std::atomic<bool> gForcePortable{false};

} // namespace

bool Sha256UsesProcessorInstructions()
{
    static const bool hasSha = ProcessorHasSha();
    return hasSha && !gForcePortable.load(std::memory_order_relaxed);
}

namespace {

void TransformBlocks(uint32_t state[8], const uint8_t* data, size_t blocks)
{
#if defined(__x86_64__)
    if (Sha256UsesProcessorInstructions()) {
        TransformBlocksSha(state, data, blocks);
        return;
    }
#endif
    TransformBlocksPortable(state, data, blocks);
}

} // namespace

void Sha256ForcePortableForTesting(bool force)
{
    gForcePortable = force;
}

Sha256::Sha256()
    : mState{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19}
{
    std::memset(mPending, 0, sizeof mPending);
}

void Sha256::Update(const void* data, size_t length)
{
    if (length == 0)
        return;
    const auto* bytes = static_cast<const uint8_t*>(data);
    size_t used = (mBitCount / 8) % 64;
    mBitCount += uint64_t(length) * 8;
    if (used > 0) {
        const size_t take = length < 64 - used ? length : 64 - used;
        std::memcpy(mPending + used, bytes, take);
        used += take;
        bytes += take;
        length -= take;
        if (used < 64)
            return;
        TransformBlocks(mState, mPending, 1);
    }
    TransformBlocks(mState, bytes, length / 64);
    bytes += length / 64 * 64;
    length %= 64;
    if (length > 0)
        std::memcpy(mPending, bytes, length);
}

Sha256Digest Sha256::Finish()
{
    const uint64_t bitCount = mBitCount;
    const size_t used = (bitCount / 8) % 64;
    uint8_t padding[72] = {0x80};
    const size_t padLength = used < 56 ? 56 - used : 120 - used;
    for (int i = 0; i < 8; ++i)
        padding[padLength + i] = uint8_t(bitCount >> (56 - 8 * i));
    Update(padding, padLength + 8);
    Sha256Digest digest;
    for (int i = 0; i < 8; ++i) {
        digest[4 * i] = uint8_t(mState[i] >> 24);
        digest[4 * i + 1] = uint8_t(mState[i] >> 16);
        digest[4 * i + 2] = uint8_t(mState[i] >> 8);
        digest[4 * i + 3] = uint8_t(mState[i]);
    }
    return digest;
}

std::optional<Sha256Digest> Sha256File(const char* path)
{
    if (!path)
        return std::nullopt;
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    Sha256 hash;
    uint8_t piece[4096];
    bool failed = false;
    for (;;) {
        const ssize_t got = read(fd, piece, sizeof piece);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            failed = true;
            break;
        }
        if (got == 0)
            break;
        hash.Update(piece, static_cast<size_t>(got));
    }
    close(fd);
    if (failed)
        return Sha256Digest{};
    return hash.Finish();
}

Sha256Digest Sha256Buffer(const void* data, size_t length)
{
    Sha256 hash;
    hash.Update(data, length);
    return hash.Finish();
}

String Sha256Hex(const std::optional<Sha256Digest>& digest)
{
    if (!digest)
        return String("0");
    return BinToHex(digest->data(), digest->size());
}
