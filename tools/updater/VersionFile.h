#pragma once

#include "tools/updater/Paket.h"

#include "runtime/String.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A parsed version file: the current updater, the update number, the previous release's file
// and the packages, split by whether the installed files already match them.
struct VersionFile {
    // Parses the decrypted text (up to its first zero byte). Lines end in CR LF. Each package is
    // classified as its block closes, which hashes the installed files it lists. The first
    // format error stops the parse with `error` and `errorText` set.
    static VersionFile Parse(std::string_view text);

    String updaterHash;     // SHA-256 hex of the current updater program
    String updaterUrl;
    String updaterFileName; // the part of the updater URL after its last '/'
    int32_t updateNumber = 0;
    String previousFile;    // the previous release's encrypted version file; empty for the first
    std::vector<Paket> needed;    // packages whose hash differs from the installed files', in file order
    std::vector<Paket> installed; // packages that match the installed files, in file order
    bool error = false;
    std::wstring errorText;
};
