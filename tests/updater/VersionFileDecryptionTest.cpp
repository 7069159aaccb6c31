/*
 * Tests the decryption of published version files and the loading of the ssh-rsa public key that
 * decryption uses, with data made by the publisher's own EncryptVersionFile. One key pair is
 * generated and shared by all tests, and LoadedTestKey loads its published text form. The helpers
 * Base64, Field and PlainText build well-formed and malformed inputs by hand. The cases cover
 * base64 groups, each way a key blob can be malformed, round trips at lengths around block
 * boundaries, and each refusal with its error text.
 */
#include "tools/updater/VersionFileDecryption.h"

#include "tools/updater/publish/VersionPublisher.h"

#include "tests/support/ForgedVersionBlock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Generated on the first call and kept for the rest of the run, so every test uses the same key
// pair.
const PublisherKey& TestKey()
{
    static const PublisherKey key = *GeneratePublisherKey();
    return key;
}

// Uses EXPECT rather than ASSERT because gtest's fatal assertions only work in functions returning
// void. A failed load still returns the key.
LoadedPublicKey LoadedTestKey()
{
    LoadedPublicKey key;
    EXPECT_EQ(LoadPublicKey(key, PublicKeyText(TestKey())), 0);
    return key;
}

// Standard base64 with '=' padding, so tests can feed hand-built blobs to LoadPublicKey. For
// example, "Ma" forms the group 0x4D6100 and encodes as "TWE=".
std::string Base64(const std::string& bytes)
{
    static const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        uint32_t group = uint32_t(uint8_t(bytes[i])) << 16;
        if (i + 1 < bytes.size())
            group |= uint32_t(uint8_t(bytes[i + 1])) << 8;
        if (i + 2 < bytes.size())
            group |= uint8_t(bytes[i + 2]);
        text += kAlphabet[group >> 18];
        text += kAlphabet[(group >> 12) & 63];
        text += i + 1 < bytes.size() ? kAlphabet[(group >> 6) & 63] : '=';
        text += i + 2 < bytes.size() ? kAlphabet[group & 63] : '=';
    }
    return text;
}

// Builds a length-prefixed field: four big-endian length bytes, then the content. The stated
// length can differ from the real one, so Field("ab", 5) claims five bytes but carries two.
std::string Field(const std::string& content, uint32_t statedLength)
{
    std::string field;
    for (int shift = 24; shift >= 0; shift -= 8)
        field += static_cast<char>(statedLength >> shift);
    return field + content;
}

std::string Field(const std::string& content) { return Field(content, static_cast<uint32_t>(content.size())); }

// Produces bytes from '!' upward in steps of 7 modulo 90, so every byte is printable and none is
// zero. A zero would cut the text short when it is read back as a C string.
std::string PlainText(size_t length)
{
    std::string text;
    for (size_t i = 0; i < length; ++i)
        text += static_cast<char>('!' + i * 7 % 90);
    return text;
}

} // namespace

// A quad yields three, two or one bytes depending on its padding. Padding in the first two places
// or before a data character, a character outside the alphabet, or a byte above 0x7f each give 0.
TEST(DecodeBase64Quad, Groups)
{
    struct Case {
        const char* quad;
        int count;
        const char* bytes;
    };
    const std::vector<Case> cases = {
        {"TWFu", 3, "Man"}, {"TWE=", 2, "Ma"}, {"TQ==", 1, "M"}, {"+/+/", 3, "\xfb\xff\xbf"},
        {"=QQQ", 0, ""},    {"T=QQ", 0, ""},   {"TW=A", 0, ""},  {"TW*u", 0, ""}, {"TWF\x80", 0, ""},
    };
    for (const Case& c : cases) {
        uint8_t out[3] = {};
        ASSERT_EQ(DecodeBase64Quad(c.quad, out), c.count) << c.quad;
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out), static_cast<size_t>(c.count)), c.bytes) << c.quad;
    }
}

// The published text of the generated key is 200 characters long and loads with exponent 17 held
// in one digit and a modulus of 32 digits.
TEST(LoadPublicKey, ThePublishedFormLoads)
{
    const std::string text = PublicKeyText(TestKey());
    ASSERT_EQ(text.size(), 200u);
    LoadedPublicKey key;
    ASSERT_EQ(LoadPublicKey(key, text), 0);
    EXPECT_EQ(key.exponent, 17u);
    EXPECT_EQ(key.exponentDigits, 1);
    EXPECT_EQ(key.modulusDigits, 32);
}

// Called without text, LoadPublicKey loads the key built into the updater.
TEST(LoadPublicKey, TheBuiltInKeyLoads)
{
    LoadedPublicKey key;
    EXPECT_EQ(LoadPublicKey(key), 0);
    EXPECT_EQ(key.modulusDigits, 32);
}

// Each blob is broken in one field, and the result names that field: 1 for the type, 2 for the
// exponent, 3 for the modulus. No key is left loaded. The well-formed modulus is 128 bytes with a
// nonzero first byte.
TEST(LoadPublicKey, MalformedFieldsAreNamed)
{
    const std::string modulus = std::string(1, '\xc1') + std::string(127, '\x5a');
    struct Case {
        const char* what;
        std::string blob;
        int result;
    };
    const std::vector<Case> cases = {
        {"empty", "", 1},
        {"type runs past the end", Field("ssh-rsa", 200), 1},
        {"type length with its top bit set", Field("ssh-rsa", 0x80000007u) + Field("\x11") + Field(modulus), 1},
        {"no exponent", Field("ssh-rsa"), 2},
        {"exponent over four bytes", Field("ssh-rsa") + Field(std::string("\x01\x00\x00\x00\x01", 5)) + Field(modulus), 2},
        {"no modulus", Field("ssh-rsa") + Field("\x11"), 3},
        {"modulus runs past the end", Field("ssh-rsa") + Field("\x11") + Field(modulus, 129), 3},
        {"modulus over 128 bytes", Field("ssh-rsa") + Field("\x11") + Field(modulus + "x"), 3},
        {"zero modulus", Field("ssh-rsa") + Field("\x11") + Field(std::string(128, '\0')), 3},
    };
    for (const Case& c : cases) {
        LoadedPublicKey key;
        EXPECT_EQ(LoadPublicKey(key, Base64(c.blob)), c.result) << c.what;
        EXPECT_FALSE(key.IsLoaded()) << c.what;
    }
}

