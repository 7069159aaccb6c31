/*
 * Opens the file with O_APPEND or O_TRUNC chosen by append, then wraps the descriptor in a stream;
 * if wrapping fails, the descriptor is closed.
 */
#include "runtime/LogFileOpen.h"

#include <fcntl.h>
#include <unistd.h>

FILE* OpenLogFile(const char* path, bool append)
{
    if (!path)
        return nullptr;
    const int flags = O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (append ? O_APPEND : O_TRUNC);
    const int fd = open(path, flags, 0666);
    if (fd < 0)
        return nullptr;
    FILE* stream = fdopen(fd, append ? "ab+" : "wb+");
    if (!stream)
        close(fd);
    return stream;
}
