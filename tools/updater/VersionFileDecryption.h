#pragma once

#include "tools/updater/BigNumber.h"
#include "tools/updater/UpdaterPublicKey.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The public key as the updater keeps it once loaded: digit counts are zero until then.
struct LoadedPublicKey {
    BigDigit modulus[32] = {};
    int modulusDigits = 0;
    BigDigit exponent = 0;
    int exponentDigits = 0;

    bool IsLoaded() const { return modulusDigits > 0; }
};

// The largest encrypted version file accepted.
inline constexpr size_t kEncryptedVersionFileLimit = size_t(1) << 20;

// Decodes one group of four Base64 characters into `out`; returns 3, 2 or 1 bytes, 0 for a
// character outside the alphabet or misplaced '=' padding.
int DecodeBase64Quad(const char quad[4], uint8_t out[3]);

// Reads the key blob from its Base64 text. 0 on success; 1, 2 or 3 names the first field (type
// name, exponent, modulus) that is malformed: a length with its top bit set, running past the
// decoded bytes, an exponent over 4 or a modulus over 128 bytes, or a zero modulus.
int LoadPublicKey(LoadedPublicKey& key, std::string_view keyText = UpdaterPublicKey);

// Undoes the publisher's private-key operation on 128-byte blocks. Returns the decrypted bytes
// (127 of every block, then the top byte of the last block); the text ends at its first zero
// byte, and only zeros follow it: a block but the last that holds a zero, or a non-zero byte
// after the end, is refused ("bad data to decrypt"), as the publisher never writes either. Loads
// `key` from the built-in key text first when it is not loaded yet. On failure none, with
// `errorText` set.
std::optional<std::string> DecryptVersionFile(const void* data, size_t length, LoadedPublicKey& key,
                                              std::wstring& errorText);
