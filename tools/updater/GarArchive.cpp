/*
 * Builds and reads the updater's archive: a 4-byte little-endian plain size, then a bzip2 stream
 * of a plain block. The block holds a directory and then the files' bytes back to back. Each
 * directory entry is a 4-byte offset into the block and a NUL-terminated path, and a zero offset
 * with an empty path closes it. WriteGarArchive lays out, compresses, checks the expansion ratio
 * and scrambles the whole archive with the key tag_packageFileName. ReadGarArchive decompresses
 * within size limits and validates the directory; UnpackArchive then checks against an expected
 * Paket's file list and package hash before writing files.
 */
#include "tools/updater/GarArchive.h"

#include "tools/updater/InstalledFile.h"
#include "tools/updater/PackageHash.h"
#include "tools/updater/PatchedFile.h"
#include "tools/updater/UpdaterLog.h"
#include "tools/updater/UpdaterStrings.h"
#include "tools/updater/WideText.h"

#include "runtime/Scramble.h"
#include "runtime/Sha256.h"

#include <algorithm>
#include <bzlib.h>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <set>
#include <unistd.h>

namespace {

// bzip2's block size in units of 100 000 bytes, 9 being the largest; 30 is bzip2's default work
// factor. Compress and CompressedFileSize both use these values.
constexpr int kBlockSize = 9;
constexpr int kWorkFactor = 30;
// The directory's end marker: a zero 4-byte offset followed by the empty path's NUL.
constexpr size_t kDirectoryEndBytes = 5;

uint32_t LoadLittle32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

void AppendLittle32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

std::string JoinPath(std::string_view directory, std::string_view name)
{
    std::string path(directory);
    if (!path.empty() && path.back() != '/')
        path += '/';
    path += name;
    return path;
}

// Reads a whole file in 4096-byte pieces; false when it cannot be opened or read.
enum class ReadResult { Ok, OpenFailed, ReadFailed };
ReadResult ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return ReadResult::OpenFailed;
    uint8_t piece[4096];
    ReadResult result = ReadResult::Ok;
    for (;;) {
        const ssize_t got = read(fd, piece, sizeof piece);
        // A read interrupted by a signal is retried rather than taken as a failure.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            result = ReadResult::ReadFailed;
            break;
        }
        if (got == 0)
            break;
        bytes.insert(bytes.end(), piece, piece + got);
    }
    close(fd);
    return result;
}

// bzip2's buffer compression with the archive's parameters, written behind the first `front`
// bytes of `compressed`; the bound plain + 1 % + 600 bytes always holds the stream.
int Compress(const std::vector<uint8_t>& plain, std::vector<uint8_t>& compressed, size_t front = 0)
{
    // Keeps plain.size() plus its 1% and 600 bytes within unsigned int, the type of bzip2's length
    // arguments.
    if (plain.size() > UINT_MAX / 2)
        return BZ_PARAM_ERROR;
    unsigned int length = static_cast<unsigned int>(plain.size() + plain.size() / 100 + 600);
    compressed.resize(front + length);
    const int result = BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(compressed.data() + front), &length,
                                                const_cast<char*>(reinterpret_cast<const char*>(plain.data())),
                                                static_cast<unsigned int>(plain.size()), kBlockSize, 0, kWorkFactor);
    // On failure the output is emptied, so the caller never sees a partial stream or the reserved
    // front bytes.
    compressed.resize(result == BZ_OK ? front + length : 0);
    return result;
}

} // namespace

bool IsArchiveExpansionAllowed(uint64_t plainSize, uint64_t compressedSize, uint64_t expansionLimit)
{
    // A zero limit counts as 1. For example, with a limit of 100 and 1000 compressed bytes, 100
    // 000 plain bytes pass (1000 <= 1000) and 101 000 fail (1010 > 1000). Sizes up to
    // kArchiveExpansionFloor always pass.
    return plainSize <= kArchiveExpansionFloor || plainSize / std::max<uint64_t>(expansionLimit, 1) <= compressedSize;
}

