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
    // cannot be opened.
    bool TryLock(const String& path);
    void Unlock();
    bool IsLocked() const { return mDescriptor >= 0; }

    // The lock file of a named process-wide lock: "<name>.lock" in $TMPDIR (default /tmp).
    // Characters other than letters, digits, '.', '-' and '_' become '_'.
    static String PathForName(const char* name);

private:
    int mDescriptor = -1;
};
