#include "tools/updater/UpdaterLock.h"

#include "tools/updater/UpdaterLog.h"
#include "tools/updater/UpdaterMessageBox.h"

#include <chrono>
#include <thread>

bool AcquireUpdaterMutex(RunOnceLock& lock, const String& lockPath, const UpdaterLockTries& tries,
                         bool interactive)
{
    for (int attempt = 0; attempt < tries.attempts; ++attempt) {
        if (attempt > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(tries.pauseMs));
        if (lock.TryLock(lockPath))
            return true;
    }
    const char* message = "Another Updater is still running. Exiting...";
    UpdaterLog(message);
    if (interactive)
        ShowUpdaterMessage(L"Another Updater is still running. Exiting...", false);
    return false;
}
