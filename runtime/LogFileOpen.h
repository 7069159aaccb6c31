#pragma once

#include <cstdio>

// Opens a log file for writing without following a symbolic link at its name (O_NOFOLLOW,
// close-on-exec), created with mode 0666 less the umask: a link planted in the installation
// folder is not written through. append keeps what the file holds, else it is emptied. Null when
// the file cannot be opened (a link included); the caller closes the stream.
FILE* OpenLogFile(const char* path, bool append);
