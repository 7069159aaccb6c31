#include "tools/updater/ReleaseTool.h"

#include "tools/updater/GarArchive.h"
#include "tools/updater/InstalledFile.h"
#include "tools/updater/PackageHash.h"
#include "tools/updater/PatchedFile.h"
#include "tools/updater/Updater.h"
#include "tools/updater/WideText.h"

#include "runtime/Scramble.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

namespace {

// Install packages are filled up to this many compressed bytes; the file that reaches it stays.
constexpr uint64_t kInstallPackageBytes = uint64_t(1) << 20;

// The largest hash list read (a line of some 70 bytes per file of the release).
constexpr uint64_t kHashListLimit = uint64_t(64) << 20;

const char kUpdaterProgram[] = "updater.exe";

std::string JoinPath(std::string_view directory, std::string_view name)
{
    std::string path(directory);
    if (!path.empty() && path.back() != '/')
        path += '/';
    path += name;
    return path;
}

enum class ReadResult { Ok, OpenFailed, ReadFailed, TooLarge };

ReadResult ReadWholeFile(const std::string& path, std::string& bytes, uint64_t limit)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return ReadResult::OpenFailed;
    char piece[65536];
    while (in) {
        in.read(piece, sizeof piece);
        bytes.append(piece, static_cast<size_t>(in.gcount()));
        if (bytes.size() > limit)
            return ReadResult::TooLarge;
    }
    return in.bad() ? ReadResult::ReadFailed : ReadResult::Ok;
}

// The lines of a text file without their CR LF; the reason when it cannot be read.
ReadResult ReadLines(const std::string& path, std::vector<std::string>& lines, uint64_t limit = kVersionFileDownloadLimit)
{
    std::string text;
    const ReadResult read = ReadWholeFile(path, text, limit);
    if (read != ReadResult::Ok)
        return read;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
        at = end + 1;
    }
    return ReadResult::Ok;
}

// A name with its control characters shown as \xNN, so that a message about it stays one line.
std::wstring Shown(std::string_view name)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::wstring shown;
    for (char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            shown += L"\\x";
            shown += static_cast<wchar_t>(kHex[byte >> 4]);
            shown += static_cast<wchar_t>(kHex[byte & 15]);
        } else {
            shown += static_cast<wchar_t>(byte);
        }
    }
    return shown;
}

bool CheckArchivePath(std::string_view name, std::wstring& errorText)
{
    // A control character would split the version file's line of the name; a blank at the start
    // would be taken for the separator when the hash list is read back.
    if (HasControlCharacter(name)) {
        errorText += L"File Error: file name with a control character, which a version file cannot hold '" +
                     Shown(name) + L"'";
        return false;
    }
    if (!name.empty() && name.front() == ' ') {
        errorText += L"File Error: file name beginning with a blank, which a hash list cannot hold '" + WideText(name) +
                     L"'";
        return false;
    }
    if (IsSafeInstalledPath(name))
        return true;
    if (name.size() > kMaxArchivePathLength)
        errorText += L"File Error: path longer than " + std::to_wstring(kMaxArchivePathLength) +
                     L" bytes, which no archive can hold '" + WideText(name) + L"'";
    else
        errorText += L"File Error: path not allowed in an archive '" + WideText(name) + L"'";
    return false;
}

std::optional<Sha256Digest> DigestOfHashText(const String& text)
{
    if (text.GetLength() != 64)
        return std::nullopt;
    Sha256Digest digest{};
    for (size_t i = 0; i < digest.size(); ++i) {
        unsigned value = 0;
        for (int half = 0; half < 2; ++half) {
            const char c = text[int(2 * i) + half];
            const unsigned nibble = c >= '0' && c <= '9' ? unsigned(c - '0')
                                    : c >= 'a' && c <= 'f' ? unsigned(c - 'a' + 10)
                                                           : 16u;
            if (nibble > 15)
                return std::nullopt;
            value = value * 16 + nibble;
        }
        digest[i] = static_cast<uint8_t>(value);
    }
    return digest;
}

