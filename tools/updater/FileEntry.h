#pragma once

#include "runtime/String.h"

#include <cstdint>

// One file of a release, as the release tool lists it.
struct FileEntry {
    String hash;          // Sha256Hex of the file's installed form
    String name;          // path relative to the source directory, '/' between directories
    bool changed = false; // belongs to the patch package
    uint32_t size = 0;    // bytes
};
