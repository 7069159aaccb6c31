#pragma once

#include "runtime/String.h"

// A single-instance lock: an exclusive flock on a lock file, opened O_CLOEXEC so that a started
// child does not inherit it. Released when the object goes away or the process ends.
class RunOnceLock {
public:
    RunOnceLock() = default;
    ~RunOnceLock();
    RunOnceLock(const RunOnceLock&) = delete;
    RunOnceLock& operator=(const RunOnceLock&) = delete;

    // Takes the lock on path without waiting; false when another process holds it or the file
    // cannot be used. The file is opened without following a symbolic link, and it and its
    // folder must belong to this process's user, the folder writable by nobody else: a lock
    // planted by someone else is refused, never followed or created through.
    bool TryLock(const String& path);
    void Unlock();
    bool IsLocked() const { return mDescriptor >= 0; }
    // Why the last TryLock failed: EWOULDBLOCK when another process holds the lock, another errno
    // value when the file could not be used, 0 after a success.
    int GetError() const { return mError; }

    // The lock file of a named lock, in a place of this user's own: "<name>.lock" in
    // $XDG_RUNTIME_DIR when it is set, else in the folder "skirace-<uid>" of $TMPDIR (default
    // /tmp), which is made with mode 0700 when missing. Characters other than letters, digits,
    // '.', '-' and '_' become '_'.
    static String PathForName(const char* name);

private:
    int mDescriptor = -1;
    int mError = 0;
};
