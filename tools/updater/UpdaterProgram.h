#pragma once

#include "tools/updater/SelfRenewal.h"
#include "tools/updater/UpdateRun.h"
#include "tools/updater/UpdaterLock.h"
#include "tools/updater/UpdaterOptions.h"
#include "tools/updater/UpdaterWindowController.h"

#include "runtime/Command.h"
#include "runtime/RunOnceLock.h"

#include <functional>
#include <memory>
#include <string>

class Watchdog;

// What an update run is made from.
struct UpdaterStartup {
    String serverAddress; // host[:port] of the update server
    String versionFilePath;
    const UpdaterOptions* options = nullptr;
    bool interactive = true;
};

// The work the start-up hands on: the update run and the three tools. The program binds the real
// ones (DefaultUpdaterServices); tests bind their own.
struct UpdaterServices {
    // Null, with the reason in `error`, when the run cannot be made.
    std::function<std::unique_ptr<UpdateRun>(const UpdaterStartup& startup, std::wstring& error)> createRun;
    // The tools: true when they did all they were asked; failures are appended to errorText.
    std::function<bool(Command& command, std::wstring& errorText)> runHashMode;
    std::function<bool(const UpdaterOptions& options, std::wstring& errorText)> runRelease;
    std::function<bool(Command& command, std::wstring& errorText)> installArchive;
    // The process's watchdog, which starts the game; null where there is none (a host of the
    // exported check).
    Watchdog* watchdog = nullptr;
    String lockPath = RunOnceLock::PathForName(kUpdaterMutexName);
    UpdaterLockTries lockTries;
    RenewalTries renewalTries;
    // Waits of the run's end: before the HTTP client shuts down, and before the program starts.
    int releasePauseMs = 100;
    int startPauseMs = 500;
};

// The update server a run talks to: the test server with -test, else the default one. Both are
// deployment settings (built in, replaced by $SKIRACE_UPDATE_SERVER / $SKIRACE_UPDATE_TEST_SERVER).
String UpdaterServerAddress(bool testServer);

// The bindings of the real Updater and tools.
UpdaterServices DefaultUpdaterServices();

// One updater process's start-up and end: the options, the single-instance lock, the update run,
// the self-renewal and the program to start when the run is over.
class UpdaterProgram : public UpdaterRunEnd {
public:
    UpdaterProgram(UpdaterServices services, bool interactive);
    ~UpdaterProgram() override;

    // True when an update run was made and the caller should drive it; false when the process
    // should end (a tool mode finished, a renewal step was taken, or start-up failed), with
    // GetEndCode as its exit code. Problems with the options go to standard error with the usage,
    // and unknown options are named there as ignored.
    bool InitUpdater(const String& commandLine);
    // The exit code after InitUpdater returned false: 0 for a tool that did all it was asked,
    // else kCheckStartFailed (also after a renewal step, as for every start that made no run).
    int GetEndCode() const { return mEndCode; }
    // Ends the run: the HTTP client shuts down, the lock is released and, in interactive mode,
    // the program to run is started (as the watchdog's child when it is the -execute program).
    // False when that program could not be started (the error box has said so).
    bool FinishUpdater();
    void CleanupUpdater();
    void ReleaseLock() { mLock.Unlock(); }

    void SetProgramToRun() override;
    void RestartWithNewUpdater() override;

    // 3 when program is empty, 1 when a direct start failed, else 0.
    int StartProgram(const String& program, const String& arguments, bool asWatchdogChild);

    UpdateRun* GetRun() { return mRun.get(); }
    const UpdaterOptions& GetOptions() const { return mOptions; }
    bool IsInteractive() const { return mInteractive; }
    const String& GetProgramToRun() const { return mProgramToRun; }
    const String& GetArguments() const { return mArguments; }

private:
    void RunTool(const std::function<bool(std::wstring&)>& tool);
    void ReportOptionProblem(const std::string& problem);
    void Renew(const String& ownName, const String& commandLine);
    void ShutDownHttp();

    UpdaterServices mServices;
    bool mInteractive;
    std::unique_ptr<Command> mCommand;
    UpdaterOptions mOptions;
    RunOnceLock mLock;
    std::unique_ptr<UpdateRun> mRun;
    String mCommandLine;
    String mVersionFilePath;
    String mProgramToRun;
    String mArguments;
    std::wstring mToolErrorText;
    int mEndCode = kCheckStartFailed;
};
