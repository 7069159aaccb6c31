/*
 * Runs the process entry Main with two application mains and checks what it passes them, what it
 * logs and how it ends, along with the run-once lock that keeps a second instance from starting.
 * RecordingMain copies what it receives into file-level globals, because Main takes a plain
 * function pointer and the tests read the values after it returns. CrashingMain faults on purpose.
 * Each test gives Main its own log file in a TempDir and reads the UTF-16LE records back. The
 * RunOnceLock tests repoint XDG_RUNTIME_DIR and TMPDIR to choose where lock files go.
 */
#include "runtime/ConsoleCommand.h"
#include "runtime/Log.h"
#include "runtime/Main.h"
#include "runtime/RunOnceLock.h"
#include "runtime/Watchdog.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// These globals outlive a single Main call and a single test, so tests that check the command line
// clear gSeenCommandLine before calling Main.
String gSeenCommandLine;
bool gSawWatchdog = false;
int gCommandsDuringMain = 0;

// Records the command line, whether a watchdog came in, and whether the four stat console commands
// are registered while it runs. It then logs showCommand and returns 42, so a test can see that
// Main hands the application's result back unchanged.
int RecordingMain(void*, int showCommand, const String& commandLine, Watchdog* watchdog)
{
    gSeenCommandLine = commandLine;
    gSawWatchdog = watchdog != nullptr;
    // Becomes 4 only when all four lookups succeed, else 0. A test expects 4 here and then finds
    // GetStat gone after Main returns, so the commands exist only for the span of the application
    // main.
    gCommandsDuringMain = ConsoleCommand::Find("GetStat") && ConsoleCommand::Find("ListStat") &&
                                  ConsoleCommand::Find("ResetStat") && ConsoleCommand::Find("FreezeStat")
                              ? 4
                              : 0;
    LogInfo("inside main %d", showCommand);
    return 42;
}

// Because the pointer is volatile, its value must be loaded at run time. The compiler therefore
// cannot treat the store below as known undefined behaviour and drop or rewrite it.
int* volatile gNull = nullptr;

// The attribute keeps UndefinedBehaviorSanitizer from reporting the null store itself, so the
// write reaches the processor and raises SIGSEGV for Main's fault handling.
__attribute__((no_sanitize("undefined"))) int CrashingMain(void*, int, const String&, Watchdog*)
{
    LogInfo("before the fault");
    *gNull = 1;
    return 0;
}

TEST(MainTest, RunsTheApplicationMainAndCleansUp)
{
    TempDir dir;
    std::string log = dir.File("Game.log");
    // The space in argv[0] is what makes it quoted. The expected command line wraps only that
    // argument in double quotes and joins the others with single spaces.
    char arg0[] = "/opt/ski race/Game.exe";
    char arg1[] = "-edition";
    char arg2[] = "1";
    char* argv[] = {arg0, arg1, arg2, nullptr};
    EXPECT_EQ(Main(3, argv, RecordingMain, log.c_str(), L"KroRunOnceMutex", false), 42);
    EXPECT_EQ(gSeenCommandLine, "\"/opt/ski race/Game.exe\" -edition 1");
    EXPECT_TRUE(gSawWatchdog);
    EXPECT_EQ(gCommandsDuringMain, 4);
    EXPECT_EQ(ConsoleCommand::Find("GetStat"), nullptr);
    std::wstring records = DecodeUtf16Le(ReadFileBytes(log));
    // Exactly one record is expected: a byte order mark, fourteen digits, two bars, the logged
    // text with showCommand printed as 1, and CRLF. Nothing else may be logged around the
    // application main.
    EXPECT_TRUE(std::regex_match(records, std::wregex(L"\uFEFF\\d{14}\\|\\|inside main 1\r\n")))
        << testing::PrintToString(records);
}

