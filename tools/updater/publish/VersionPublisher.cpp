/*
 * Makes the publisher's RSA key pair from kernel random bytes with GMP, turns its public half into
 * the Base64 key blob the updater loads, and applies the private exponent to the plain version
 * file in 127-byte chunks. The pair is kept in a hex text file. VersionFileRefusal repeats the
 * updater's own checks, so a file it would refuse is caught before publishing, and VersionHashOf
 * hashes the same text the updater reads, up to the first zero byte.
 */
#include "tools/updater/publish/VersionPublisher.h"

#include "tools/updater/VersionFileDecryption.h"

#include "runtime/HexText.h"
#include "runtime/Md5.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/random.h>
#include <unistd.h>
#include <vector>

namespace {

// Fills all `length` bytes: getrandom may return fewer than asked, so the loop goes on from where
// it stopped. False on an error or a zero return.
bool RandomBytes(uint8_t* out, size_t length)
{
    while (length > 0) {
        const ssize_t got = getrandom(out, length, 0);
        if (got <= 0)
            return false;
        out += got;
        length -= static_cast<size_t>(got);
    }
    return true;
}

// A random prime of exactly `bits` bits with its top two bits set (so that the product of two
// has exactly twice the bits) and p - 1 prime to the public exponent.
std::optional<mpz_class> RandomPrime(int bits, unsigned long exponent)
{
    std::vector<uint8_t> bytes(static_cast<size_t>(bits / 8));
    for (;;) {
        if (!RandomBytes(bytes.data(), bytes.size()))
            return std::nullopt;
        mpz_class candidate;
        mpz_import(candidate.get_mpz_t(), bytes.size(), 1, 1, 1, 0, bytes.data());
        // Setting the top two bits makes each prime at least 3·2^510, so a product of two is at
        // least 9·2^1020, above 2^1023, and always has 1024 bits. The next prime can run past
        // `bits` bits, and is then drawn again.
        mpz_setbit(candidate.get_mpz_t(), bits - 1);
        mpz_setbit(candidate.get_mpz_t(), bits - 2);
        mpz_class prime;
        mpz_nextprime(prime.get_mpz_t(), candidate.get_mpz_t());
        if (mpz_sizeinbase(prime.get_mpz_t(), 2) != static_cast<size_t>(bits))
            continue;
        mpz_class pMinusOne = prime - 1;
        // With a prime exponent such as 17, refusing p - 1 divisible by it keeps the exponent
        // invertible modulo lambda.
        if (mpz_fdiv_ui(pMinusOne.get_mpz_t(), exponent) == 0)
            continue;
        return prime;
    }
}

// A four-byte big-endian length, then the bytes: "ssh-rsa" becomes 00 00 00 07 followed by its
// seven letters.
void AppendField(std::string& blob, const std::string& field)
{
    const uint32_t length = static_cast<uint32_t>(field.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        blob += static_cast<char>(length >> shift);
    blob += field;
}

// Left-pads with zeros to `length` bytes, with no sign byte: exponent 17 at length 1 is the single
// byte 0x11.
std::string BigEndianBytes(const mpz_class& value, size_t length)
{
    std::string bytes(length, '\0');
    size_t count = 0;
    std::vector<uint8_t> raw((mpz_sizeinbase(value.get_mpz_t(), 2) + 7) / 8 + 1);
    mpz_export(raw.data(), &count, 1, 1, 1, 0, value.get_mpz_t());
    if (count <= length)
        for (size_t i = 0; i < count; ++i)
            bytes[length - count + i] = static_cast<char>(raw[i]);
    return bytes;
}

std::string Base64(const std::string& bytes)
{
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    // Each three bytes give four characters, and a last group of one or two bytes is padded with
    // '='. The 148-byte key blob is 49 full groups and one byte ending in "==", 200 characters in
    // all.
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const size_t left = bytes.size() - i;
        const uint32_t group = (uint32_t(uint8_t(bytes[i])) << 16) | (left > 1 ? uint32_t(uint8_t(bytes[i + 1])) << 8 : 0) |
                               (left > 2 ? uint32_t(uint8_t(bytes[i + 2])) : 0);
        text += kAlphabet[(group >> 18) & 63];
        text += kAlphabet[(group >> 12) & 63];
        text += left > 1 ? kAlphabet[(group >> 6) & 63] : '=';
        text += left > 2 ? kAlphabet[group & 63] : '=';
    }
    return text;
}

} // namespace

