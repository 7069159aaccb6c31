#include "platform/engine/WritableFile.h"

#include "runtime/Log.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace WritableFile {

namespace {

bool MakeDirectories(const std::string& path)
{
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
        ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        done += static_cast<size_t>(wrote);
    }
    return true;
}

std::string FolderOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}

std::string GetDirectory(const std::string& installation)
{
    if (const char* user = std::getenv(UserDirectoryVariable); user && *user) {
        if (*user == '/') {
            if (!MakeDirectories(user))
                LogError("could not create folder '%s'", user);
            return user;
        }
        static bool told = false;
        if (!told)
            LogError("%s '%s' is not an absolute folder; it is not used", UserDirectoryVariable, user);
        told = true;
    }
    if (access(installation.c_str(), W_OK) == 0)
        return installation;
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
    std::string pattern = path + ".tmp.XXXXXX";
    int fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        LogError("could not save file '%s'", path.c_str());
        return false;
    }
    bool written = fchmod(fd, mode) == 0 && WriteAll(fd, bytes) && fsync(fd) == 0;
    written = (close(fd) == 0) && written;
    if (!written || rename(pattern.c_str(), path.c_str()) != 0) {
        unlink(pattern.c_str());
        LogError("could not save file '%s'", path.c_str());
        return false;
    }
    // The rename itself reaches the disk only with the folder's entry.
    int folder = open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        fsync(folder);
        close(folder);
    }
    return true;
}

std::string KeepAside(const std::string& path)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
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
    return std::string();
}

}
