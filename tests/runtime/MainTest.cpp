#include "runtime/ConsoleCommand.h"
#include "runtime/Log.h"
#include "runtime/Main.h"
#include "runtime/RunOnceLock.h"
#include "runtime/Watchdog.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <regex>

namespace {

String gSeenCommandLine;
bool gSawWatchdog = false;
int gCommandsDuringMain = 0;

int RecordingMain(void*, int showCommand, const String& commandLine, Watchdog* watchdog)
{
    gSeenCommandLine = commandLine;
    gSawWatchdog = watchdog != nullptr;
    gCommandsDuringMain = ConsoleCommand::Find("GetStat") && ConsoleCommand::Find("ListStat") &&
                                  ConsoleCommand::Find("ResetStat") && ConsoleCommand::Find("FreezeStat")
                              ? 4
                              : 0;
    LogInfo("inside main %d", showCommand);
    return 42;
}

int* volatile gNull = nullptr;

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
    EXPECT_TRUE(std::regex_match(records, std::wregex(L"\uFEFF\\d{14}\\|\\|inside main 1\r\n")))
        << testing::PrintToString(records);
}

TEST(MainTest, ASecondInstanceOfARunOnceNameDoesNotRun)
{
    TempDir dir;
    std::string log = dir.File("once.log");
    RunOnceLock held;
    ASSERT_TRUE(held.TryLock(RunOnceLock::PathForName("SkiRaceMainTestLock")));
    char arg0[] = "game";
    char* argv[] = {arg0, nullptr};
    gSeenCommandLine = "";
    EXPECT_EQ(Main(1, argv, RecordingMain, log.c_str(), L"SkiRaceMainTestLock", true), 1);
    EXPECT_EQ(gSeenCommandLine, "");
    held.Unlock();
    EXPECT_EQ(Main(1, argv, RecordingMain, log.c_str(), L"SkiRaceMainTestLock", true), 42);
}

TEST(MainTest, AnArgumentTheCommandLineCannotCarryIsRefused)
{
    TempDir dir;
    std::string log = dir.File("refused.log");
    char arg0[] = "game";
    char arg1[] = "-language";
    char arg2[] = "en\" -delete \"/some/file";
    char* argv[] = {arg0, arg1, arg2, nullptr};
    gSeenCommandLine = "";
    testing::internal::CaptureStderr();
    EXPECT_EQ(Main(3, argv, RecordingMain, log.c_str(), L"", false), kArgumentsRefused);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "game: argument 2 cannot be passed on exactly (a double quote in it): en\" -delete \"/some/file\n");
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
    EXPECT_EXIT(Main(1, argv, CrashingMain, log.c_str(), L"", false), testing::KilledBySignal(SIGSEGV), "");

    std::wstring records = DecodeUtf16Le(ReadFileBytes(log));
    ASSERT_EQ(records.rfind(L"\uFEFF", 0), 0u);
    std::wregex record(L"\\d{14}\\|\\|");
    auto begin = std::wsregex_iterator(records.begin(), records.end(), record);
    EXPECT_EQ(std::distance(begin, std::wsregex_iterator()), 2) << testing::PrintToString(records);
    size_t report = records.find(L"||UNCAUGHT EXCEPTION, exception code=0000000B, address=");
    ASSERT_NE(report, std::wstring::npos) << testing::PrintToString(records);
    std::wstring tail = records.substr(report);
    EXPECT_NE(tail.find(L"*** CallStack:\n"), std::wstring::npos);
    EXPECT_NE(tail.find(L"  Fault Occured At $ADDRESS:"), std::wstring::npos);
    EXPECT_NE(tail.find(L"***  0 called from $ADDRESS:"), std::wstring::npos);
    EXPECT_EQ(tail.find(L"\r\n"), tail.size() - 2); // one record, ending the file
}

} // namespace
