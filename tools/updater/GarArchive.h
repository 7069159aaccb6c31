#pragma once

#include "tools/updater/FileEntry.h"
#include "tools/updater/Paket.h"

#include "runtime/String.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The package archive (".gar"): a directory of (offset, zero-terminated path) entries ended by
// five zero bytes, then the files' contents; compressed as one bzip2 stream behind its 4-byte
// plain size, and scrambled as a whole with the archive's file name as key.

// The largest plain size an archive may state: bigger ones are refused before allocating.
inline constexpr uint64_t kArchivePlainSizeLimit = uint64_t(2) << 30;
// bzip2 lets a few bytes stand for gigabytes, so the stated plain size is bounded by the
// compressed size too: at most kArchiveExpansionLimit times the compressed bytes (a setting), or
// kArchiveExpansionFloor, whichever is larger. The release tool refuses to write an archive
// beyond the same bound.
inline constexpr uint64_t kArchiveExpansionLimit = 100;
inline constexpr uint64_t kArchiveExpansionFloor = uint64_t(16) << 20;

// Whether an archive of `compressedSize` bytes (its bzip2 stream) may state `plainSize`.
bool IsArchiveExpansionAllowed(uint64_t plainSize, uint64_t compressedSize,
                               uint64_t expansionLimit = kArchiveExpansionLimit);

struct GarFile {
    std::string path;
    size_t offset = 0; // into GarContents::plain
    size_t length = 0;
};

// A decompressed archive whose directory has been checked.
struct GarContents {
    std::unique_ptr<uint8_t[]> plain; // plainLength bytes
    size_t plainLength = 0;
    std::vector<GarFile> files;
};

// Decompresses and checks an unscrambled archive. On failure none, with the reason appended to
// `errorText`: "Bad Zurar Bytes", "Decompression Error " + bzip2's error number, or "Bad
// Archive Header" (a stated size over the limit or beyond the expansion bound, an entry outside
// the data or out of order, an unterminated or unsafe path).
std::optional<GarContents> ReadGarArchive(const void* data, size_t length, std::wstring& errorText,
                                          uint64_t plainSizeLimit = kArchivePlainSizeLimit,
                                          uint64_t expansionLimit = kArchiveExpansionLimit);

// Reads an unscrambled archive and writes its files relative to the working directory
// (WritePatchedFile). With `expected` (the package from the version file), the archive must
// list exactly its file names in its order, each once, and its files must give its hash;
// otherwise nothing is written and the text of string 11 is appended. The install tool passes
// none. Files written before a write failure stay.
bool UnpackArchive(const void* data, size_t length, std::wstring& errorText, const Paket* expected,
                   uint64_t plainSizeLimit = kArchivePlainSizeLimit,
                   uint64_t expansionLimit = kArchiveExpansionLimit);

// Writes the archive targetDirectory + tag + "_" + packageFileName from the entries' files
// under sourceDirectory. Returns its size in bytes, or 0 with the reason appended to
// `errorText`.
uint32_t WriteGarArchive(std::string_view sourceDirectory, std::string_view targetDirectory, std::string_view tag,
                         std::string_view packageFileName, const std::vector<FileEntry>& entries,
                         std::wstring& errorText);

// The size of sourceDirectory + relativePath compressed as a bzip2 stream by itself; 0 for an
// empty file or on failure (with the reason appended to `errorText`).
uint32_t CompressedFileSize(std::string_view sourceDirectory, std::string_view relativePath, std::wstring& errorText);
