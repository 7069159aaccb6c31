#include "runtime/RunOnceLock.h"

#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

RunOnceLock::~RunOnceLock()
{
    Unlock();
}

bool RunOnceLock::TryLock(const String& path)
{
    Unlock();
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return false;
    }
    mDescriptor = fd;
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
    const char* folder = std::getenv("TMPDIR");
    std::string path = (folder && *folder) ? folder : "/tmp";
    path += '/';
    for (const char* p = name; *p; ++p) {
        char c = *p;
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
        path += plain ? c : '_';
    }
    path += ".lock";
    return String(std::move(path));
}
