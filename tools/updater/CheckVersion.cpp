#include "tools/updater/CheckVersion.h"

#include "tools/updater/UpdaterLog.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// Set by a cancel, cleared when a check ends. A cancel that comes while no check runs (a host's
// other thread may cancel just before the check it means has started) ends the next check.
std::atomic<bool> gStop{false};
std::atomic<int> gLastCode{kCheckError};

// One check from its start-up to the end of its run; the code it ended with.
int RunCheck(String& versionHash, const String& commandLine, const UpdaterServices& services)
{
    int code = kCheckError;
    UpdaterProgram program(services, false);
    if (!program.InitUpdater(commandLine)) {
        code = kCheckStartFailed;
    } else {
        while (!gStop) {
            UpdateRun* run = program.GetRun();
            if (!run)
                break;
            if (run->Run()) {
                code = run->GetState() == UpdaterState::Offline ? kCheckOffline : kCheckError;
                break;
            }
            bool verdict = true;
            switch (run->GetState()) {
            case UpdaterState::Start:
            case UpdaterState::VersionFile:
                verdict = false;
                break;
            case UpdaterState::Offline:
                code = kCheckOffline;
                UpdaterLog("offline\n");
                break;
            case UpdaterState::VersionKnown:
                if (run->ArePaketsNeeded()) {
                    code = kCheckPaketsNeeded;
                    UpdaterLog("new Paket\n");
                } else {
                    code = kCheckUpToDate;
                    UpdaterLog("up to date\n");
                    versionHash = run->GetVersionHash();
                }
                break;
            case UpdaterState::DownloadUpdater:
                code = kCheckNewUpdater;
                UpdaterLog("new Updater\n");
                break;
            default:
                code = kCheckError;
                break;
            }
            if (verdict || gStop)
                break;
            run->WaitForStep(100);
        }
    }
    program.FinishUpdater();
    program.CleanupUpdater();
    return code;
}

} // namespace

bool CheckVersion(String& versionHash, const String& commandLine, const UpdaterServices& services)
{
    versionHash = String();
    // Cancelled before it started: it does nothing, not even take the lock.
    const int code = gStop ? kCheckError : RunCheck(versionHash, commandLine, services);
    UpdaterLog("check " + std::to_string(code));
    gLastCode = code;
    gStop = false;
    return code == kCheckUpToDate;
}

extern "C" void CancelCheckVersion(void)
{
    UpdaterLog("cancel");
    gStop = true;
}

int LastCheckVersionCode()
{
    return gLastCode;
}
