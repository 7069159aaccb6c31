/*
 * Tests drive UpdaterProgram and CheckVersion through an UpdaterServices table whose hooks are
 * replaced. The fixture's createRun hook gives each start a FakeUpdateRun built from the fixture's
 * steps, paketsNeeded and onRun, and records the startup and options it received, so a test sets
 * those fields before it calls InitUpdater or CheckVersion. Each test works inside its own
 * temporary directory, where the updater writes updater.log and its lock file, and the log is read
 * back to check what was reported. Tool modes, the lock, renewal of the updater and starting the
 * game under the watchdog are each run end to end.
 */
#include "tests/updater/FakeUpdateRun.h"

#include "tools/updater/CheckVersion.h"
#include "tools/updater/UpdaterProgram.h"

#include "runtime/WinWatchdogServer.h"

#include "tests/support/ScopedWorkingDirectory.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <future>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace {

// Language, edition and endowment. StartFailsWithoutItsOptions shows that giving only the language
// makes no run, and the version file path takes the edition and the endowment.
const std::string kOptions = " -language de -edition E1 -endowment N2";

// Waits until the file ends in `ending`, which the process under test writes last; the limit
// only keeps a broken run from hanging, and is far above what a loaded machine needs.
bool WaitForFile(const std::string& path, const std::string& ending)
{
    // 6000 tries of 10 ms give a limit of about 60 seconds; the file is reread whole on each try
    // because the writer is a separate process.
    for (int i = 0; i < 6000; ++i) {
        std::string text = ReadFileBytes(path);
        // The size check comes first because a start position past the end would make compare
        // throw, and the subtraction would wrap around.
        if (!text.empty() && text.size() >= ending.size() && text.compare(text.size() - ending.size(), ending.size(), ending) == 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

std::string Log()
{
    // The path is relative to the working directory, which the fixture points at the test's
    // temporary directory.
    return ReadFileBytes("updater.log");
}

bool Logged(const std::string& text)
{
    // An entry must match whole, with a space before it and CR LF after it, so text that is only
    // the start of a longer entry does not count.
    return Log().find(" " + text + "\r\n") != std::string::npos;
}

// Members are built in declaration order: dir exists before inside switches into it, and on
// teardown the directory is left before it is removed.
class UpdaterProgramTest : public ::testing::Test {
protected:
    UpdaterProgramTest()
    {
        // Each test gets its own lock in its temporary directory, and both pauses are zero.
        services.lockPath = dir.File("updater.lock");
        services.lockTries = UpdaterLockTries{2, 10};
        services.renewalTries = RenewalTries{3, 10};
        services.releasePauseMs = 0;
        services.startPauseMs = 0;
        // steps, paketsNeeded and onRun are read when a run is made, not when the fixture is
        // built, so a test may change them before starting.
        services.createRun = [this](const UpdaterStartup& startup, std::wstring&) -> std::unique_ptr<UpdateRun> {
            ++runsMade;
            lastStartup = startup;
            // The options are copied out of the startup at creation, so they can still be checked
            // after the call returns.
            lastOptions = *startup.options;
            auto run = std::make_unique<FakeUpdateRun>(steps);
            run->paketsNeeded = paketsNeeded;
            run->onRun = onRun;
            return run;
        };
    }

    TempDir dir;
    ScopedWorkingDirectory inside{dir.Path()};
    UpdaterServices services;
    // The default is a version file step followed by a known version; with no packages needed, a
    // check ends as up to date.
    std::vector<FakeUpdateRun::Step> steps{{UpdaterState::VersionFile}, {UpdaterState::VersionKnown}};
    bool paketsNeeded = false;
    std::function<void()> onRun;
    int runsMade = 0;
    UpdaterStartup lastStartup;
    UpdaterOptions lastOptions;
};

} // namespace

TEST_F(UpdaterProgramTest, ToolModesRunAndEndTheProcess)
{
    std::vector<std::string> calls;
    // Records each filename it is given, one entry per name, until Filename stops returning a
    // positive count.
    services.runHashMode = [&calls](Command& command, std::wstring&) {
        String file;
        while (command.Filename(file) > 0)
            calls.push_back("hash " + file.Std());
        return true;
    };
    // Fails on purpose with an error text, to show that the failure sets the end code and that the
    // text reaches the log.
    services.installArchive = [&calls](Command& command, std::wstring& error) {
        String file;
        command.Filename(file);
        calls.push_back("install " + file.Std());
        error += L"could not unpack";
        return false;
    };
    services.runRelease = [&calls](const UpdaterOptions& options, std::wstring&) {
        calls.push_back("release " + options.source.Std() + " " + options.url.Std());
        return true;
    };
    struct Case {
        const char* line;
        int endCode;
    };
    // Every tool mode makes InitUpdater return false, because the process ends instead of going on
    // to an update; the end code separates success from failure.
    const Case cases[] = {
        {"updater.exe -hash a.dat b.dat", 0},
        {"updater.exe -language de -edition E1 -endowment N2 -install T_patch.gar", kCheckStartFailed},
        {"updater.exe -language de -edition E1 -endowment N2 -release -old_version a -old_hashes \"\" -new_version c "
         "-new_hashes d -source new -target out -tag T -url h/p",
         0},
    };
    for (const Case& c : cases) {
        UpdaterProgram program(services, true);
        EXPECT_FALSE(program.InitUpdater(c.line));
        EXPECT_EQ(program.GetEndCode(), c.endCode) << c.line;
    }
    // The release source "new" arrives with a trailing slash added, and the empty quoted
    // -old_hashes still takes its argument, so the options after it parse.
    EXPECT_EQ(calls, (std::vector<std::string>{"hash a.dat", "hash b.dat", "install T_patch.gar", "release new/ h/p"}));
    EXPECT_EQ(runsMade, 0);
    // The tool's error text reaches the error box, here the log.
    EXPECT_NE(Log().find("could not unpack"), std::string::npos);
}

TEST_F(UpdaterProgramTest, StartFailsWithoutItsOptions)
{
    UpdaterProgram program(services, true);
    // Without edition and endowment no run is made, but the log still gets the init entry and the
    // whole command line.
    EXPECT_FALSE(program.InitUpdater("updater.exe -language de -check"));
    EXPECT_EQ(runsMade, 0);
    EXPECT_TRUE(Logged("init"));
    EXPECT_TRUE(Logged("updater.exe -language de -check"));
}

TEST_F(UpdaterProgramTest, UpdateRunIsMadeForTheChosenServer)
{
    // Environment variables override both server addresses; -test picks the second one.
    setenv("SKIRACE_UPDATE_SERVER", "127.0.0.1:8001", 1);
    setenv("SKIRACE_UPDATE_TEST_SERVER", "127.0.0.1:8002", 1);
    {
        UpdaterProgram program(services, true);
        ASSERT_TRUE(program.InitUpdater("updater.exe" + kOptions + " -check -nohash -local v.txt"));
        // -check makes the start non-interactive.
        EXPECT_FALSE(program.IsInteractive());
        EXPECT_EQ(lastStartup.serverAddress, "127.0.0.1:8001");
        EXPECT_EQ(lastStartup.versionFilePath, "/vqm9/versions/version.E1.N2.txt.bin");
        EXPECT_FALSE(lastStartup.interactive);
        EXPECT_TRUE(lastOptions.noHash);
        EXPECT_EQ(lastOptions.localVersionFile, "v.txt");
        program.FinishUpdater();
    }
    {
        UpdaterProgram program(services, true);
        ASSERT_TRUE(program.InitUpdater("updater.exe" + kOptions + " -check -test"));
        EXPECT_EQ(lastStartup.serverAddress, "127.0.0.1:8002");
        program.FinishUpdater();
    }
    unsetenv("SKIRACE_UPDATE_SERVER");
    unsetenv("SKIRACE_UPDATE_TEST_SERVER");
    // Once the variables are removed, the built-in addresses are used.
    EXPECT_EQ(UpdaterServerAddress(false), "update.skirace.invalid");
    EXPECT_EQ(UpdaterServerAddress(true), "update-test.skirace.invalid");
    EXPECT_TRUE(Logged("connect"));
}

TEST_F(UpdaterProgramTest, CheckVersionVerdicts)
{
    using S = UpdaterState;
    struct Case {
        const char* name;
        std::vector<FakeUpdateRun::Step> steps;
        bool paketsNeeded;
        std::string commandLine;
        int code;
        const char* logLine;
    };
    const std::string check = "updater.exe" + kOptions + " -check";
    // As the cases show: 0 means up to date, 1 means packages are needed, 5 a new updater, 3
    // offline, 2 stopped or still downloading, and 4 a start that failed for lack of options.
    const Case cases[] = {
        {"up to date", {{S::VersionFile}, {S::VersionKnown}}, false, check, 0, "up to date\n"},
        {"packages", {{S::VersionFile}, {S::VersionKnown}}, true, check, 1, "new Paket\n"},
        {"new updater", {{S::DownloadUpdater}}, false, check, 5, "new Updater\n"},
        {"offline", {{S::Offline}}, false, check, 3, "offline\n"},
        {"stopped offline", {{S::VersionFile}, {S::Offline, true}}, false, check, 3, "check 3"},
        {"stopped", {{S::Error, true}}, false, check, 2, "check 2"},
        {"downloading", {{S::DownloadPaket}}, false, check, 2, "check 2"},
        {"start failed", {}, false, "updater.exe -check", 4, "check 4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        steps = c.steps;
        paketsNeeded = c.paketsNeeded;
        // The stale value shows that the hash is overwritten on every outcome: set on success and
        // emptied otherwise.
        String hash = "stale";
        EXPECT_EQ(CheckVersion(hash, c.commandLine, services), c.code == 0);
        EXPECT_EQ(LastCheckVersionCode(), c.code);
        EXPECT_EQ(hash, c.code == 0 ? "0123456789abcdef0123456789abcdef" : "");
        EXPECT_TRUE(Logged(c.logLine)) << Log();
        EXPECT_TRUE(Logged("check " + std::to_string(c.code))) << Log();
    }
}

TEST_F(UpdaterProgramTest, CancelFromAnotherThreadEndsTheCheck)
{
    // The version file never arrives; the host cancels once the check has made its first step.
    steps = {{UpdaterState::VersionFile}};
    std::promise<void> stepped;
    // std::exchange makes only the first call fulfil the promise, which allows set_value just
    // once.
    onRun = [&stepped, first = true]() mutable {
        if (std::exchange(first, false))
            stepped.set_value();
    };
    // The host waits for the first step, so the cancel arrives during the check and not before it.
    std::thread host([ran = stepped.get_future()]() mutable {
        ran.wait();
        CancelCheckVersion();
    });
    String hash;
    EXPECT_FALSE(CheckVersion(hash, "updater.exe" + kOptions + " -check", services));
    host.join();
    // The cancelled check reports 2, after exactly one run was made.
    EXPECT_EQ(LastCheckVersionCode(), 2);
    EXPECT_EQ(runsMade, 1);
    EXPECT_TRUE(Logged("cancel"));
    EXPECT_TRUE(Logged("check 2"));
}

TEST_F(UpdaterProgramTest, CancelBeforeTheCheckStartsEndsThatCheck)
{
    // A host's cancel can overtake the start of the check it means: that check ends at once,
    // without taking the lock or making a run, and the cancel is used up by it.
    CancelCheckVersion();
    String hash = "stale";
    EXPECT_FALSE(CheckVersion(hash, "updater.exe" + kOptions + " -check", services));
    EXPECT_EQ(LastCheckVersionCode(), 2);
    EXPECT_EQ(hash, "");
    EXPECT_EQ(runsMade, 0);
    EXPECT_FALSE(std::filesystem::exists(services.lockPath.Std()));
    EXPECT_TRUE(Logged("check 2"));

    // The first check used up the earlier cancel, so this check runs normally.
    EXPECT_TRUE(CheckVersion(hash, "updater.exe" + kOptions + " -check", services));
    EXPECT_EQ(LastCheckVersionCode(), 0);
    EXPECT_EQ(runsMade, 1);
}

TEST_F(UpdaterProgramTest, AnotherUpdaterKeepsTheLock)
{
    // The pipe holds the parent back until the child owns the lock, so the check below cannot race
    // the child's TryLock.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t other = fork();
    if (other == 0) {
        RunOnceLock lock;
        lock.TryLock(services.lockPath);
        (void)!write(ready[1], "y", 1);
        // pause keeps the child, and with it the lock, alive until the parent kills it.
        pause();
        // _exit skips the test framework's cleanup in the forked copy.
        _exit(0);
    }
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    UpdaterProgram program(services, true);
    EXPECT_FALSE(program.InitUpdater("updater.exe" + kOptions + " -check"));
    EXPECT_EQ(runsMade, 0);
    EXPECT_TRUE(Logged("Another Updater is still running. Exiting..."));
    // Killing and reaping the child leaves neither a zombie process nor a held lock behind.
    kill(other, SIGKILL);
    waitpid(other, nullptr, 0);
    close(ready[0]);
    close(ready[1]);
}

TEST_F(UpdaterProgramTest, TemporaryUpdaterRenewsTheUpdaterAndStartsIt)
{
    // The freshly downloaded updater: a script that, started again as the updater, records how.
    const std::string script = "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > started.txt\n";
    WriteFileBytes("1f2e3d_updater.exe", script);
    chmod("1f2e3d_updater.exe", 0755);
    WriteFileBytes("updater.exe", "old updater");

    UpdaterProgram program(services, true);
    // Started as a temporary copy with -execute, the updater puts its own file in place of
    // updater.exe and starts that file instead of making a run; InitUpdater returns false because
    // this process ends.
    EXPECT_FALSE(program.InitUpdater("./1f2e3d_updater.exe" + kOptions + " -execute \"my game\" -test"));
    EXPECT_EQ(runsMade, 0);
    EXPECT_EQ(ReadFileBytes("updater.exe"), script);
    // -test is the last argument, so once started.txt ends with it the script has finished
    // writing.
    ASSERT_TRUE(WaitForFile("started.txt", "-test\n"));
    // The renewed updater gets -delete with the temporary name first, then the original options in
    // order, and the quoted "my game" stays a single argument.
    EXPECT_EQ(ReadFileBytes("started.txt"),
              "./updater.exe\n-delete\n1f2e3d_updater.exe\n-language\nde\n-edition\nE1\n-endowment\nN2\n-execute\nmy game\n-test\n");
    EXPECT_TRUE(Logged("renew updater"));
    // The lock is free for the renewed updater.
    RunOnceLock lock;
    EXPECT_TRUE(lock.TryLock(services.lockPath));
}

TEST_F(UpdaterProgramTest, RenewedUpdaterDeletesTheTemporaryOne)
{
    WriteFileBytes("1f2e3d_updater.exe", "new updater");
    UpdaterProgram program(services, true);
    // The mixed-case program name is still accepted; -delete removes the named file before the
    // normal run is made.
    ASSERT_TRUE(program.InitUpdater("./Updater.EXE -delete \"1f2e3d_updater.exe\"" + kOptions + " -execute game"));
    EXPECT_FALSE(std::filesystem::exists("1f2e3d_updater.exe"));
    EXPECT_TRUE(Logged("deletefile 1f2e3d_updater.exe"));
    EXPECT_EQ(runsMade, 1);
    program.FinishUpdater();
}

TEST_F(UpdaterProgramTest, TheGameStartsAsTheWatchdogsChild)
{
    setenv("SKIRACE_FAKE_GAME_RECORD", dir.File("game.txt").c_str(), 1);
    WinWatchdogServer server;
    services.watchdog = &server;
    // The extra -res 1024 is passed to the game after the updater's own options.
    const std::string line = "./updater.exe" + kOptions + " -execute " UPDATER_FAKE_GAME " -res 1024";
    UpdaterProgram program(services, true);
    ASSERT_TRUE(program.InitUpdater(line));
    program.SetProgramToRun();
    program.FinishUpdater();
    ASSERT_TRUE(WaitForFile("game.txt", "stdout pipe\n"));
    // The game's first argument is its own path, followed by every argument of the updater's
    // command line after the program name.
    EXPECT_EQ(ReadFileBytes("game.txt"), "arg " UPDATER_FAKE_GAME "\narg -language\narg de\narg -edition\narg E1\n"
                                         "arg -endowment\narg N2\narg -execute\narg " UPDATER_FAKE_GAME "\narg -res\n"
                                         "arg 1024\nstdin pipe\nstdout pipe\n");
    // The test keeps polling while Poll returns true, so the watchdog has finished with the child
    // before the test ends.
    while (server.Poll())
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    unsetenv("SKIRACE_FAKE_GAME_RECORD");
}

TEST_F(UpdaterProgramTest, CheckModeStartsNothing)
{
    WinWatchdogServer server;
    services.watchdog = &server;
    UpdaterProgram program(services, true);
    ASSERT_TRUE(program.InitUpdater("./updater.exe" + kOptions + " -check"));
    program.SetProgramToRun();
    program.FinishUpdater();
    EXPECT_FALSE(server.Poll());
    EXPECT_EQ(program.GetProgramToRun(), "");
}

TEST_F(UpdaterProgramTest, StartingAProgram)
{
    UpdaterProgram program(services, true);
    // An empty path gives 3; a path to a file that does not exist gives 1 and is named in the log.
    EXPECT_EQ(program.StartProgram("", " -x", false), 3);
    EXPECT_EQ(program.StartProgram(dir.File("missing.exe"), " -x", false), 1);
    EXPECT_NE(Log().find("missing.exe"), std::string::npos);
}