TEST(MainTest, ASecondInstanceOfARunOnceNameDoesNotRun)
{
    TempDir dir;
    std::string log = dir.File("once.log");
    // Holding the lock in this process first makes Main see an instance already running under the
    // same name.
    RunOnceLock held;
    ASSERT_TRUE(held.TryLock(RunOnceLock::PathForName("SkiRaceMainTestLock")));
    char arg0[] = "game";
    char* argv[] = {arg0, nullptr};
    // Cleared so that a value left by an earlier test cannot pass the check that the application
    // main never ran.
    gSeenCommandLine = "";
    // While the lock is held, Main returns 1 without calling the application main. Once the lock
    // is released, the same call runs it and returns 42.
    EXPECT_EQ(Main(1, argv, RecordingMain, log.c_str(), L"SkiRaceMainTestLock", true), 1);
    EXPECT_EQ(gSeenCommandLine, "");
    held.Unlock();
    EXPECT_EQ(Main(1, argv, RecordingMain, log.c_str(), L"SkiRaceMainTestLock", true), 42);
}

TEST(RunOnceLockTest, ThePathIsInAPlaceOfTheUsersOwn)
{
    TempDir dir;
    // With XDG_RUNTIME_DIR set, the lock file goes straight into it, with spaces in the name
    // turned into underscores. Without it, PathForName uses a folder skirace-<euid> under TMPDIR.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // Kept so the variable can be put back for the tests that follow.
    const std::string saved = runtime ? runtime : "";
    setenv("XDG_RUNTIME_DIR", dir.Path().c_str(), 1);
    EXPECT_EQ(RunOnceLock::PathForName("Some Lock"), dir.File("Some_Lock.lock"));
    unsetenv("XDG_RUNTIME_DIR");
    setenv("TMPDIR", dir.Path().c_str(), 1);
    // The effective user id makes the folder per user; for example, user 1000 gets skirace-1000.
    const std::string own = dir.File("skirace-" + std::to_string(geteuid()));
    EXPECT_EQ(RunOnceLock::PathForName("x"), own + "/x.lock");
    unsetenv("TMPDIR");
    if (runtime)
        setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    // lstat rather than stat, so a symbolic link at that path cannot pass as the folder. The
    // folder must be a directory of mode 0700, open to its owner only.
    struct stat info {};
    ASSERT_EQ(lstat(own.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    RunOnceLock lock;
    // The created folder must also be usable: a lock can be taken inside it.
    EXPECT_TRUE(lock.TryLock(String(own + "/x.lock")));
}

TEST(RunOnceLockTest, ALockFileOrFolderOfSomeoneElseIsRefused)
{
    TempDir dir;
    const std::filesystem::path target = dir.Path() / "target";
    // Each case plants one hazard in its own folder and names the errno that TryLock must leave
    // behind.
    struct Case {
        const char* what;
        std::function<std::string(const std::filesystem::path& folder)> plant; // gives the lock path
        int error;
    };
    // Any uid other than the test's own will do; 4242 only has to make it differ from geteuid.
    const uid_t other = geteuid() + 4242;
    const Case cases[] = {
        {"a link at the lock path",
         [&](const std::filesystem::path& folder) {
             // The link points at a path that does not exist, so following it would create the
             // target. TryLock must refuse with ELOOP instead.
             std::filesystem::create_symlink(target, folder / "a.lock");
             return (folder / "a.lock").string();
         },
         ELOOP},
        {"a folder writable by others",
         [](const std::filesystem::path& folder) {
             chmod(folder.c_str(), 0777);
             return (folder / "a.lock").string();
         },
         EPERM},
        {"a folder of another user",
         [other](const std::filesystem::path& folder) {
             EXPECT_EQ(chown(folder.c_str(), other, getegid()), 0);
             return (folder / "a.lock").string();
         },
         EPERM},
        {"a lock file of another user",
         [other](const std::filesystem::path& folder) {
             WriteFileBytes((folder / "a.lock").string(), "");
             EXPECT_EQ(chown((folder / "a.lock").c_str(), other, getegid()), 0);
             return (folder / "a.lock").string();
         },
         EPERM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The case text doubles as the folder name, so each case starts in a fresh folder.
        const std::filesystem::path folder = dir.Path() / c.what;
        std::filesystem::create_directory(folder);
        // Reset to 0700 before planting, so the planted change is the only thing wrong with the
        // folder.
        chmod(folder.c_str(), 0700);
        if (geteuid() != 0 && std::string(c.what).find("another user") != std::string::npos)
            continue; // only a privileged run can give a file away
        const std::string path = c.plant(folder);
        RunOnceLock lock;
        EXPECT_FALSE(lock.TryLock(String(path)));
        EXPECT_EQ(lock.GetError(), c.error);
        // No case may create the link target, which shows TryLock never opened a file through the
        // link.
        EXPECT_FALSE(std::filesystem::exists(target));
    }
}

TEST(MainTest, AnArgumentTheCommandLineCannotCarryIsRefused)
{
    TempDir dir;
    std::string log = dir.File("refused.log");
    char arg0[] = "game";
    char arg1[] = "-language";
    // The double quote in this argument would end a quoted form on the joined command line and let
    // the rest read as separate arguments, so Main refuses it.
    char arg2[] = "en\" -delete \"/some/file";
    char* argv[] = {arg0, arg1, arg2, nullptr};
    gSeenCommandLine = "";
    // The refusal goes to stderr, prefixed with argv[0], and into the log file. The argument
    // number counts argv[0] as 0.
    testing::internal::CaptureStderr();
    EXPECT_EQ(Main(3, argv, RecordingMain, log.c_str(), L"", false), kArgumentsRefused);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "game: argument 2 cannot be passed on exactly (a double quote in it): en\" -delete \"/some/file\n");
    // The application main must not have been called.
    EXPECT_EQ(gSeenCommandLine, "");
    EXPECT_NE(DecodeUtf16Le(ReadFileBytes(log)).find(L"argument 2 cannot be passed on exactly"), std::wstring::npos);
}

TEST(MainDeathTest, AFaultInTheApplicationMainLeavesOneReportAndDiesByTheSignal)
{
    // "fast" forks without re-running the test, so the child writes into this test's folder.
    GTEST_FLAG_SET(death_test_style, "fast");
    TempDir dir;
    std::string log = dir.File("crash.log");
    char arg0[] = "game";
    char* argv[] = {arg0, nullptr};
    // The child must die by SIGSEGV rather than exit, so after the fault is reported the signal
    // still ends the process with its usual status.
    EXPECT_EXIT(Main(1, argv, CrashingMain, log.c_str(), L"", false), testing::KilledBySignal(SIGSEGV), "");

    std::wstring records = DecodeUtf16Le(ReadFileBytes(log));
    // The log must start with a byte order mark.
    ASSERT_EQ(records.rfind(L"\uFEFF", 0), 0u);
    std::wregex record(L"\\d{14}\\|\\|");
    auto begin = std::wsregex_iterator(records.begin(), records.end(), record);
    // Exactly two record heads are expected: the line logged before the fault and the crash
    // report.
    EXPECT_EQ(std::distance(begin, std::wsregex_iterator()), 2) << testing::PrintToString(records);
    size_t report = records.find(L"||UNCAUGHT EXCEPTION, exception code=0000000B, address=");
    ASSERT_NE(report, std::wstring::npos) << testing::PrintToString(records);
    std::wstring tail = records.substr(report);
    // The report spans several lines joined by bare newlines inside one record.
    EXPECT_NE(tail.find(L"*** CallStack:\n"), std::wstring::npos);
    // Addresses in the stack lines appear as the literal text $ADDRESS, not as numbers.
    EXPECT_NE(tail.find(L"  Fault Occured At $ADDRESS:"), std::wstring::npos);
    EXPECT_NE(tail.find(L"***  0 called from $ADDRESS:"), std::wstring::npos);
    EXPECT_EQ(tail.find(L"\r\n"), tail.size() - 2); // one record, ending the file
}

} // namespace
