/*
 * Writes installed files with a temporary-then-rename step and clears temporaries an interrupted
 * run left. WritePatchedFile logs, scrambles data files in place, reports missing folders through
 * CreateDirectories, then hands the bytes to WriteInstalledFile. That walks the folders again
 * without reporting, creates a ".patch-" temporary, writes, sets the mode, flushes and renames it
 * over the target. RemovePatchLeftovers finds such temporaries by the prefix, length and alphabet
 * that CreateTemporary uses.
 */
#include "tools/updater/PatchedFile.h"

#include "tools/updater/ErrorBox.h"
#include "tools/updater/InstalledFile.h"
#include "tools/updater/UpdaterLog.h"
#include "tools/updater/WideText.h"

#include "runtime/Scramble.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::string_view kTemporaryPrefix = ".patch-";
constexpr size_t kTemporarySuffixLength = 6;
constexpr char kTemporaryLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

bool WriteAll(int fd, const uint8_t* bytes, size_t length)
{
    // write may take fewer bytes than asked, so the loop resumes after them. EINTR retries, and a
    // zero-byte write counts as failure so the loop cannot spin.
    while (length > 0) {
        const ssize_t written = write(fd, bytes, length);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        length -= static_cast<size_t>(written);
    }
    return true;
}

// The folder that holds `path`, opened below the working directory one component at a time and
// never through a symbolic link; missing folders are made. -1 with errno set on failure; with
// `report`, the failure also goes to the error box ("CreateDirectory " + the folder).
int OpenFolderOf(std::string_view path, bool report)
{
    // If "." cannot be opened, folder is -1, the loop never runs and open's errno stands. The loop
    // also stops at the first failed component. For "a/b/c.dat" it opens "a", then "b", and
    // returns b's descriptor; the last component is never opened. A path without '/' returns the
    // working directory itself.
    int folder = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    size_t at = 0;
    for (size_t slash = path.find('/'); folder >= 0 && slash != std::string_view::npos;
         slash = path.find('/', at)) {
        const std::string name(path.substr(at, slash - at));
        at = slash + 1;
        // A leading or doubled '/' gives an empty name, which is skipped, so the walk still starts
        // from the working directory.
        if (name.empty())
            continue;
        const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        int next = openat(folder, name.c_str(), flags);
        // EEXIST covers a folder made by someone else between the open and mkdirat. The reopen
        // keeps O_NOFOLLOW, so a link in that place still fails.
        if (next < 0 && errno == ENOENT && (mkdirat(folder, name.c_str(), 0755) == 0 || errno == EEXIST))
            next = openat(folder, name.c_str(), flags);
        // close may change errno, so the failure's errno is kept and restored for the caller and
        // the error box.
        const int error = errno;
        close(folder);
        folder = next;
        if (folder < 0) {
            if (report)
                ShowErrorBox(L"CreateDirectory " + WideText(path.substr(0, slash)), error);
            errno = error;
        }
    }
    return folder;
}

// A name of the ".patch-XXXXXX" form that no file in `folder` has yet, created there.
int CreateTemporary(int folder, std::string& name)
{
    // Only a name clash (EEXIST) is retried, up to 100 times; any other open failure returns at
    // once.
    for (int attempt = 0; attempt < 100; ++attempt) {
        uint8_t random[kTemporarySuffixLength];
        // getrandom with GRND_NONBLOCK can fail or return short early in boot. The fallback mixes
        // the clock, the process id and a shared counter step, rotating right by 8 bits per byte.
        if (getrandom(random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random)) {
            static std::atomic<uint64_t> counter{0};
            uint64_t mix = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                           (uint64_t(getpid()) << 40) ^ (counter++ * 0x9E3779B97F4A7C15ull);
            for (uint8_t& byte : random) {
                byte = static_cast<uint8_t>(mix);
                mix = (mix >> 8) | (mix << 56);
            }
        }
        name = std::string(kTemporaryPrefix);
        for (uint8_t byte : random)
            name += kTemporaryLetters[byte % (sizeof kTemporaryLetters - 1)];
        const int fd = openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

bool IsTemporaryName(const std::string& name)
{
    // The name must be 13 bytes, the 7 of ".patch-" plus 6; rfind from 0 is a starts-with test.
    if (name.size() != kTemporaryPrefix.size() + kTemporarySuffixLength || name.rfind(kTemporaryPrefix, 0) != 0)
        return false;
    for (size_t i = kTemporaryPrefix.size(); i < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

} // namespace

bool CreateDirectories(std::string_view path)
{
    // The result is always true, and failures surface only through the error box.
    // WriteInstalledFile then fails on the same folder.
    const int folder = OpenFolderOf(path, true);
    if (folder >= 0)
        close(folder);
    return true;
}

bool WriteInstalledFile(std::string_view path, const void* data, size_t length)
{
    // A path without '/' names a file in the working directory itself.
    const size_t slash = path.rfind('/');
    const std::string leaf(slash == std::string_view::npos ? path : path.substr(slash + 1));
    const int folder = OpenFolderOf(path, false);
    if (folder < 0)
        return false;
    std::string temporary;
    const int fd = CreateTemporary(folder, temporary);
    if (fd < 0) {
        close(folder);
        return false;
    }
    // Short-circuiting orders the steps: fchmod only after every byte is written, fsync only after
    // the mode is set.
    const bool written = WriteAll(fd, static_cast<const uint8_t*>(data), length) &&
                         fchmod(fd, IsProgramFile(path) ? 0755 : 0644) == 0 && fsync(fd) == 0;
    // close runs even after a failed write, and its own result is checked before the rename.
    const bool closed = close(fd) == 0;
    // The rename replaces whatever entry has the name, a link too, and never writes through one.
    const bool renamed = written && closed && renameat(folder, temporary.c_str(), folder, leaf.c_str()) == 0;
    // On any failure the temporary is unlinked, so leftovers come only from an interrupted run.
    if (!renamed)
        unlinkat(folder, temporary.c_str(), 0);
    close(folder);
    return renamed;
}

bool WritePatchedFile(std::string_view path, void* data, size_t length)
{
    UpdaterLog("patch file: " + std::string(path));
    if (!IsProgramFile(path))
        Scramble(path, data, length);
    // Directories are made first so a failure reaches the error box with its folder name.
    CreateDirectories(path);
    return WriteInstalledFile(path, data, length);
}

int RemovePatchLeftovers()
{
    namespace fs = std::filesystem;
    int removed = 0;
    std::error_code error;
    // Links to folders are not followed: what lies outside the installation is left alone.
    for (fs::recursive_directory_iterator it(".", fs::directory_options::skip_permission_denied, error), end;
         !error && it != end; it.increment(error)) {
        std::error_code ignored;
        // is_regular_file follows links, so is_symlink excludes a link to a regular file.
        if (IsTemporaryName(it->path().filename().string()) && it->is_regular_file(ignored) &&
            !it->is_symlink(ignored) && fs::remove(it->path(), ignored)) {
            UpdaterLog("removed leftover " + it->path().lexically_relative(".").string());
            ++removed;
        }
    }
    return removed;
}