std::optional<GarContents> ReadGarArchive(const void* data, size_t length, std::wstring& errorText,
                                          uint64_t plainSizeLimit, uint64_t expansionLimit)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    // The archive needs at least seven bytes: the four size bytes and bzip2's "BZh" magic right
    // behind them.
    if (!bytes || length < 7 || std::memcmp(bytes + 4, "BZh", 3) != 0) {
        errorText += L"Bad Zurar Bytes";
        return std::nullopt;
    }
    const uint32_t statedSize = LoadLittle32(bytes);
    // The stated size is checked against the limits before any memory is taken for it. The length
    // check keeps the cast to unsigned int for bzip2 below lossless.
    if (statedSize > plainSizeLimit || length - 4 > UINT_MAX ||
        !IsArchiveExpansionAllowed(statedSize, length - 4, expansionLimit)) {
        errorText += L"Bad Archive Header";
        return std::nullopt;
    }
    GarContents contents;
    // Left uninitialised: only what bzip2 really writes is touched, so a small archive that
    // states a large size costs no memory. bzip2 needs somewhere to write even for size 0.
    contents.plain.reset(new (std::nothrow) uint8_t[std::max<size_t>(statedSize, 1)]);
    if (!contents.plain) {
        errorText += L"Decompression Error " + std::to_wstring(BZ_MEM_ERROR);
        return std::nullopt;
    }
    // bzip2 writes at most statedSize bytes; a stream that decodes to more ends with a non-OK code
    // instead.
    unsigned int plainLength = statedSize;
    const int result = BZ2_bzBuffToBuffDecompress(reinterpret_cast<char*>(contents.plain.get()), &plainLength,
                                                  const_cast<char*>(reinterpret_cast<const char*>(bytes + 4)),
                                                  static_cast<unsigned int>(length - 4), 0, 0);
    if (result != BZ_OK) {
        errorText += L"Decompression Error " + std::to_wstring(result);
        return std::nullopt;
    }
    // The data ends where bzip2's output ended, whatever size was stated.
    contents.plainLength = plainLength;

    const uint8_t* plain = contents.plain.get();
    const size_t plainSize = contents.plainLength;
    const auto badHeader = [&errorText]() -> std::optional<GarContents> {
        errorText += L"Bad Archive Header";
        return std::nullopt;
    };
    std::vector<std::pair<size_t, std::string>> entries;
    size_t at = 0;
    for (;;) {
        // The directory ends before the first file's data.
        const size_t directoryEnd = entries.empty() ? plainSize : std::min(entries.front().first, plainSize);
        // Four bytes for the offset must remain inside the directory.
        if (at > directoryEnd || directoryEnd - at < 4)
            return badHeader();
        const uint32_t offset = LoadLittle32(plain + at);
        at += 4;
        // The path must end with a NUL inside the directory, or the header is bad.
        const void* terminator = std::memchr(plain + at, 0, directoryEnd - at);
        if (!terminator)
            return badHeader();
        const size_t pathLength = static_cast<const uint8_t*>(terminator) - (plain + at);
        std::string path(reinterpret_cast<const char*>(plain + at), pathLength);
        at += pathLength + 1;
        // A zero offset ends the directory and must carry an empty path.
        if (offset == 0) {
            if (!path.empty())
                return badHeader();
            break;
        }
        // Each listed path must pass IsSafeInstalledPath before anything uses it.
        if (!IsSafeInstalledPath(path))
            return badHeader();
        entries.emplace_back(offset, std::move(path));
    }
    // The end marker itself must not run into the first file's bytes.
    if (!entries.empty() && at > entries.front().first)
        return badHeader();
    for (size_t i = 0; i < entries.size(); ++i) {
        const size_t start = entries[i].first;
        // Each file runs to the next entry's offset, and the last one to the end of the data.
        // Decreasing offsets are refused; equal offsets give an empty file.
        const size_t end = i + 1 < entries.size() ? entries[i + 1].first : plainSize;
        if (start > plainSize || end > plainSize || end < start)
            return badHeader();
        contents.files.push_back({std::move(entries[i].second), start, end - start});
    }
    return contents;
}

