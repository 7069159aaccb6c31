/*
 * Checks SHA-256 against published digests and against OpenSSL for each rounds implementation the
 * processor offers, and checks hashing of files. Sha256LimitRoundsForTesting caps which
 * implementation may be chosen, and Sha256RoundsInUse reports the choice. KernelListsFlag reads
 * /proc/cpuinfo as an independent check that detection picks the fastest allowed implementation.
 * The one-call Sha256Buffer, the streaming Sha256 class and Sha256File must all give the same
 * digest, rendered through Sha256Hex.
 */
#include "runtime/Sha256.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

std::string OpenSslSha256Hex(const std::string& bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // OpenSSL is the reference. Its bytes are rendered in lowercase hex, high nibble first, to
    // match Sha256Hex.
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    static const char* kDigits = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        text += kDigits[digest[i] >> 4];
        text += kDigits[digest[i] & 15];
    }
    return text;
}

std::string HexOf(const std::string& bytes) { return Sha256Hex(Sha256Buffer(bytes.data(), bytes.size())).Std(); }

// Whether the kernel lists the processor feature: a second opinion on the detection, so that a
// fault there cannot leave a faster path untested.
bool KernelListsFlag(const std::string& flag)
{
    std::ifstream cpuinfo("/proc/cpuinfo");
    // Only the first line starting with flags is read. Padding the line with a trailing space lets
    // the last flag match, and the surrounding spaces keep one flag name from matching inside a
    // longer one.
    for (std::string line; std::getline(cpuinfo, line);)
        if (line.rfind("flags", 0) == 0)
            return (line + " ").find(" " + flag + " ") != std::string::npos;
    // Without a flags line, every flag counts as absent.
    return false;
}

} // namespace

TEST(Sha256, PublishedVectors)
{
    struct Case {
        std::string message;
        const char* digest;
    };
    const std::vector<Case> cases = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        // The padding boundaries: the length field still fits (55), just does not (56), one block
        // exactly (64) and one byte over (65).
        {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        {std::string(63, 'a'), "7d3e74a05d7db15bce4ad9ec0658ea98e3f06eeecf16b4c6fff2da457ddc2f34"},
        {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
        {std::string(65, 'a'), "635361c48bb9eab14198e76ea8ab7f1a41685d6ad62aa9146d301d4f17eb0ae0"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HexOf(c.message), c.digest) << "length " << c.message.size();
}

// Every kind of rounds the processor has: the SHA instructions, the vector schedule and the
// portable rounds.
TEST(Sha256, MatchesOpenSslForEveryLengthAndSplit)
{
    for (const Sha256Rounds rounds : {Sha256Rounds::ShaInstructions, Sha256Rounds::Vector, Sha256Rounds::Portable}) {
        // The cap is a ceiling: the rounds in use may be slower than the cap when the processor
        // lacks the needed instructions.
        Sha256LimitRoundsForTesting(rounds);
        const Sha256Rounds used = Sha256RoundsInUse();
        SCOPED_TRACE(used == Sha256Rounds::ShaInstructions ? "SHA instructions"
                     : used == Sha256Rounds::Vector        ? "vector schedule"
                                                           : "portable rounds");
        // Relies on the enum's ordering: the rounds in use may never rank above the cap.
        EXPECT_LE(used, rounds);
        if (rounds == Sha256Rounds::ShaInstructions) {
            // At the top cap, use of the SHA instructions must agree exactly with the kernel's
            // sha_ni flag. When capped at Vector, the vector path must be used exactly when both
            // avx2 and bmi2 are listed.
            EXPECT_EQ(Sha256UsesProcessorInstructions(), KernelListsFlag("sha_ni"));
        } else if (rounds == Sha256Rounds::Vector) {
            EXPECT_EQ(used == Sha256Rounds::Vector, KernelListsFlag("avx2") && KernelListsFlag("bmi2"));
        }
        std::mt19937 random(7);
        std::string bytes;
        for (size_t length = 0; length <= 300; ++length) {
            const std::string expected = OpenSslSha256Hex(bytes);
            EXPECT_EQ(HexOf(bytes), expected) << "length " << length;
            // The same bytes fed in uneven runs must give the same digest.
            Sha256 hash;
            size_t at = 0;
            while (at < bytes.size()) {
                // Runs of 0 to 69 bytes, so zero-length updates and runs that straddle 64-byte
                // blocks both occur.
                const size_t run = std::min<size_t>(bytes.size() - at, random() % 70);
                hash.Update(bytes.data() + at, run);
                at += run;
            }
            EXPECT_EQ(Sha256Hex(hash.Finish()).Std(), expected) << "split, length " << length;
            bytes += static_cast<char>(random());
        }
        // Many blocks in one run, an even and an odd number of them.
        bytes.resize(1 << 20);
        for (char& c : bytes)
            c = static_cast<char>(random());
        EXPECT_EQ(HexOf(bytes), OpenSslSha256Hex(bytes));
        bytes.resize(bytes.size() - 64);
        EXPECT_EQ(HexOf(bytes), OpenSslSha256Hex(bytes));
    }
    // Lifts the cap again so the tests that follow use the normal choice.
    Sha256LimitRoundsForTesting(Sha256Rounds::ShaInstructions);
}

TEST(Sha256, HexOfNoneIsZero)
{
    // No digest renders as the single character 0, not as 64 zeros.
    EXPECT_EQ(Sha256Hex(std::nullopt).Std(), "0");
}

TEST(Sha256File, MissingFileIsNone)
{
    TempDir dir;
    // A missing file and a null path both give no digest at all.
    EXPECT_FALSE(Sha256File(dir.File("absent.bin").c_str()).has_value());
    EXPECT_FALSE(Sha256File(nullptr).has_value());
}

TEST(Sha256File, ReadFailureAfterOpeningGivesZeroDigest)
{
    // A directory opens for reading, but every read fails.
    TempDir dir;
    // Unlike a missing file, this gives a digest of all zero bytes. It renders as 64 zeros, which
    // differs from the rendering of no digest.
    const auto digest = Sha256File(dir.Path().c_str());
    ASSERT_TRUE(digest.has_value());
    EXPECT_EQ(*digest, Sha256Digest{});
    EXPECT_EQ(Sha256Hex(digest).Std(), std::string(64, '0'));
}

TEST(Sha256File, HashesContentsAcrossPieces)
{
    TempDir dir;
    WriteFileBytes(dir.File("empty"), "");
    EXPECT_EQ(Sha256Hex(Sha256File(dir.File("empty").c_str())).Std(),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    std::string bytes;
    // 3 * 4096 + 17 = 12305 bytes. That is not a multiple of 4096, so the content cannot end on a
    // 4096-byte boundary.
    for (int i = 0; i < 3 * 4096 + 17; ++i)
        bytes += static_cast<char>(i * 131 % 256);
    WriteFileBytes(dir.File("pieces"), bytes);
    EXPECT_EQ(Sha256Hex(Sha256File(dir.File("pieces").c_str())).Std(), OpenSslSha256Hex(bytes));
}
