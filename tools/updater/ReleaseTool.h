#pragma once

#include "tools/updater/FileEntry.h"

#include "runtime/Sha256.h"
#include "runtime/String.h"

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The publisher's tools: the release (packages, hash list and next plain version file from a
// build tree and the previous release), the hash listing and the local install. Failures are
// appended to the caller's error text, which the program shows when the tool has finished.

struct ReleaseOptions {
    String oldVersion; // the previous plain version file (its first two lines are carried over)
    String oldHashes;  // the previous hash list; empty for the first release
    String newVersion; // outputs
    String newHashes;
    String source;     // the new build tree
    String target;     // where the package archives go
    String tag;        // prefix of every archive name
    String url;        // host[:port]/path of the archive directory, as written into the version file
};

// The release mode. True when every output was written; otherwise the reasons are in
// `errorText` and no new version file is left behind. Reproducible: the same inputs give the
// same bytes.
bool RunRelease(const ReleaseOptions& options, std::wstring& errorText);

// The digest of a build file in its installed form (scrambled with `relativeName` as key unless
// a program); the digest of empty input for an empty file, none when it cannot be read.
std::optional<Sha256Digest> HashSourceFile(std::string_view relativeName, const std::string& fullPath);

// Walks source + relative (the source itself when relative is empty) in byte order of the
// names, adding every file not yet listed; names beginning with '.' are skipped. Sets
// errorText (and returns -1) on a listing failure or a name no archive can hold.
int CollectFiles(const std::string& source, const std::string& relative, std::vector<FileEntry>& entries,
                 bool firstRelease, std::wstring& errorText);

// Appends an entry unless its name is listed already (the first addition wins).
void AddFileEntry(std::vector<FileEntry>& entries, const String& hash, const String& name, bool changed,
                  uint32_t size);

// The hash mode: for each file "NAME DIGEST\n" to `out`, the digest of the file as it lies on
// disk ("0" when it cannot be read). False when a file could not be read.
bool RunHashMode(const std::vector<String>& files, FILE* out);

// The install mode: unpacks the archive `path`, which may lie in another folder, into the working
// directory; its key is its file name (tag, "_", package file name), whatever folder is named
// before it. Failures append "\nArchive: " + path.
bool InstallArchive(const String& path, std::wstring& errorText);
