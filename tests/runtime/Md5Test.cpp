/*
 * Checks the MD5 routines against fixed digests and against OpenSSL, and pins the digests of the
 * modified variant that uses different step constants. Md5Hex, ModifiedHex and OpenSslMd5Hex each
 * hash a whole string in one call and render the result as lowercase hex through BinToHex, so the
 * tests compare text. The streaming calls Md5Init, Md5Update and Md5Finish take the block
 * transform as an argument, which lets one loop drive both variants.
 */
#include "runtime/HexText.h"
#include "runtime/Md5.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

std::string Md5Hex(const std::string& bytes)
{
    uint8_t digest[16];
    MD5(digest, bytes.data(), bytes.size());
    return BinToHex(digest, 16).Std();
}

std::string ModifiedHex(const std::string& bytes)
{
    uint8_t digest[16];
    ModifiedMD5(digest, bytes.data(), bytes.size());
    return BinToHex(digest, 16).Std();
}

// OpenSSL gives the reference digest. EVP_Digest reports its length, 16 for MD5, and that length
// is passed on to BinToHex.
std::string OpenSslMd5Hex(const std::string& bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr);
    return BinToHex(digest, length).Std();
}

} // namespace

TEST(Md5, Rfc1321TestSuite)
{
    struct Case {
        std::string message;
        const char* digest;
    };
    // The lengths 55 to 65 sit on the padding edges. Up to 55 bytes, the marker byte and the
    // 8-byte length (55 + 1 + 8 = 64) fit in the last 64-byte block; from 56 they spill into a
    // second block, and 64 fills a block exactly.
    const std::vector<Case> cases = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
        {std::string(55, 'a'), "ef1772b6dff9a122358552954ad0df65"},
        {std::string(56, 'a'), "3b0c8ac703f828b04c6c197006d17218"},
        {std::string(63, 'a'), "b06521f39153d618550606be297466d5"},
        {std::string(64, 'a'), "014842d480b571495a4a0363793f7367"},
        {std::string(65, 'a'), "c743a45e0d2e6a95cb859adae0248435"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Md5Hex(c.message), c.digest) << "length " << c.message.size();
}

TEST(Md5, MatchesOpenSslForEveryLength)
{
    // The seed is fixed, so a failing length reproduces. Each digest is checked before the next
    // byte is added, which covers every length from 0 to 300.
    std::mt19937 random(11);
    std::string bytes;
    for (size_t length = 0; length <= 300; ++length) {
        EXPECT_EQ(Md5Hex(bytes), OpenSslMd5Hex(bytes)) << "length " << length;
        bytes += static_cast<char>(random());
    }
}

TEST(Md5, SharedUpdateAcceptsUnevenRunsAndClearsTheContext)
{
    std::string bytes;
    for (int i = 0; i < 1000; ++i)
        bytes += static_cast<char>(i % 251);
    for (Md5BlockTransform transform : {Md5PublishedTransform, Md5ModifiedTransform}) {
        Md5Context context;
        Md5Init(context);
        size_t at = 0;
        // Runs grow by one byte each time. Runs 1 to 44 cover 990 bytes, and the 45th takes only
        // the last 10, so partial blocks are entered at many offsets.
        for (size_t run = 1; at < bytes.size(); ++run) {
            const size_t take = std::min(run, bytes.size() - at);
            Md5Update(context, bytes.data() + at, take, transform);
            at += take;
        }
        uint8_t digest[16];
        Md5Finish(context, digest, transform);
        // The one-call helpers give the expected digest for each transform.
        const std::string expected = transform == Md5PublishedTransform ? Md5Hex(bytes) : ModifiedHex(bytes);
        EXPECT_EQ(BinToHex(digest, 16).Std(), expected);
        // After Md5Finish every byte of the context must be zero, so nothing of the hashed data
        // stays in it.
        const auto* raw = reinterpret_cast<const unsigned char*>(&context);
        EXPECT_TRUE(std::all_of(raw, raw + sizeof context, [](unsigned char b) { return b == 0; }));
    }
}

TEST(ModifiedMd5, StepConstantsAreCosineDerivedAndDifferFromThePublishedTable)
{
    for (int i = 0; i < 64; ++i) {
        // The modified table uses the cosine where the published one uses the sine, both as
        // floor(|f(i+1)| * 2^32). All 64 entries must differ between the two tables.
        EXPECT_NE(kModifiedMd5StepConstants[i], kMd5StepConstants[i]) << "step " << i;
        EXPECT_EQ(kModifiedMd5StepConstants[i],
                  static_cast<uint32_t>(std::floor(std::fabs(std::cos(i + 1.0)) * 4294967296.0)))
            << "step " << i;
        EXPECT_EQ(kMd5StepConstants[i], static_cast<uint32_t>(std::floor(std::fabs(std::sin(i + 1.0)) * 4294967296.0)))
            << "step " << i;
    }
}

// Version hashes and password hashes already issued depend on these digests: they change only
// together with every server that compares them.
TEST(ModifiedMd5, GoldenDigests)
{
    // A thousand bytes spanning several blocks, taking every value from 0 to 250.
    std::string pattern;
    for (int i = 0; i < 1000; ++i)
        pattern += static_cast<char>(i % 251);
    struct Case {
        std::string message;
        const char* digest;
    };
    // The same padding edges as the published suite, now pinned for the modified transform.
    const std::vector<Case> cases = {
        {"", "e302253617fb4441e5949e621307eab1"},
        {"abc", "1972121075d913be7c24a9474b24af6c"},
        {"MagicVersionFile\r\n", "7c3487ab1c159f14ce1217960850fdb0"},
        {std::string(55, 'a'), "756b5400b67879ad477985d6cfdb983c"},
        {std::string(56, 'a'), "ce0f3dc8c52f5d81c8bc21d58b93c480"},
        {std::string(63, 'a'), "062dae9eff311bf1968c5eefcf79fe83"},
        {std::string(64, 'a'), "b4330387c5c02dbe7102d9b6bfac7cfe"},
        {std::string(65, 'a'), "7ba8e413e7a272b491bc021dc7717d6e"},
        {pattern, "2934c3c36577b28aeecba1cf8e5825f3"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ModifiedHex(c.message), c.digest) << "length " << c.message.size();
}

TEST(HexText, LowercaseHighNibbleFirst)
{
    // BinToHex writes two lowercase characters per byte, high nibble first. A null buffer of
    // length 0 gives an empty string.
    const unsigned char bytes[] = {0x00, 0x0f, 0xa5, 0xff};
    EXPECT_EQ(BinToHex(bytes, 4).Std(), "000fa5ff");
    EXPECT_EQ(BinToHex(nullptr, 0).Std(), "");
}
