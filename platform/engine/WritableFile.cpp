/*
 * Picks the folder for writable files, saves files through a temporary file renamed over the
 * target, and renames unusable files aside. KeepAside and IsHeld share gHeld, a mutex-guarded set
 * of paths that could not be renamed aside. SaveAtomically refuses those paths through IsHeld, and
 * IsHeld drops a path once nothing exists there any more.
 */
#include "platform/engine/WritableFile.h"

#include "runtime/Log.h"
#include "runtime/TemporaryFile.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace WritableFile {

namespace {

bool MakeDirectories(const std::string& path)
{
    // Creates each prefix up to a slash, then the whole path; searching from index 1 skips the
    // leading slash. Example: "/a/b" makes "/a", then "/a/b", and an existing folder (EEXIST)
    // counts as success.
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        std::string part = path.substr(0, slash);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            return true;
    }
}

bool WriteAll(int fd, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        // write may store fewer bytes than asked, so the loop resumes where it stopped; EINTR is
        // retried, and any other error or a zero write fails.
        ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        done += static_cast<size_t>(wrote);
    }
    return true;
}

// The files that could not be kept aside.
struct HeldFiles {
    std::mutex lock;
    std::set<std::string> paths;
} gHeld;

}

std::string GetDirectory(const std::string& installation)
{
    if (const char* user = std::getenv(UserDirectoryVariable); user && *user) {
        if (*user == '/') {
            if (!MakeDirectories(user))
                LogError("could not create folder '%s'", user);
            return user;
        }
        // Static, so the warning about a relative value is logged once per process.
        static bool told = false;
        if (!told)
            LogError("%s '%s' is not an absolute folder; it is not used", UserDirectoryVariable, user);
        told = true;
    }
    if (access(installation.c_str(), W_OK) == 0)
        return installation;
    // A relative XDG_DATA_HOME falls back to HOME; with neither absolute, the installation folder
    // is returned even though it is not writable.
    std::string base;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/')
        base = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home == '/')
        base = std::string(home) + "/.local/share";
    else
        return installation;
    std::string folder = base + "/skirace";
    if (!MakeDirectories(folder))
        LogError("could not create folder '%s'", folder.c_str());
    return folder;
}

bool SaveAtomically(const std::string& path, const std::string& bytes, mode_t mode)
{
    if (IsHeld(path)) {
        LogError("not saving '%s' over the file there that could not be kept aside", path.c_str());
        return false;
    }
    TemporaryFile file(path, mode);
    // The mode exactly, whatever the umask.
    if (!file.IsOpen() || fchmod(file.GetDescriptor(), mode) != 0 || !WriteAll(file.GetDescriptor(), bytes) ||
        !file.Commit(true)) {
        LogError("could not save file '%s'", path.c_str());
        return false;
    }
    return true;
}

std::string KeepAside(const std::string& path)
{
    // The names a file has always been kept under, first.
    for (int attempt = 0; attempt < 100; ++attempt) {
        // lstat treats any existing entry, even a dangling symlink, as taken; a rename that fails
        // for any other reason ends these attempts.
        std::string target = path + ".bad";
        if (attempt > 0)
            target += "." + std::to_string(attempt);
        struct stat info {};
        if (lstat(target.c_str(), &info) == 0)
            continue;
        if (rename(path.c_str(), target.c_str()) == 0)
            return target;
        break;
    }
    // Then a name nobody else can hold: the time and a unique suffix, made as an empty file that
    // the file then replaces.
    char stamp[32] = "";
    const time_t now = time(nullptr);
    struct tm utc {};
    // If gmtime_r fails, the stamp stays empty and the prefix becomes path + ".bad..".
    if (gmtime_r(&now, &utc))
        strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
    std::string target;
    const int reserved = CreateUniqueFile(path + ".bad." + stamp + ".", 0600, target);
    if (reserved >= 0) {
        close(reserved);
        if (rename(path.c_str(), target.c_str()) == 0)
            return target;
        // The reserved placeholder is removed when the rename fails, so it does not linger.
        unlink(target.c_str());
    }
    // Saving a fresh file over this one would lose it.
    std::lock_guard<std::mutex> hold(gHeld.lock);
    gHeld.paths.insert(path);
    return std::string();
}

bool IsHeld(const std::string& path)
{
    std::lock_guard<std::mutex> hold(gHeld.lock);
    if (gHeld.paths.count(path) == 0)
        return false;
    // Once the file has gone (moved or removed by hand), a new one may be saved there.
    struct stat info {};
    if (lstat(path.c_str(), &info) == 0)
        return true;
    gHeld.paths.erase(path);
    return false;
}

}
