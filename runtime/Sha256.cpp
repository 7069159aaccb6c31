#include "runtime/Sha256.h"

#include "runtime/HexText.h"

#include <algorithm>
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
        uint32_t bc = b ^ c;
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
            // Choice and majority in their short forms: g ^ (e & (f ^ g)), b ^ ((a ^ b) & (b ^ c)),
            // where this round's a ^ b is the next one's b ^ c.
            const uint32_t t1 = h + (RotateRight(e, 6) ^ RotateRight(e, 11) ^ RotateRight(e, 25)) +
                                (g ^ (e & (f ^ g))) + kRoundConstants[i] + w[i & 15];
            const uint32_t ab = a ^ b;
            const uint32_t t2 = (RotateRight(a, 2) ^ RotateRight(a, 13) ^ RotateRight(a, 22)) + (b ^ (ab & bc));
            bc = ab;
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
// Without the SHA instructions, x86-64 processors with AVX2 and BMI2 run the rounds on the
// general registers with BMI2's non-destructive rotations while the vector unit computes the
// message schedule alongside: that of two blocks at once, one in each 128-bit lane, so the
// second block's rounds find their schedule ready. (A frame pointer would take the register the
// rounds are short of; this leaf function needs none.)
#if defined(__clang__)
#define SHA256_VECTOR_ATTRIBUTES __attribute__((target("avx2,bmi2")))
#else
#define SHA256_VECTOR_ATTRIBUTES __attribute__((target("avx2,bmi2"), optimize("omit-frame-pointer")))
#endif

// Four schedule words W[i..i+3] from the four groups before them, in each lane.
__attribute__((target("avx2"))) inline __m256i NextScheduleGroup(__m256i w16, __m256i w12, __m256i w8, __m256i w4)
{
    const __m256i w15 = _mm256_alignr_epi8(w12, w16, 4);
    const __m256i w7 = _mm256_alignr_epi8(w4, w8, 4);
    const __m256i s0 = _mm256_xor_si256(
        _mm256_xor_si256(_mm256_or_si256(_mm256_srli_epi32(w15, 7), _mm256_slli_epi32(w15, 25)),
                         _mm256_or_si256(_mm256_srli_epi32(w15, 18), _mm256_slli_epi32(w15, 14))),
        _mm256_srli_epi32(w15, 3));
    __m256i sum = _mm256_add_epi32(_mm256_add_epi32(w16, s0), w7);
    // sigma1 needs W[i-2]: the first two words come from the previous group, the last two from
    // the first two just made. Each word is doubled into a 64-bit lane, so that a 64-bit shift
    // rotates it.
    const __m256i low = _mm256_set_epi64x(int64_t(0x8080808080808080ULL), 0x0b0a090803020100LL,
                                          int64_t(0x8080808080808080ULL), 0x0b0a090803020100LL);
    const __m256i high = _mm256_set_epi64x(0x0b0a090803020100LL, int64_t(0x8080808080808080ULL),
                                           0x0b0a090803020100LL, int64_t(0x8080808080808080ULL));
    const __m256i back = _mm256_shuffle_epi32(w4, 0xFA);
    const __m256i s1Low = _mm256_xor_si256(_mm256_xor_si256(_mm256_srli_epi64(back, 17), _mm256_srli_epi64(back, 19)),
                                           _mm256_srli_epi32(back, 10));
    sum = _mm256_add_epi32(sum, _mm256_shuffle_epi8(s1Low, low));
    const __m256i made = _mm256_shuffle_epi32(sum, 0x50);
    const __m256i s1High = _mm256_xor_si256(_mm256_xor_si256(_mm256_srli_epi64(made, 17), _mm256_srli_epi64(made, 19)),
                                            _mm256_srli_epi32(made, 10));
    return _mm256_add_epi32(sum, _mm256_shuffle_epi8(s1High, high));
}

// 64 rounds over the state with W[i] + K[i] read from scheduled[8 * (i / 4) + i % 4].
struct RoundState {
    uint32_t a, b, c, d, e, f, g, h;
};

SHA256_VECTOR_ATTRIBUTES inline void FourRounds(RoundState& s, uint32_t& bc, const uint32_t* wk)
{
#pragma GCC unroll 4
    for (int i = 0; i < 4; ++i) {
        const uint32_t t1 = s.h + (RotateRight(s.e, 6) ^ RotateRight(s.e, 11) ^ RotateRight(s.e, 25)) +
                            (s.g ^ (s.e & (s.f ^ s.g))) + wk[i];
        // Majority as b ^ ((a ^ b) & (b ^ c)): this round's a ^ b is the next one's b ^ c.
        const uint32_t ab = s.a ^ s.b;
        const uint32_t t2 = (RotateRight(s.a, 2) ^ RotateRight(s.a, 13) ^ RotateRight(s.a, 22)) + (s.b ^ (ab & bc));
        bc = ab;
        s.h = s.g;
        s.g = s.f;
        s.f = s.e;
        s.e = s.d + t1;
        s.d = s.c;
        s.c = s.b;
        s.b = s.a;
        s.a = t1 + t2;
    }
}