// Writes one package archive and returns its block of the version text; none (error text set)
// when the archive failed.
std::optional<std::string> WritePaket(const ReleaseOptions& options, const std::string& archiveName,
                                      const std::vector<FileEntry>& entries, std::wstring& errorText)
{
    const uint32_t size =
        WriteGarArchive(options.source.View(), options.target.View(), options.tag.View(), archiveName, entries, errorText);
    if (size == 0)
        return std::nullopt;
    PackageHashBuilder hash;
    for (const FileEntry& entry : entries)
        hash.AddFile(entry.name.View(), DigestOfHashText(entry.hash));
    std::string block = Sha256Hex(hash.Finish()).Std() + " " + options.url.Std() + "/" + options.tag.Std() + "_" +
                        archiveName + " " + std::to_string(size) + "\r\n";
    for (const FileEntry& entry : entries)
        block += entry.name.Std() + "\r\n";
    return block + "\r\n";
}

// Runs work(0) ... work(count - 1) on up to one thread per core; each index once.
void ForEachOnThreads(size_t count, const std::function<void(size_t)>& work)
{
    const size_t threads = std::min<size_t>(count, std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8));
    std::atomic<size_t> next{0};
    const auto worker = [&] {
        for (size_t i = next++; i < count; i = next++)
            work(i);
    };
    std::vector<std::thread> helpers;
    for (size_t t = 1; t < threads; ++t)
        helpers.emplace_back(worker);
    worker();
    for (std::thread& helper : helpers)
        helper.join();
}

bool WriteTextFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    return !out.fail();
}

std::string FileNameOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

std::optional<Sha256Digest> HashSourceFile(std::string_view relativeName, const std::string& fullPath)
{
    std::string bytes;
    if (ReadWholeFile(fullPath, bytes, kArchivePlainSizeLimit) != ReadResult::Ok)
        return std::nullopt;
    if (!IsProgramFile(relativeName))
        Scramble(relativeName, bytes.data(), bytes.size());
    return Sha256Buffer(bytes.data(), bytes.size());
}

void AddFileEntry(std::vector<FileEntry>& entries, const String& hash, const String& name, bool changed,
                  uint32_t size)
{
    for (const FileEntry& entry : entries)
        if (entry.name == name)
            return;
    entries.push_back({hash, name, changed, size});
}

int CollectFiles(const std::string& source, const std::string& relative, std::vector<FileEntry>& entries,
                 bool firstRelease, std::wstring& errorText)
{
    namespace fs = std::filesystem;
    const std::string directory = relative.empty() ? source : JoinPath(source, relative);
    std::error_code error;
    std::vector<std::string> names;
    for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error))
        names.push_back(it->path().filename().string());
    if (error) {
        errorText += L"File Error: could not list directory '" + WideText(directory) + L"'";
        return -1;
    }
    // Sorted, so that the same tree always gives the same packages.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        if (name.front() == '.')
            continue;
        const std::string relativeName = relative.empty() ? name : relative + "/" + name;
        const std::string fullPath = JoinPath(directory, name);
        const fs::file_status link = fs::symlink_status(fullPath, error);
        if (fs::is_directory(link)) {
            if (CollectFiles(source, relativeName, entries, firstRelease, errorText) != 0)
                return -1;
            continue;
        }
        if (!fs::is_regular_file(fs::status(fullPath, error)))
            continue;
        if (!CheckArchivePath(relativeName, errorText))
            return -1;
        const std::optional<Sha256Digest> digest = HashSourceFile(relativeName, fullPath);
        const uintmax_t size = fs::file_size(fullPath, error);
        if (!digest || error) {
            errorText += L"File Error: could not open file '" + WideText(fullPath) + L"'";
            return -1;
        }
        if (size > kArchivePlainSizeLimit) {
            errorText += L"File Error: file too large for an archive '" + WideText(fullPath) + L"'";
            return -1;
        }
        AddFileEntry(entries, Sha256Hex(digest), String(relativeName), !firstRelease, static_cast<uint32_t>(size));
    }
    return 0;
}

