#include "tools/updater/VersionFileDecryption.h"

#include <cstring>
#include <vector>

namespace {

int Base64Value(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

// One length-prefixed field of the key blob; false when it is malformed.
bool ReadField(const std::vector<uint8_t>& blob, size_t& at, size_t maxLength, const uint8_t*& field, size_t& length)
{
    if (blob.size() - at < 4)
        return false;
    const uint32_t stated = (uint32_t(blob[at]) << 24) | (uint32_t(blob[at + 1]) << 16) |
                            (uint32_t(blob[at + 2]) << 8) | uint32_t(blob[at + 3]);
    at += 4;
    if ((stated & 0x80000000u) != 0 || stated > blob.size() - at || stated > maxLength)
        return false;
    field = blob.data() + at;
    length = stated;
    at += stated;
    return true;
}

} // namespace

int DecodeBase64Quad(const char quad[4], uint8_t out[3])
{
    const int v0 = Base64Value(quad[0]);
    const int v1 = Base64Value(quad[1]);
    if (v0 < 0 || v1 < 0)
        return 0;
    out[0] = uint8_t((v0 << 2) | (v1 >> 4));
    if (quad[2] == '=')
        return quad[3] == '=' ? 1 : 0;
    const int v2 = Base64Value(quad[2]);
    if (v2 < 0)
        return 0;
    out[1] = uint8_t(((v1 & 15) << 4) | (v2 >> 2));
    if (quad[3] == '=')
        return 2;
    const int v3 = Base64Value(quad[3]);
    if (v3 < 0)
        return 0;
    out[2] = uint8_t(((v2 & 3) << 6) | v3);
    return 3;
}

int LoadPublicKey(LoadedPublicKey& key, std::string_view keyText)
{
    std::vector<uint8_t> blob;
    for (size_t i = 0; i + 4 <= keyText.size(); i += 4) {
        uint8_t bytes[3];
        const int count = DecodeBase64Quad(keyText.data() + i, bytes);
        blob.insert(blob.end(), bytes, bytes + count);
    }
    size_t at = 0;
    const uint8_t* field = nullptr;
    size_t length = 0;
    if (!ReadField(blob, at, blob.size(), field, length))
        return 1;
    if (!ReadField(blob, at, 4, field, length))
        return 2;
    BigDigit exponent = 0;
    BigDecode(&exponent, 1, field, length);
    const int exponentDigits = (8 * int(length) + 31) / 32;
    if (!ReadField(blob, at, 128, field, length))
        return 3;
    BigDigit modulus[32];
    BigDecode(modulus, 32, field, length);
    if (BigDigitCount(modulus, 32) == 0)
        return 3;
    BigAssign(key.modulus, modulus, 32);
    key.modulusDigits = (8 * int(length) + 31) / 32;
    key.exponent = exponent;
    key.exponentDigits = exponentDigits;
    return 0;
}

std::optional<std::string> DecryptVersionFile(const void* data, size_t length, LoadedPublicKey& key,
                                              std::wstring& errorText)
{
    if (!data || length == 0) {
        errorText = L"no data to decrypt";
        return std::nullopt;
    }
    // Every genuine file is whole 128-byte blocks; a bound keeps a hostile answer from costing
    // more than a moment.
    if (length > kEncryptedVersionFileLimit || length % 128 != 0) {
        errorText = L"bad size of data to decrypt";
        return std::nullopt;
    }
    if (!key.IsLoaded() && LoadPublicKey(key) != 0) {
        errorText = L"bad key to decrypt data";
        return std::nullopt;
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    const size_t blocks = length / 128;
    // 127 bytes per block, the last block's top byte, and the terminating zero.
    std::string text(blocks * 127 + 2, '\0');
    const int digits = key.modulusDigits;
    BigDigit c[kBigMaxDigits] = {};
    BigDigit m[kBigMaxDigits] = {};
    BigDigit n[kBigMaxDigits] = {};
    BigAssign(n, key.modulus, 32);
    bool valid = true;
    for (size_t block = 0; block < blocks && valid; ++block) {
        const uint8_t* in = bytes + 128 * block;
        BigAssignZero(c, kBigMaxDigits);
        for (int i = 0; i < 32; ++i)
            c[i] = BigDigit(in[4 * i]) | (BigDigit(in[4 * i + 1]) << 8) | (BigDigit(in[4 * i + 2]) << 16) |
                   (BigDigit(in[4 * i + 3]) << 24);
        // A value at or above the modulus was not made with the private key.
        if (BigDigitCount(c, 32) > digits || BigCompare(c, n, digits) >= 0) {
            valid = false;
            break;
        }
        BigModExp(m, c, &key.exponent, key.exponentDigits, n, digits);
        char* out = text.data() + 127 * block;
        for (int i = 0; i < 32; ++i)
            for (int j = 0; j < 4; ++j)
                out[4 * i + j] = char(uint8_t(m[i] >> (8 * j)));
        // Every plain chunk is below 2^1016: a non-zero top byte means the wrong key or data.
        if (out[127] != 0)
            valid = false;
        // The publisher pads only the last chunk, with zeros, and the text holds no zero: a zero
        // in an earlier block would end the text there and let whatever follows pass unread.
        if (block + 1 < blocks && std::memchr(out, 0, 127) != nullptr)
            valid = false;
    }
    // Nothing but zeros follows the text's end: a last block chosen without the private key
    // (a small number whose power needs no reduction) ends its few chosen bytes with a zero and
    // carries junk above them.
    valid = valid && text.find_first_not_of('\0', text.find('\0')) == std::string::npos;
    for (BigDigit* scratch : {c, m})
        for (int i = 0; i < kBigMaxDigits; ++i)
            scratch[i] = 0;
    if (!valid) {
        errorText = L"bad data to decrypt";
        return std::nullopt;
    }
    text.resize(blocks * 127 + 1);
    return text;
}