// A length of 128 needs (128 + 126) / 127 = 2 blocks, which means 256 encrypted bytes and 255
// decrypted ones. The lengths 126, 127, 128 and 254 sit on either side of block boundaries.
TEST(DecryptVersionFile, RoundTripsThroughThePublisher)
{
    LoadedPublicKey key = LoadedTestKey();
    for (size_t length : {1, 126, 127, 128, 254, 1000}) {
        const std::string plain = PlainText(length);
        const std::string encrypted = EncryptVersionFile(TestKey(), plain);
        const size_t blocks = (length + 126) / 127;
        ASSERT_EQ(encrypted.size(), 128 * blocks);
        std::wstring error;
        const auto decrypted = DecryptVersionFile(encrypted.data(), encrypted.size(), key, error);
        ASSERT_TRUE(decrypted.has_value()) << length;
        EXPECT_TRUE(error.empty());
        // 127 bytes of every block, then the last block's top byte.
        ASSERT_EQ(decrypted->size(), 127 * blocks + 1) << length;
        EXPECT_EQ(decrypted->substr(0, length), plain);
        EXPECT_EQ(decrypted->find_first_not_of('\0', length), std::string::npos);
        // The zeros after the plain text end it as a C string, which is where the version check
        // stops reading.
        EXPECT_STREQ(decrypted->c_str(), plain.c_str());
    }
}

// Every refusal returns no value and sets one of three texts. "No data" covers empty or null
// input, "bad size" covers a length that is not a multiple of 128 or exceeds the limit, and "bad
// data" covers blocks the check rejects.
TEST(DecryptVersionFile, Refusals)
{
    LoadedPublicKey key = LoadedTestKey();
    // 300 bytes of plain text make (300 + 126) / 127 = 3 blocks; the first two serve as genuine
    // blocks in the cases below.
    const std::string genuine = EncryptVersionFile(TestKey(), PlainText(300));
    // Values below the modulus that the private key did not make: their top bytes do not come
    // out zero.
    std::string forged;
    for (int i = 0; i < 8 * 128; ++i)
        forged += static_cast<char>(i % 128 == 127 ? 0x01 : (i * 37) & 0xff);
    // A last block made without the private key: its text ends the version file's lines, then a
    // zero, then junk.
    const std::optional<std::string> lastBlock = ForgedVersionBlock(PublicKeyText(TestKey()), "\r\n\r\n\r\n");
    ASSERT_TRUE(lastBlock.has_value());
    std::string zeroInside = PlainText(300);
    // Offset 10 lies in the first of three blocks, not the last, so this zero falls inside the
    // text.
    zeroInside[10] = '\0';
    struct Case {
        const char* what;
        std::string data;
        const wchar_t* error;
    };
    const std::vector<Case> cases = {
        {"genuine blocks and a last block made from the public key", genuine.substr(0, 256) + *lastBlock,
         L"bad data to decrypt"},
        {"a zero in a block before the last", EncryptVersionFile(TestKey(), zeroInside), L"bad data to decrypt"},
        {"a genuine file with a block appended", EncryptVersionFile(TestKey(), "short") + genuine.substr(0, 128),
         L"bad data to decrypt"},
        {"empty", "", L"no data to decrypt"},
        {"not whole blocks", genuine.substr(0, 129), L"bad size of data to decrypt"},
        {"over the limit", std::string(kEncryptedVersionFileLimit + 128, '\0'), L"bad size of data to decrypt"},
        {"block at or above the modulus", genuine.substr(0, 128) + std::string(128, '\xff'), L"bad data to decrypt"},
        {"not made with the private key", forged, L"bad data to decrypt"},
    };
    for (const Case& c : cases) {
        std::wstring error;
        EXPECT_FALSE(DecryptVersionFile(c.data.data(), c.data.size(), key, error).has_value()) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
    }
    std::wstring error;
    // A null pointer counts as no data even when the length is nonzero.
    EXPECT_FALSE(DecryptVersionFile(nullptr, 128, key, error).has_value());
    EXPECT_EQ(error, L"no data to decrypt");
}

// An unloaded key passed to DecryptVersionFile is filled with the built-in key before use. The
// test key's data is then refused, and the loaded modulus compares equal, over 32 digits, with a
// key loaded directly.
TEST(DecryptVersionFile, LoadsTheBuiltInKeyOnFirstUse)
{
    LoadedPublicKey key;
    std::wstring error;
    // Data made with another key: the built-in key is loaded, the data is refused.
    const std::string encrypted = EncryptVersionFile(TestKey(), PlainText(1000));
    EXPECT_FALSE(DecryptVersionFile(encrypted.data(), encrypted.size(), key, error).has_value());
    EXPECT_TRUE(key.IsLoaded());
    LoadedPublicKey builtIn;
    ASSERT_EQ(LoadPublicKey(builtIn), 0);
    EXPECT_EQ(BigCompare(key.modulus, builtIn.modulus, 32), 0);
}
