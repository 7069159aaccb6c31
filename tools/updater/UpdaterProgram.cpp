/*
 * Carries one updater process from its command line to its exit code. InitUpdater reads the
 * options, runs a tool mode (hash, install, release) at once, or else takes the single-instance
 * lock, may renew the updater itself, starts the HTTP client and has the services build the update
 * run. Through the UpdaterRunEnd hooks, the run sets mProgramToRun and mArguments. FinishUpdater
 * then shuts HTTP down, releases the lock and starts that program. Programs start either through
 * the watchdog as the child "game" or directly with posix_spawnp.
 */
#include "tools/updater/UpdaterProgram.h"
#include "runtime/ChildSignals.h"

#include "tools/updater/ErrorBox.h"
#include "tools/updater/UpdaterLog.h"
#include "tools/updater/UpdaterMessageBox.h"
#include "tools/updater/UpdaterStrings.h"
#include "tools/updater/WideText.h"

#include "runtime/HTTPConnection.h"
#include "runtime/Log.h"
#include "runtime/Transfer.h"
#include "runtime/Watchdog.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <spawn.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

// The process environment, which SpawnDirect hands unchanged to posix_spawnp.
extern char** environ;

namespace {

void Pause(int milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// A program named without a directory is looked for in the installation (the working directory)
// first, as the programs of an installation are started by their bare names.
String ResolveProgram(const String& program)
{
    struct stat info {};
    // Only a bare name that is a regular file in the working directory gets "./": an existing
    // "game" becomes "./game", while "bin/game" or a missing "game" stays as it is, and
    // posix_spawnp then searches PATH for a bare name.
    if (program.View().find('/') == std::string_view::npos && stat(program.c_str(), &info) == 0 &&
        S_ISREG(info.st_mode))
        return String("./") + program;
    return program;
}

// Starts program with the arguments split as a command line, without a shell; the child gets
// the default signal dispositions and the process's standard handles.
bool SpawnDirect(const String& program, const String& arguments)
{
    // The copy keeps the terminating zero so that NextToken can cut tokens in place. argv points
    // into buffer and path, so both must live until posix_spawnp returns.
    std::vector<char> buffer(arguments.c_str(), arguments.c_str() + arguments.GetLength() + 1);
    std::vector<char*> argv;
    String path = ResolveProgram(program);
    argv.push_back(const_cast<char*>(path.c_str()));
    char* position = nullptr;
    // Each piece that NextToken cuts at blanks and tabs becomes one argv entry after argv[0],
    // which is the resolved path.
    for (char* token = NextToken(buffer.data(), " \t", position); token; token = NextToken(nullptr, " \t", position))
        argv.push_back(token);
    // posix_spawnp needs argv to end with a null pointer.
    argv.push_back(nullptr);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    SetDefaultChildSignals(&attributes);
    pid_t pid = 0;
    int result = posix_spawnp(&pid, path.c_str(), nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    // posix_spawnp returns its error number instead of setting errno. Copying it into errno lets
    // StartProgram's error box report the cause.
    errno = result;
    return result == 0;
}

} // namespace

String UpdaterServerAddress(bool testServer)
{
    const char* variable = std::getenv(testServer ? "SKIRACE_UPDATE_TEST_SERVER" : "SKIRACE_UPDATE_SERVER");
    // A set but empty variable counts as unset and falls back to the built-in address.
    if (variable && *variable)
        return String(variable);
    return String(testServer ? SKIRACE_UPDATE_TEST_SERVER : SKIRACE_UPDATE_SERVER);
}

UpdaterProgram::UpdaterProgram(UpdaterServices services, bool interactive)
    : mServices(std::move(services)), mInteractive(interactive)
{
}

UpdaterProgram::~UpdaterProgram() = default;

void UpdaterProgram::RunTool(const std::function<bool(std::wstring&)>& tool)
{
    // The tool's result counts only with empty error text. A tool that returns true but appended a
    // failure still gets an error box, with error code 0, and the exit code kCheckStartFailed.
    const bool done = tool(mToolErrorText);
    if (!mToolErrorText.empty())
        ShowErrorBox(mToolErrorText, 0);
    mEndCode = done && mToolErrorText.empty() ? 0 : kCheckStartFailed;
}

void UpdaterProgram::ReportOptionProblem(const std::string& problem)
{
    // An empty problem means help or a command line without options: the log says "usage" and only
    // the usage text is printed. Otherwise the problem line comes first.
    UpdaterLog(problem.empty() ? "usage" : problem);
    std::fprintf(stderr, "%s%s%s", problem.c_str(), problem.empty() ? "" : "\n", kUpdaterUsage);
    std::fflush(stderr);
}

bool UpdaterProgram::InitUpdater(const String& commandLine)
{
    UpdaterLog("init");
    UpdaterLog(commandLine.View());
    mCommandLine = commandLine;
    mCommand = std::make_unique<Command>(commandLine.c_str());
    // Set before anything else, so every early false return reports kCheckStartFailed unless
    // RunTool replaces it.
    mEndCode = kCheckStartFailed;
    std::string problem;
    if (!ReadOptions(*mCommand, mOptions, problem)) {
        ReportOptionProblem(problem);
        return false;
    }
    // Check mode is never interactive, whatever the constructor was given.
    if (mOptions.mode == UpdaterMode::Check)
        mInteractive = false;
    // Callers may pass options of their own: they are named, and otherwise left alone.
    for (const String& option : UnknownOptions(*mCommand)) {
        UpdaterLog("unknown option " + option.Std() + " ignored");
        std::fprintf(stderr, "unknown option %s ignored\n", option.c_str());
    }

    if (mOptions.mode == UpdaterMode::Hash) {
        // A missing runHashMode binding makes the tool count as failed.
        RunTool([this](std::wstring& error) { return mServices.runHashMode && mServices.runHashMode(*mCommand, error); });
        return false;
    }
    // The hash mode returns before this point, so its command line never reaches this length test.
    const std::optional<String> versionFilePath = VersionFilePath(mOptions.edition, mOptions.endowment);
    if (!versionFilePath) {
        ReportOptionProblem("-edition and -endowment make a version-file path longer than 255 bytes");
        return false;
    }
    mVersionFilePath = *versionFilePath;
    if (mOptions.mode == UpdaterMode::Install) {
        RunTool([this](std::wstring& error) {
            return mServices.installArchive && mServices.installArchive(*mCommand, error);
        });
        return false;
    }
    if (mOptions.mode == UpdaterMode::Release) {
        RunTool([this](std::wstring& error) { return mServices.runRelease && mServices.runRelease(mOptions, error); });
        return false;
    }

    // Tool modes have all returned by now, so they never take the lock.
    if (!AcquireUpdaterMutex(mLock, mServices.lockPath, mServices.lockTries, mInteractive))
        return false;
    const String ownName = OwnName(mOptions.ownPath);

    if (mInteractive) {
        // Only an interactive run deletes a temporary updater or renews itself. A failed delete is
        // reported but does not stop the start-up.
        if (!mOptions.deleteFile.IsEmpty()) {
            UpdaterLog("deletefile " + mOptions.deleteFile.Std());
            if (!DeleteTemporaryUpdater(mOptions.deleteFile, mServices.renewalTries))
                ShowErrorBox(UpdaterString(UpdaterStringId::FailedTempFile) + L" " +
                                 WideText(mOptions.deleteFile.View()),
                             errno);
        }
        if (NeedsRenewal(ownName, mOptions.updaterName)) {
            // The process ends after the renewal step, and a fresh start takes over.
            Renew(ownName, commandLine);
            return false;
        }
    }

    UpdaterLog("connect");
    HTTPConnection::startup();
    // The HTTP client failed to start: the lock is released, no run is made, and the exit code
    // stays kCheckStartFailed.
    if (!HTTPConnection::isStartedUp()) {
        mLock.Unlock();
        return false;
    }
    UpdaterStartup startup;
    startup.serverAddress = UpdaterServerAddress(mOptions.test);
    startup.versionFilePath = mVersionFilePath;
    startup.options = &mOptions;
    startup.interactive = mInteractive;
    std::wstring error;
    // Without a createRun binding, mRun stays null and the failure path below runs with empty
    // error text.
    if (mServices.createRun)
        mRun = mServices.createRun(startup, error);
    if (!mRun) {
        // Teardown runs in this order: report the error, stop HTTP, then free the lock for the
        // next updater.
        ReportStartupError(error, mInteractive);
        ShutDownHttp();
        mLock.Unlock();
        return false;
    }
    return true;
}

void UpdaterProgram::Renew(const String& ownName, const String& commandLine)
{
    UpdaterLog("renew updater");
    const bool replaced = ReplaceUpdater(mOptions.ownPath, mOptions.updaterName);
    // errno is saved at once, because Unlock and the string building below could overwrite it
    // before the error box reads it.
    const int error = errno;
    // The lock is freed before the new updater starts so that it can take the lock itself.
    mLock.Unlock();
    if (replaced) {
        // The new updater gets ` -delete "<ownName>"` ahead of the original arguments, so it
        // removes this copy at its own start.
        String arguments = String(" -delete \"") + ownName + "\"";
        RebuildArguments(arguments, commandLine);
        StartProgram(mOptions.updaterName, arguments, false);
        return;
    }
    ShowErrorBox(UpdaterString(UpdaterStringId::FailedUpdater) + L" " + WideText(mOptions.updaterName.View()), error);
    String arguments;
    RebuildArguments(arguments, commandLine);
    // If the replacement failed, the -execute program still starts as the watchdog child, with the
    // original arguments and without an update run.
    StartProgram(mOptions.executeProgram, arguments, true);
}

void UpdaterProgram::ShutDownHttp()
{
    // RestartWithNewUpdater may already have shut HTTP down before FinishUpdater calls this. The
    // isStartedUp test decides whether a second call does anything.
    if (!HTTPConnection::isStartedUp())
        return;
    Transfer::ReleaseConnection();
    // The transfer's connection is released first, then releasePauseMs pass before the client
    // shuts down.
    Pause(mServices.releasePauseMs);
    HTTPConnection::shutdown();
}

bool UpdaterProgram::FinishUpdater()
{
    ShutDownHttp();
    mLock.Unlock();
    // A non-interactive run never starts a program; an empty program name also skips the start.
    if (mInteractive && !mProgramToRun.IsEmpty()) {
        Pause(mServices.startPauseMs);
        // Only the -execute program in execute mode becomes the watchdog child. A new updater set
        // by RestartWithNewUpdater is spawned directly.
        const bool asChild = mOptions.mode == UpdaterMode::Execute && mProgramToRun == mOptions.executeProgram;
        return StartProgram(mProgramToRun, mArguments, asChild) == 0;
    }
    return true;
}

void UpdaterProgram::CleanupUpdater()
{
    // The lock is not touched here; FinishUpdater or ReleaseLock frees it.
    mRun.reset();
    mCommand.reset();
    mOptions = UpdaterOptions();
}

void UpdaterProgram::SetProgramToRun()
{
    // Only execute mode names a program to start after the run.
    if (mOptions.mode != UpdaterMode::Execute)
        return;
    mProgramToRun = mOptions.executeProgram;
    // The program receives this process's own arguments, rebuilt from the stored command line.
    RebuildArguments(mArguments, mCommandLine);
}

void UpdaterProgram::RestartWithNewUpdater()
{
    if (!mRun)
        return;
    // The run's file name is the new updater saved under its temporary name.
    mProgramToRun = mRun->GetFileName();
    UpdaterLog("restart " + mProgramToRun.Std());
    RebuildArguments(mArguments, mCommandLine);
    ShutDownHttp();
}

int UpdaterProgram::StartProgram(const String& program, const String& arguments, bool asWatchdogChild)
{
    if (program.IsEmpty())
        return 3;
    LogInfo("startProgramm %s, %s, %i", program.c_str(), arguments.c_str(), asWatchdogChild ? 1 : 0);
    if (asWatchdogChild) {
        // Without a watchdog, nothing is started and 0 is returned.
        if (mServices.watchdog) {
            // errno is cleared so that a failure of Execute that sets no errno shows code 0
            // instead of an older value.
            errno = 0;
            if (!mServices.watchdog->Execute("game", ResolveProgram(program), arguments, "game.log")) {
                ShowErrorBox(L"The program could not be started: " + WideText(program.View()), errno);
                return 1;
            }
            LogInfo("executing %s %s", program.c_str(), arguments.c_str());
        }
        return 0;
    }
    if (!SpawnDirect(program, arguments)) {
        ShowErrorBox(WideText(program.View()), errno);
        return 1;
    }
    return 0;
}