bool UnpackArchive(const void* data, size_t length, std::wstring& errorText, const Paket* expected,
                   uint64_t plainSizeLimit, uint64_t expansionLimit)
{
    UpdaterLog("save");
    std::optional<GarContents> contents = ReadGarArchive(data, length, errorText, plainSizeLimit, expansionLimit);
    if (!contents)
        return false;

    if (expected) {
        // With an expected Paket, the archive must list exactly its file names in the same order,
        // with no name twice.
        bool listed = contents->files.size() == expected->fileNames.size();
        std::set<std::string> seen;
        for (size_t i = 0; listed && i < contents->files.size(); ++i)
            listed = contents->files[i].path == expected->fileNames[i].Std() && seen.insert(contents->files[i].path).second;
        if (!listed) {
            errorText += UpdaterString(UpdaterStringId::NoData);
            return false;
        }
    }
    // Bring every file into its installed form first, so that the package hash is checked
    // over exactly the bytes that will be written.
    PackageHashBuilder hash;
    for (const GarFile& file : contents->files) {
        uint8_t* bytes = contents->plain.get() + file.offset;
        // Files other than program files are scrambled with their path before they are hashed and
        // written.
        if (!IsProgramFile(file.path))
            Scramble(file.path, bytes, file.length);
        hash.AddFile(file.path, Sha256Buffer(bytes, file.length));
    }
    // The package hash covers every path with its content's SHA-256, in archive order; on a
    // mismatch nothing is written.
    if (expected && Sha256Hex(hash.Finish()) != expected->hash) {
        errorText += UpdaterString(UpdaterStringId::NoData);
        return false;
    }
    for (const GarFile& file : contents->files) {
        UpdaterLog("patch file: " + file.path);
        // If a write fails, the files before it in the archive have already been written.
        CreateDirectories(file.path);
        if (!WriteInstalledFile(file.path, contents->plain.get() + file.offset, file.length)) {
            errorText += UpdaterString(UpdaterStringId::FailFileUpdate) + L"\n" + WideText(file.path);
            return false;
        }
    }
    return true;
}

