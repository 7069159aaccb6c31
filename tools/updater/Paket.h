#pragma once

#include "runtime/Sha256.h"
#include "runtime/String.h"

#include <cstdint>
#include <string_view>
#include <vector>

// One package of a version file: the archive that carries a group of installed files.
struct Paket {
    Paket() = default;
    Paket(String hash, String url, int32_t size, int32_t index)
        : hash(std::move(hash)), url(std::move(url)), size(size), index(index)
    {
    }

    // Appends one file name (a relative path of an installed file).
    void AddFile(std::string_view line) { fileNames.emplace_back(line); }

    // The package hash (PackageHashBuilder) of the files as they lie in the working directory,
    // which is the installation directory; a name that is not a safe installed path counts as
    // missing.
    Sha256Digest ComputeLocalHash() const;

    String hash;     // 64 lowercase hex digits, as published
    String url;      // host[:port]/path, no scheme
    int32_t size = 0;  // bytes of the archive as published; for progress only
    int32_t index = 0; // position of the package's block in its version file; 0 is the patch
    std::vector<String> fileNames;
};

// The part of the package's URL after its last '/'; empty when it has none.
String UrlFileName(const Paket& paket);
