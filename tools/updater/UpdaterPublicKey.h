#pragma once

// The update publisher's RSA public key: 200 characters of standard Base64 that decode to an
// SSH-format key blob (type name, exponent, modulus). A deployment setting, compiled in
// (the CMake cache variable SKIRACE_UPDATER_PUBLIC_KEY; a build without it generates a key pair
// of its own for testing).
extern const char UpdaterPublicKey[];