std::optional<PublisherKey> GeneratePublisherKey()
{
    constexpr unsigned long kExponent = 17;
    for (;;) {
        const auto p = RandomPrime(512, kExponent);
        const auto q = RandomPrime(512, kExponent);
        if (!p || !q)
            return std::nullopt;
        if (*p == *q)
            continue;
        PublisherKey key;
        key.modulus = *p * *q;
        key.publicExponent = kExponent;
        mpz_class lambda;
        const mpz_class pMinusOne = *p - 1, qMinusOne = *q - 1;
        // The private exponent is the inverse of 17 modulo lcm(p - 1, q - 1). Equal primes or a
        // missing inverse draw a new pair.
        mpz_lcm(lambda.get_mpz_t(), pMinusOne.get_mpz_t(), qMinusOne.get_mpz_t());
        if (mpz_invert(key.privateExponent.get_mpz_t(), key.publicExponent.get_mpz_t(), lambda.get_mpz_t()) == 0)
            continue;
        return key;
    }
}

std::string PublicKeyText(const PublisherKey& key)
{
    std::string blob;
    AppendField(blob, "ssh-rsa");
    AppendField(blob, BigEndianBytes(key.publicExponent, 1));
    AppendField(blob, BigEndianBytes(key.modulus, 128));
    return Base64(blob);
}

std::string EncryptVersionFile(const PublisherKey& key, std::string_view plain)
{
    std::string encrypted;
    // Each chunk is read little-endian, so it is below 2^1016 and thus below the 1024-bit modulus.
    // The result fits the zeroed 128-byte block. A 300-byte text gives chunks of 127, 127 and 46
    // bytes (81 zeros added), 384 bytes out.
    for (size_t at = 0; at < plain.size(); at += 127) {
        uint8_t chunk[127] = {};
        const size_t take = std::min<size_t>(127, plain.size() - at);
        for (size_t i = 0; i < take; ++i)
            chunk[i] = static_cast<uint8_t>(plain[at + i]);
        mpz_class m, c;
        mpz_import(m.get_mpz_t(), sizeof chunk, -1, 1, -1, 0, chunk);
        mpz_powm(c.get_mpz_t(), m.get_mpz_t(), key.privateExponent.get_mpz_t(), key.modulus.get_mpz_t());
        uint8_t block[128] = {};
        size_t count = 0;
        mpz_export(block, &count, -1, 1, -1, 0, c.get_mpz_t());
        encrypted.append(reinterpret_cast<const char*>(block), sizeof block);
    }
    return encrypted;
}

std::string VersionFileRefusal(std::string_view plain)
{
    if (plain.empty())
        return "is empty, which the updater refuses (no data to decrypt)";
    const size_t zero = plain.find('\0');
    // A zero byte would end the updater's text early, and a zero inside any chunk but the last is
    // refused there.
    if (zero != std::string_view::npos)
        return "holds a zero byte at offset " + std::to_string(zero) + ", which the updater refuses (bad data to decrypt)";
    // Blocks are the chunk count rounded up. 8192 blocks make the 1,048,576-byte limit, so
    // 1,040,384 plain bytes is the most; one more byte needs 8193 blocks, 1,048,704 bytes.
    const size_t encrypted = 128 * ((plain.size() + 126) / 127);
    if (encrypted > kEncryptedVersionFileLimit)
        return "would be " + std::to_string(encrypted) + " bytes encrypted, over the updater's " +
               std::to_string(kEncryptedVersionFileLimit) + " (bad size of data to decrypt)";
    return {};
}

bool SavePublisherKey(const PublisherKey& key, const std::string& path)
{
    // O_EXCL fails on an existing file and O_NOFOLLOW on a link as the last part of the path.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const std::string text = "n " + key.modulus.get_str(16) + "\ne " + key.publicExponent.get_str(16) + "\nd " +
                             key.privateExponent.get_str(16) + "\n";
    // One write must take the whole text; the descriptor is closed either way.
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    return close(fd) == 0 && written;
}

std::optional<PublisherKey> LoadPublisherKey(const std::string& path)
{
    std::ifstream in(path);
    std::string name, n, e, d, hex;
    PublisherKey key;
    int found = 0;
    // Reads whitespace-separated name and hex pairs. An unknown name or bad hex gives none, and
    // the modulus must have exactly 1024 bits.
    while (in >> name >> hex) {
        mpz_class* target = name == "n" ? &key.modulus : name == "e" ? &key.publicExponent
                                                          : name == "d" ? &key.privateExponent : nullptr;
        if (!target || target->set_str(hex, 16) != 0)
            return std::nullopt;
        ++found;
    }
    if (found != 3 || mpz_sizeinbase(key.modulus.get_mpz_t(), 2) != 1024)
        return std::nullopt;
    return key;
}

std::string VersionHashOf(std::string_view plain)
{
    // With no zero byte, npos keeps the whole text.
    const size_t end = plain.find('\0');
    const std::string_view text = plain.substr(0, end);
    uint8_t digest[16];
    ModifiedMD5(digest, text.data(), text.size());
    return BinToHex(digest, 16).Std();
}
