#include "tools/updater/CheckVersion.h"

#include "tools/updater/UpdaterLog.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

std::atomic<bool> gStop{false};
std::atomic<int> gLastCode{kCheckError};

} // namespace

bool CheckVersion(String& versionHash, const String& commandLine, const UpdaterServices& services)
{
    gStop = false;
    versionHash = String();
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
    UpdaterLog("check " + std::to_string(code));
    gLastCode = code;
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
