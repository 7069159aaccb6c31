#pragma once

#include <gmpxx.h>

#include <optional>
#include <string>
#include <string_view>

// The publisher's side of the version file: the RSA key pair, the public key text the updater
// is built with, and the private-key operation over the plain version file. Not part of the
// updater program.
struct PublisherKey {
    mpz_class modulus;
    mpz_class publicExponent;
    mpz_class privateExponent;
};

// A fresh key pair: a 1024-bit modulus from two 512-bit primes, public exponent 17 (so that the
// key blob keeps its one-byte exponent), random bits from the kernel. None when the kernel
// gives no random bytes.
std::optional<PublisherKey> GeneratePublisherKey();

// The 200-character Base64 text of the SSH-format public key blob (148 bytes: "ssh-rsa", the
// one-byte exponent, the 128-byte modulus without a sign byte).
std::string PublicKeyText(const PublisherKey& key);

// The private-key operation over 127-byte little-endian chunks of `plain` (the last one padded
// with zeros), each written as a 128-byte little-endian block.
std::string EncryptVersionFile(const PublisherKey& key, std::string_view plain);

// Why the updater would refuse the encrypted form of `plain` (an empty text, a zero byte in it,
// more than its limit of encrypted bytes), as a phrase with the updater's own text; empty when
// it would decrypt.
std::string VersionFileRefusal(std::string_view plain);

// The private key file: three lines "n HEX", "e HEX", "d HEX". Saved with mode 0600, never over
// an existing file or through a link.
bool SavePublisherKey(const PublisherKey& key, const std::string& path);
std::optional<PublisherKey> LoadPublisherKey(const std::string& path);

// The version hash a game server must know: lowercase hex of the modified MD5 of the plain
// text up to its first zero byte.
std::string VersionHashOf(std::string_view plain);
