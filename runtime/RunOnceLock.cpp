/*
 * Takes a single-instance lock. TryLock checks the folder, then opens or creates the lock file
 * without following links, then checks the file's type and owner. It then takes a non-blocking
 * exclusive flock and keeps the descriptor until Unlock or destruction. Each failure records an
 * errno-style code in mError, and PathForName builds the lock file's path in a per-user folder.
 */
#include "runtime/RunOnceLock.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A folder of this user's own that nobody else may write into, reached without a symbolic link.
bool IsOwnFolder(const std::string& folder)
{
    struct stat info {};
    return lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid() &&
           (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

} // namespace

RunOnceLock::~RunOnceLock()
{
    Unlock();
}

bool RunOnceLock::TryLock(const String& path)
{
    // Drops any lock already held, so a failed TryLock leaves the object unlocked.
    Unlock();
    const std::string& text = path.Std();
    const size_t slash = text.rfind('/');
    // The folder is the text before the last '/': "a.lock" gives ".", "/a.lock" gives "/", and
    // "/run/x/a.lock" gives "/run/x".
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : text.substr(0, slash);
    if (!IsOwnFolder(folder)) {
        mError = EPERM;
        return false;
    }
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        mError = errno;
        return false;
    }
    struct stat info {};
    // Checks the open descriptor rather than the path, so the file that is tested is the same file
    // that gets locked.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid()) {
        close(fd);
        mError = EPERM;
        return false;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // errno is saved before close, which may change it.
        mError = errno;
        close(fd);
        return false;
    }
    mDescriptor = fd;
    mError = 0;
    return true;
}

void RunOnceLock::Unlock()
{
    if (mDescriptor >= 0) {
        close(mDescriptor);
        mDescriptor = -1;
    }
}

String RunOnceLock::PathForName(const char* name)
{
    std::string path;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime) {
        path = runtime;
    } else {
        const char* temporary = std::getenv("TMPDIR");
        path = (temporary && *temporary) ? temporary : "/tmp";
        path += "/skirace-" + std::to_string(geteuid());
        // Made private; a folder of that name that someone else made is refused by TryLock.
        mkdir(path.c_str(), 0700);
    }
    path += '/';
    for (const char* p = name; *p; ++p) {
        char c = *p;
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
        path += plain ? c : '_';
    }
    path += ".lock";
    return String(std::move(path));
}