uint32_t WriteGarArchive(std::string_view sourceDirectory, std::string_view targetDirectory, std::string_view tag,
                         std::string_view packageFileName, const std::vector<FileEntry>& entries,
                         std::wstring& errorText)
{
    const std::string key = std::string(tag) + "_" + std::string(packageFileName);
    const std::string archivePath = JoinPath(targetDirectory, key);

    // The directory, with offsets from the recorded sizes.
    std::vector<uint8_t> plain;
    // For example, entries "a" of 10 bytes and "bc" of 3 bytes give a directory of 5 + (4+1+1) +
    // (4+2+1) = 18 bytes. So "a" starts at 18, "bc" at 28, and the plain block is 31 bytes.
    uint64_t offset = kDirectoryEndBytes;
    for (const FileEntry& entry : entries)
        offset += 4 + static_cast<uint64_t>(entry.name.GetLength()) + 1;
    for (const FileEntry& entry : entries) {
        if (!IsSafeInstalledPath(entry.name.View())) {
            errorText += L"File Error: path not allowed in an archive '" + WideText(entry.name.View()) + L"'";
            return 0;
        }
        // Checked per entry as the offsets grow, so the running end of the plain block never
        // passes kArchivePlainSizeLimit.
        if (offset + entry.size > kArchivePlainSizeLimit) {
            errorText += L"File Error: archive too large '" + WideText(archivePath) + L"'";
            return 0;
        }
        AppendLittle32(plain, static_cast<uint32_t>(offset));
        plain.insert(plain.end(), entry.name.Std().begin(), entry.name.Std().end());
        plain.push_back(0);
        offset += entry.size;
    }
    plain.insert(plain.end(), kDirectoryEndBytes, 0);
    // offset now equals the block's final size, so the whole plain block is reserved at once.
    plain.reserve(offset);

    for (const FileEntry& entry : entries) {
        const std::string sourcePath = JoinPath(sourceDirectory, entry.name.View());
        std::vector<uint8_t> content;
        const ReadResult read = ReadWholeFile(sourcePath, content);
        if (read == ReadResult::OpenFailed) {
            errorText += L"File Error: could not open file '" + WideText(sourcePath) + L"'";
            return 0;
        }
        if (read == ReadResult::ReadFailed) {
            errorText += L"File Error: could not read from file '" + WideText(sourcePath) + L"'";
            return 0;
        }
        // A file that changed since it was listed would shift every later offset.
        if (content.size() != entry.size) {
            errorText += L"File Error: could not copy file '" + WideText(sourcePath) + L"' to archive '" +
                         WideText(archivePath) + L"'";
            return 0;
        }
        plain.insert(plain.end(), content.begin(), content.end());
    }

    // The stream goes straight behind the 4-byte plain size, and the plain bytes go as soon as it
    // is made: the archive is held once.
    std::vector<uint8_t> archive;
    // Four front bytes are left in archive for the plain size, which is filled in after
    // compression.
    const int result = Compress(plain, archive, 4);
    if (result != BZ_OK) {
        errorText += L"File Error: could not compress file '" + WideText(archivePath) + L"'\ncompression error " +
                     std::to_wstring(result);
        return 0;
    }
    const size_t plainSize = plain.size();
    // Swapping with an empty vector frees the plain block's memory now rather than at return.
    std::vector<uint8_t>().swap(plain);
    // plainSize is measured before the block is freed. The compressed length excludes the four
    // size bytes, just as the reader measures it (length - 4).
    if (!IsArchiveExpansionAllowed(plainSize, archive.size() - 4)) {
        errorText += L"File Error: archive '" + WideText(archivePath) + L"' would expand more than " +
                     std::to_wstring(kArchiveExpansionLimit) + L" times, which the updater refuses";
        return 0;
    }
    // Stored little-endian, as LoadLittle32 reads it back.
    for (int i = 0; i < 4; ++i)
        archive[i] = static_cast<uint8_t>(plainSize >> (8 * i));
    // The whole archive, size bytes included, is scrambled with the key, which is also the file's
    // name in the target directory.
    Scramble(key, archive.data(), archive.size());

    const int fd = open(archivePath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        errorText += L"File Error: could not write to archive '" + WideText(archivePath) + L"'";
        return 0;
    }
    size_t done = 0;
    // write may take fewer bytes than asked, so the loop resumes where it stopped. A zero or
    // failed write ends the loop with done short of the size.
    while (done < archive.size()) {
        const ssize_t written = write(fd, archive.data() + done, archive.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            break;
        done += static_cast<size_t>(written);
    }
    if (close(fd) != 0 || done != archive.size()) {
        errorText += L"File Error: could not write scrambled file '" + WideText(archivePath);
        return 0;
    }
    // Returns the archive's byte count on success; every failure returns 0 and extends errorText.
    return static_cast<uint32_t>(archive.size());
}

uint32_t CompressedFileSize(std::string_view sourceDirectory, std::string_view relativePath, std::wstring& errorText)
{
    // The file goes through bzip2 in pieces and only the stream's length is kept, so that
    // several files can be measured at once whatever their size: bzip2's stream does not
    // depend on how its input is cut.
    const std::string path = JoinPath(sourceDirectory, relativePath);
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        errorText += L"File Error: could not open plain file\n" + WideText(path);
        return 0;
    }
    bz_stream stream{};
    // If the init fails, the loop is skipped and the init code is reported as a compression error.
    int result = BZ2_bzCompressInit(&stream, kBlockSize, 0, kWorkFactor);
    const bool initialised = result == BZ_OK;
    std::vector<char> in(size_t(1) << 16), out(size_t(1) << 16);
    uint64_t plainBytes = 0, compressedBytes = 0;
    bool readFailed = false;
    for (bool finished = false; result == BZ_OK && !finished;) {
        const ssize_t got = read(fd, in.data(), in.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            readFailed = true;
            break;
        }
        // A zero-byte read marks the end, so the last call passes BZ_FINISH with no input to flush
        // the stream.
        finished = got == 0;
        plainBytes += static_cast<uint64_t>(got);
        stream.next_in = in.data();
        stream.avail_in = static_cast<unsigned int>(got);
        // The output space is reset each round and only its used part is counted, so out is reused
        // and its contents are never kept.
        for (;;) {
            stream.next_out = out.data();
            stream.avail_out = static_cast<unsigned int>(out.size());
            const int step = BZ2_bzCompress(&stream, finished ? BZ_FINISH : BZ_RUN);
            compressedBytes += out.size() - stream.avail_out;
            // Under BZ_RUN a piece is done once all its input is taken; under BZ_FINISH bzip2 is
            // called until it returns BZ_STREAM_END.
            if (step == BZ_STREAM_END || (step == BZ_RUN_OK && stream.avail_in == 0))
                break;
            if (step != BZ_RUN_OK && step != BZ_FINISH_OK) {
                result = step;
                break;
            }
        }
    }
    if (initialised)
        BZ2_bzCompressEnd(&stream);
    close(fd);
    if (readFailed) {
        errorText += L"File Error: could not read plain file\n" + WideText(path);
        return 0;
    }
    if (result != BZ_OK) {
        errorText += L"File Error: could not compress file '" + WideText(path) + L"'\ncompression error " +
                     std::to_wstring(result);
        return 0;
    }
    // An empty file gives 0 without any error text, the same value a failure returns.
    if (plainBytes == 0)
        return 0;
    // Lengths beyond 32 bits are clamped to UINT32_MAX.
    return static_cast<uint32_t>(std::min<uint64_t>(compressedBytes, UINT32_MAX));
}
