/*
 * Takes the run-once lock that keeps a second updater from running. It retries while another
 * updater holds the lock and gives up at once on any other error. Each failure is reported to the
 * player, or in check mode to the log and standard error.
 */
#include "tools/updater/UpdaterLock.h"

#include "tools/updater/UpdaterLog.h"
#include "tools/updater/UpdaterMessageBox.h"

#include "runtime/TextConversion.h"

#include <cerrno>
#include <cstring>

bool AcquireUpdaterMutex(RunOnceLock& lock, const String& lockPath, const UpdaterLockTries& tries,
                         bool interactive)
{
    // Pauses come only before attempts after the first. With attempts 11 and pauseMs 1000 there
    // are 11 tries and 10 pauses, about ten seconds in all; with attempts 0 the loop is skipped
    // and the message follows.
    for (int attempt = 0; attempt < tries.attempts; ++attempt) {
        if (attempt > 0)
            PauseBeforeNextAttempt(tries.pause, tries.pauseMs);
        if (lock.TryLock(lockPath))
            return true;
        if (lock.GetError() != EWOULDBLOCK) {
            // Not another updater: waiting would not help.
            const std::string message = "The updater's lock file " + lockPath.Std() + " cannot be used: " +
                                        std::strerror(lock.GetError());
            ReportStartupError(WidenLogText(message.c_str()), interactive);
            return false;
        }
    }
    const char* message = "Another Updater is still running. Exiting...";
    UpdaterLog(message);
    if (interactive)
        ShowUpdaterMessage(L"Another Updater is still running. Exiting...", false);
    else
        WriteToStandardError(L"Another Updater is still running. Exiting...");
    return false;
}
