#pragma once

#include "tools/updater/AttemptPause.h"

#include "runtime/RunOnceLock.h"
#include "runtime/String.h"

// The name of the lock that lets one updater run at a time on a machine.
inline constexpr char kUpdaterMutexName[] = "HalvornTondleUpdaterMutex";

// How long a starting updater waits for another one to end: a freshly downloaded updater is
// started while the old one still finishes its run.
struct UpdaterLockTries {
    int attempts = 11;
    int pauseMs = 1000;
    AttemptPause pause = {}; // waits out each pause; empty, it sleeps
};

// Takes `lock` on lockPath, trying `tries.attempts` times `tries.pauseMs` apart. After the last
// failed attempt, "Another Updater is still running. Exiting..." goes to the updater log and, in
// interactive mode, to a message box; false.
bool AcquireUpdaterMutex(RunOnceLock& lock, const String& lockPath, const UpdaterLockTries& tries,
                         bool interactive);