SHA256_VECTOR_ATTRIBUTES inline void AddRounds(uint32_t state[8], const RoundState& s)
{
    state[0] += s.a;
    state[1] += s.b;
    state[2] += s.c;
    state[3] += s.d;
    state[4] += s.e;
    state[5] += s.f;
    state[6] += s.g;
    state[7] += s.h;
}

SHA256_VECTOR_ATTRIBUTES void TransformBlocksVector(uint32_t state[8], const uint8_t* data, size_t blocks)
{
    const __m256i byteSwap = _mm256_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL, 0x0c0d0e0f08090a0bLL,
                                               0x0405060700010203LL);
    while (blocks > 0) {
        // A last odd block goes into both lanes; only the first lane's rounds are run.
        const uint8_t* second = blocks >= 2 ? data + 64 : data;
        // Per group of four rounds: the first block's four words, then the second's.
        alignas(32) uint32_t scheduled[128];
        __m256i w[4];
        for (int group = 0; group < 4; ++group) {
            const __m256i words = _mm256_inserti128_si256(
                _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * group))),
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(second + 16 * group)), 1);
            w[group] = _mm256_shuffle_epi8(words, byteSwap);
            const __m256i k = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(kRoundConstants + 4 * group)));
            _mm256_store_si256(reinterpret_cast<__m256i*>(scheduled + 8 * group), _mm256_add_epi32(w[group], k));
        }
        RoundState s{state[0], state[1], state[2], state[3], state[4], state[5], state[6], state[7]};
        uint32_t bc = s.b ^ s.c;
        // The first block's rounds, with the schedule of both blocks made four groups ahead.
#pragma GCC unroll 16
        for (int group = 0; group < 16; ++group) {
            if (group < 12) {
                __m256i& next = w[group & 3];
                next = NextScheduleGroup(next, w[(group + 1) & 3], w[(group + 2) & 3], w[(group + 3) & 3]);
                const __m256i k = _mm256_broadcastsi128_si256(
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(kRoundConstants + 4 * (group + 4))));
                _mm256_store_si256(reinterpret_cast<__m256i*>(scheduled + 8 * (group + 4)), _mm256_add_epi32(next, k));
            }
            FourRounds(s, bc, scheduled + 8 * group);
        }
        AddRounds(state, s);
        if (blocks == 1)
            break;
        s = RoundState{state[0], state[1], state[2], state[3], state[4], state[5], state[6], state[7]};
        bc = s.b ^ s.c;
#pragma GCC unroll 16
        for (int group = 0; group < 16; ++group)
            FourRounds(s, bc, scheduled + 8 * group + 4);
        AddRounds(state, s);
        blocks -= 2;
        data += 128;
    }
}

bool ProcessorHasVectorRounds()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2");
}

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

bool ProcessorHasVectorRounds()
{
    return false;
}
#endif

Sha256Rounds FastestRounds()
{
    static const Sha256Rounds fastest = ProcessorHasSha()           ? Sha256Rounds::ShaInstructions
                                        : ProcessorHasVectorRounds() ? Sha256Rounds::Vector
                                                                     : Sha256Rounds::Portable;
    return fastest;
}

std::atomic<Sha256Rounds> gRoundsLimit{Sha256Rounds::ShaInstructions};

void TransformBlocks(uint32_t state[8], const uint8_t* data, size_t blocks)
{
    switch (Sha256RoundsInUse()) {
#if defined(__x86_64__)
    case Sha256Rounds::ShaInstructions:
        TransformBlocksSha(state, data, blocks);
        return;
    case Sha256Rounds::Vector:
        TransformBlocksVector(state, data, blocks);
        return;
#endif
    default:
        TransformBlocksPortable(state, data, blocks);
        return;
    }
}

} // namespace

Sha256Rounds Sha256RoundsInUse()
{
    return std::min(FastestRounds(), gRoundsLimit.load(std::memory_order_relaxed));
}

bool Sha256UsesProcessorInstructions()
{
    return Sha256RoundsInUse() == Sha256Rounds::ShaInstructions;
}

void Sha256LimitRoundsForTesting(Sha256Rounds limit)
{
    gRoundsLimit = limit;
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
