#pragma once

#include "runtime/Sha256.h"

#include <optional>
#include <string_view>

// The hash that identifies a package's installed files: SHA-256 over, for each file in the
// package block's order, its relative path, a zero byte and the 32-byte SHA-256 of its installed
// (scrambled) form. A file that is missing or unreadable counts as 32 zero bytes, so its package
// never matches. The release tool and the updater build it the same way.
class PackageHashBuilder {
public:
    // `installed` is the digest of the file as it lies (or will lie) on the player's disk; an
    // empty file's is the SHA-256 of empty input. None counts as 32 zero bytes.
    void AddFile(std::string_view path, const std::optional<Sha256Digest>& installed);
    Sha256Digest Finish() { return mHash.Finish(); }

private:
    Sha256 mHash;
};