bool RunRelease(const ReleaseOptions& options, std::wstring& errorText)
{
    const bool firstRelease = options.oldHashes.IsEmpty();
    const std::string source = options.source.Std();

    // The updater line is carried over unchanged, so it must describe the updater this build
    // ships: otherwise every installation would renew its updater, install the packages, find
    // its updater outdated again, and so on forever.
    std::vector<std::string> oldVersion;
    if (ReadLines(options.oldVersion.Std(), oldVersion) != ReadResult::Ok || oldVersion.size() < 2 ||
        (!firstRelease && oldVersion.size() < 3)) {
        errorText += L"File Error: Could not read old_version '" + WideText(options.oldVersion.View()) + L"'";
        return false;
    }
    const std::string updaterPath = JoinPath(source, kUpdaterProgram);
    if (std::filesystem::exists(updaterPath)) {
        const std::string published = oldVersion[1].substr(0, oldVersion[1].find(' '));
        if (Sha256Hex(Sha256File(updaterPath.c_str())).Std() != published) {
            errorText += L"Release Error: the build's " + WideText(kUpdaterProgram) +
                         L" is not the updater that old_version '" + WideText(options.oldVersion.View()) +
                         L"' names; publish its hash and address there first";
            return false;
        }
    }

    std::vector<FileEntry> entries;
    std::vector<std::string> hashLines;
    if (!firstRelease) {
        // Without the list every file would count as new and go into the patch, with no install
        // package at all: a misspelt name must stop the release.
        const ReadResult read = ReadLines(options.oldHashes.Std(), hashLines, kHashListLimit);
        if (read != ReadResult::Ok) {
            errorText += L"File Error: Could not read old_hashes '" + WideText(options.oldHashes.View()) + L"'" +
                         (read == ReadResult::TooLarge ? L": larger than " + std::to_wstring(kHashListLimit >> 20) + L" MiB"
                                                       : std::wstring());
            return false;
        }
    }
    for (size_t i = 0; i < hashLines.size(); ++i) {
        // The hash, blanks, then the name to the end of the line: a name may hold blanks.
        const std::string& line = hashLines[i];
        const size_t hashStart = std::min(line.find_first_not_of(" \t"), line.size());
        const size_t hashEnd = std::min(line.find_first_of(" \t", hashStart), line.size());
        const size_t nameStart = std::min(line.find_first_not_of(" \t", hashEnd), line.size());
        const std::string oldHash = line.substr(hashStart, hashEnd - hashStart);
        const std::string name = line.substr(nameStart);
        const std::wstring where = L"'" + WideText(options.oldHashes.View()) + L"' at line " + std::to_wstring(i + 1);
        if (oldHash.empty()) {
            errorText += L"Syntax Error: no hash found in old_hashes " + where;
            return false;
        }
        if (name.empty()) {
            errorText += L"Syntax Error: no filename found in old_hashes " + where;
            return false;
        }
        if (!CheckArchivePath(name, errorText))
            return false;
        const std::string fullPath = JoinPath(source, name);
        const String hash = Sha256Hex(HashSourceFile(name, fullPath));
        if (hash == "0")
            continue; // gone from the build
        std::error_code error;
        const uintmax_t size = std::filesystem::file_size(fullPath, error);
        if (error || size > kArchivePlainSizeLimit) {
            errorText += L"File Error: file too large for an archive '" + WideText(fullPath) + L"'";
            return false;
        }
        AddFileEntry(entries, hash, String(name), hash.Std() != oldHash, static_cast<uint32_t>(size));
    }
    if (CollectFiles(source, "", entries, firstRelease, errorText) != 0)
        return false;

    std::string hashList;
    for (const FileEntry& entry : entries)
        hashList += entry.hash.Std() + " " + entry.name.Std() + "\r\n";
    if (!WriteTextFile(options.newHashes.Std(), hashList)) {
        errorText += L"File Error: Could not write to new_hashes '" + WideText(options.newHashes.View()) + L"'";
        return false;
    }

    std::string versionText = oldVersion[0] + "\r\n" + oldVersion[1] + "\r\n";
    if (firstRelease) {
        versionText += "0\r\n\r\n\r\n";
    } else {
        // The updater asks for the previous file next to the current one: only its name counts.
        versionText += std::to_string(std::atoi(oldVersion[2].c_str()) + 1) + "\r\n" +
                       FileNameOf(options.oldVersion.Std()) + ".enc\r\n\r\n";
    }

    std::vector<FileEntry> patch;
    for (const FileEntry& entry : entries)
        if (entry.changed)
            patch.push_back(entry);
    const std::optional<std::string> patchBlock = WritePaket(options, "patch.gar", patch, errorText);
    if (!patchBlock)
        return false;
    versionText += *patchBlock;

    // Install packages are filled by the files' compressed sizes, each file compressed by itself.
    // Those sizes, and then the packages, are made on several threads; every result is taken in
    // the files' order, so the packages and the first error named are those of one thread.
    std::vector<const FileEntry*> unchanged;
    for (const FileEntry& entry : entries)
        if (!entry.changed)
            unchanged.push_back(&entry);
    std::vector<uint32_t> compressedSizes(unchanged.size());
    std::vector<std::wstring> sizeErrors(unchanged.size());
    ForEachOnThreads(unchanged.size(), [&](size_t i) {
        compressedSizes[i] = CompressedFileSize(options.source.View(), unchanged[i]->name.View(), sizeErrors[i]);
    });

    std::vector<std::vector<FileEntry>> groups(1);
    std::wstring sizeError;
    uint64_t groupBytes = 0;
    for (size_t i = 0; i < unchanged.size(); ++i) {
        groups.back().push_back(*unchanged[i]);
        if (!sizeErrors[i].empty()) {
            // The packages filled before this file are still written, as when sizes came one by one.
            groups.back().clear();
            sizeError = sizeErrors[i];
            break;
        }
        groupBytes += compressedSizes[i];
        if (groupBytes >= kInstallPackageBytes) {
            groups.emplace_back();
            groupBytes = 0;
        }
    }
    if (groups.back().empty())
        groups.pop_back();

    std::vector<std::optional<std::string>> blocks(groups.size());
    std::vector<std::wstring> writeErrors(groups.size());
    ForEachOnThreads(groups.size(), [&](size_t i) {
        blocks[i] = WritePaket(options, "install_" + std::to_string(i + 1) + ".gar", groups[i], writeErrors[i]);
    });
    for (size_t i = 0; i < groups.size(); ++i) {
        if (!blocks[i]) {
            errorText += writeErrors[i];
            return false;
        }
        versionText += *blocks[i];
    }
    if (!sizeError.empty()) {
        errorText += sizeError;
        return false;
    }

    if (!WriteTextFile(options.newVersion.Std(), versionText)) {
        errorText += L"File Error: Could not write to new_version '" + WideText(options.newVersion.View()) + L"'";
        return false;
    }
    return true;
}

bool RunHashMode(const std::vector<String>& files, FILE* out)
{
    bool allRead = true;
    for (const String& file : files) {
        const String hash = Sha256Hex(Sha256File(file.c_str()));
        allRead = allRead && hash != "0";
        std::fprintf(out, "%s %s\n", file.c_str(), hash.c_str());
    }
    return allRead;
}

bool InstallArchive(const String& path, std::wstring& errorText)
{
    std::string archive;
    const ReadResult read = ReadWholeFile(path.Std(), archive, kProgramDownloadLimit);
    if (read != ReadResult::Ok || archive.empty()) {
        errorText += L"\nArchive: " + WideText(path.View());
        return false;
    }
    // The archive's key is its own name, wherever it lies.
    Scramble(FileNameOf(path.Std()), archive.data(), archive.size());
    RemovePatchLeftovers();
    if (!UnpackArchive(archive.data(), archive.size(), errorText, nullptr)) {
        errorText += L"\nArchive: " + WideText(path.View());
        return false;
    }
    return true;
}
