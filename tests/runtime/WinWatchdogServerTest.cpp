/*
 * Integration tests that run WinWatchdogServer against real child processes. The helper child runs
 * a script from a temp file and records what it reads on its input to a file. Each test starts
 * children with Execute, Schedule or Serve and then calls Poll in a loop until nothing runs or a
 * condition holds. The exit callback RecordExit collects reports in gExits, which SetUp clears.
 * Many cases also check that no child is left unreaped and no descriptor leaks.
 */
#include "runtime/WinWatchdogServer.h"

#include "tests/support/CaptureLogger.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <sys/wait.h>
#include <thread>

namespace {

// Path of the helper child program, given by the WATCHDOG_TEST_CHILD macro.
const std::string kChild = WATCHDOG_TEST_CHILD;

// Mirrors RecordExit's arguments. The defaulted == lets whole vectors of reports be compared, and
// PrintTo makes gtest print them readably.
struct ExitReport {
    std::string program;
    std::string arguments;
    int code;
    std::string logFile;
    bool operator==(const ExitReport&) const = default;
    friend void PrintTo(const ExitReport& report, std::ostream* out)
    {
        *out << "{" << report.program << ", '" << report.arguments << "', " << report.code << ", " << report.logFile << "}";
    }
};
// RecordExit is a free function with no context, so reports collect in this global. SetUp and the
// per-case loops clear it.
std::vector<ExitReport> gExits;

void RecordExit(const String& program, const String& arguments, int code, const String& logFile)
{
    gExits.push_back({program.Std(), arguments.Std(), code, logFile.Std()});
}

// The directory iterator's own descriptor is counted too, but it is open in every count, so equal
// counts still show that nothing leaked.
int CountOpenDescriptors()
{
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

// True when this process has no child left, not even one that ended and was not reaped.
bool NoChildLeft()
{
    errno = 0;
    // errno is cleared first. WNOHANG returns 0 while a child still runs and a pid for an ended
    // but unreaped child, which it also reaps, so only -1 with ECHILD means none is left.
    return waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD;
}

std::vector<std::string> ReadZeroSeparated(const std::string& path)
{
    std::vector<std::string> items;
    std::string bytes = ReadFileBytes(path);
    // A final NUL adds no empty item, because the loop stops at the end: "a\0b\0" gives {"a",
    // "b"}. A missing final NUL still yields the last item.
    for (size_t start = 0; start < bytes.size();) {
        size_t end = bytes.find('\0', start);
        if (end == std::string::npos)
            end = bytes.size();
        items.push_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    return items;
}

class WatchdogServerTest : public testing::Test {
protected:
    void SetUp() override { gExits.clear(); }

    // The arguments that make the test child run script (and record what it reads).
    std::string ChildArguments(const std::string& script)
    {
        // Each script gets its own numbered file, so a test can prepare several without
        // overwriting one. All of them share a single record file.
        std::string path = mDir.File("script" + std::to_string(++mScripts));
        WriteFileBytes(path, script);
        return "--script " + path + " --record " + RecordPath();
    }
    std::string RecordPath() const { return mDir.File("record"); }

    // Polls until nothing runs; false when that takes longer than any sane run.
    bool PollUntilIdle()
    {
        // done is never true, so only a Poll reporting that nothing runs ends the loop.
        return PollUntil([] { return false; }, true);
    }
    template <class Done>
    bool PollUntil(Done done, bool untilIdle = false)
    {
        // done is checked right after Poll, so it sees the state that poll just produced. The
        // deadline turns a hang into a failed assertion after 60 seconds.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (;;) {
            bool running = mServer.Poll();
            if (done() || (untilIdle && !running))
                return true;
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    String Parameter(const char* name)
    {
        String value;
        mServer.GetParameter(name, value);
        return value;
    }

    TempDir mDir;
    CaptureLogger mLog;
    WinWatchdogServer mServer;
    int mScripts = 0;
};

TEST_F(WatchdogServerTest, ReportsHowAChildEnded)
{
    struct Case {
        const char* script;
        int code; // 0: no report
    };
    // An exit code passes through unchanged, an empty script exits with 0, and death by signal N
    // is reported as 128 + N. Exit 0 produces no report at all.
    const Case cases[] = {
        {"exit 0\n", 0}, {"", 0}, {"exit 3\n", 3}, {"exit 255\n", 255},
        {"signal 9\n", 128 + 9}, {"signal 15\n", 128 + 15}, {"signal 6\n", 128 + 6},
        // A child gets the default signal dispositions, although the server ignores SIGPIPE.
        {"raise 13\n", 128 + 13},
    };
    // Serve comes first so that RecordExit receives the exit reports.
    mServer.Serve("server", "", RecordExit);
    int descriptors = CountOpenDescriptors();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        gExits.clear();
        std::string arguments = ChildArguments(c.script);
        ASSERT_TRUE(mServer.Execute("kid", kChild.c_str(), arguments.c_str(), "kid.log"));
        ASSERT_TRUE(PollUntilIdle());
        std::vector<ExitReport> expected;
        if (c.code != 0)
            expected.push_back({kChild, " " + arguments, c.code, "kid.log"});
        EXPECT_EQ(gExits, expected);
        EXPECT_TRUE(NoChildLeft());
        EXPECT_EQ(CountOpenDescriptors(), descriptors);
    }
}

TEST_F(WatchdogServerTest, AProgramThatCannotStartFailsAndReportsTheStartFailure)
{
    std::string notExecutable = mDir.File("plain.txt");
    WriteFileBytes(notExecutable, "exit 0\n");
    mServer.Serve("server", "", RecordExit);
    int descriptors = CountOpenDescriptors();
    // A missing path, a name not found, a file that is not executable and an empty name are tried
    // in turn. The start-failure report carries the arguments without the leading space, and
    // nothing is left running.
    for (const std::string& program : {mDir.File("missing"), std::string("skirace-no-such-program"), notExecutable,
                                       std::string("")}) {
        SCOPED_TRACE(program);
        gExits.clear();
        EXPECT_FALSE(mServer.Execute("kid", program.c_str(), "-x", "kid.log"));
        EXPECT_EQ(gExits, (std::vector<ExitReport>{{program, "-x", kWatchdogStartFailed, "kid.log"}}));
        EXPECT_EQ(CountOpenDescriptors(), descriptors);
        EXPECT_TRUE(NoChildLeft());
        EXPECT_FALSE(mServer.Poll());
    }
    EXPECT_EQ(mLog.CountText(L"WinWatchdogServer: could not create process"), 4);
}

TEST_F(WatchdogServerTest, TheChildsCommandLineHoldsTheServersOwn)
{
    std::string argvFile = mDir.File("argv");
    // Before Serve, the child's argv is exactly the given arguments, split at blanks.
    ASSERT_TRUE(mServer.Execute("kid", kChild.c_str(), ("--argv " + argvFile + " -x").c_str(), "kid.log"));
    ASSERT_TRUE(PollUntilIdle());
    EXPECT_EQ(ReadZeroSeparated(argvFile), (std::vector<std::string>{"--argv", argvFile, "-x"}));

    // Serve's command line is put in front of every child's arguments. Its quoted "b c" arrives as
    // one argument, and the report joins both lines with a space.
    mServer.Serve("server", "-a \"b c\"", RecordExit);
    std::string arguments = ChildArguments("exit 5\n") + " --argv " + argvFile + " -x";
    ASSERT_TRUE(mServer.Execute("kid", kChild.c_str(), arguments.c_str(), "kid.log"));
    ASSERT_TRUE(PollUntilIdle());
    std::vector<std::string> argv = ReadZeroSeparated(argvFile);
    ASSERT_GE(argv.size(), 2u);
    EXPECT_EQ(argv[0], "-a");
    EXPECT_EQ(argv[1], "b c");
    EXPECT_EQ(argv.back(), "-x");
    EXPECT_EQ(gExits, (std::vector<ExitReport>{{kChild, "-a \"b c\" " + arguments, 5, "kid.log"}}));
}

TEST_F(WatchdogServerTest, AProgramPathWithABlankStaysOneProgram)
{
    std::filesystem::create_directory(mDir.Path() / "ski race");
    std::string program = (mDir.Path() / "ski race" / "child").string();
    // The blank in the directory name must not split the program path, whether it is written bare
    // or in double quotes.
    std::filesystem::create_symlink(kChild, program);
    std::string argvFile = mDir.File("argv");
    mServer.Serve("server", "", RecordExit);
    for (const std::string& written : {program, "\"" + program + "\""}) {
        SCOPED_TRACE(written);
        std::filesystem::remove(argvFile);
        ASSERT_TRUE(mServer.Execute("kid", written.c_str(), ("--argv " + argvFile).c_str(), "kid.log"));
        ASSERT_TRUE(PollUntilIdle());
        EXPECT_EQ(ReadZeroSeparated(argvFile), (std::vector<std::string>{"--argv", argvFile}));
    }
    EXPECT_TRUE(gExits.empty());
}

TEST_F(WatchdogServerTest, AChildStartsAFurtherChildWhoseArgumentsArriveVerbatim)
{
    std::string argvFile = mDir.File("argv");
    std::string outFile = mDir.File("out");
    // The request escapes ';' and '&' (the script's own escape doubles the backslash).
    std::string request = "<Execute;grandchild;" + kChild + ";--argv " + argvFile +
                          " \"two words\" \\\\59semi|pipe $HOME `id` 'q' >" + outFile +
                          " * \\\\38\\\\38 $(touch " + outFile + ");grandchild.log\\n";
    mServer.Serve("server", "", RecordExit);
    // The child sends the request, records the reply it reads, and exits with 0, so no report is
    // expected.
    ASSERT_TRUE(mServer.Execute("kid", kChild.c_str(), ChildArguments("out " + request + "\nread\nexit 0\n").c_str(), "kid.log"));
    ASSERT_TRUE(PollUntilIdle());
    EXPECT_EQ(ReadFileBytes(RecordPath()), "<OK\n");
    // Arguments are split only at blanks, and double quotes group them. \59 and \38 come out as
    // ';' and '&', and shell characters arrive literally.
    EXPECT_EQ(ReadZeroSeparated(argvFile),
              (std::vector<std::string>{"--argv", argvFile, "two words", ";semi|pipe", "$HOME", "`id`", "'q'",
                                        ">" + outFile, "*", "&&", "$(touch", outFile + ")"}));
    // No shell ran, so neither the redirection nor $(touch ...) created the file.
    EXPECT_FALSE(std::filesystem::exists(outFile));
    EXPECT_TRUE(gExits.empty());
}

TEST_F(WatchdogServerTest, AChildThatCannotStartGetsTheFailureReply)
{
    mServer.Serve("server", "", RecordExit);
    std::string missing = mDir.File("missing");
    ASSERT_TRUE(mServer.Execute("kid", kChild.c_str(),
                                ChildArguments("out <Execute;g;" + missing + ";-y;g.log\\n\nread\n").c_str(), "kid.log"));
    ASSERT_TRUE(PollUntilIdle());
    EXPECT_EQ(ReadFileBytes(RecordPath()), "<ERROR;\n");
    EXPECT_EQ(gExits, (std::vector<ExitReport>{{missing, "-y", kWatchdogStartFailed, "g.log"}}));
    EXPECT_EQ(mLog.CountText(L"command 'Execute;g;" + std::wstring(missing.begin(), missing.end()) + L";-y;g.log' failed, ''"), 1);
}

TEST_F(WatchdogServerTest, StandardOutputAndErrorShareOnePipe)
{
    // One parameter is sent on stderr and one on stdout. Both get set, which shows that the server
    // reads both streams.
    ASSERT_TRUE(mServer.Execute("kid", kChild.c_str(),
                                ChildArguments("err <SetParameter;from;stderr\\n\nout <SetParameter;to;stdout\\n\n").c_str(),
                                "kid.log"));
    ASSERT_TRUE(PollUntilIdle());
    EXPECT_EQ(Parameter("from"), "stderr");
    EXPECT_EQ(Parameter("to"), "stdout");
}

TEST_F(WatchdogServerTest, RequestsAreAnsweredInSendingOrderAndQueriedOnce)
{
    // An unknown process name gives -1 and a log line.
    EXPECT_EQ(mServer.SendRequest("nobody", "Ping", TArray<String>()), -1);
    EXPECT_EQ(mLog.CountText(L"process nobody not found"), 1);

    ASSERT_TRUE(mServer.Execute("kid", kChild.c_str(),
                                ChildArguments("read\nread\nread\nout >OK;first;a\\\\59b\\n\nout >fail;why\\n\n"
                                               "read\nexit 0\n")
                                    .c_str(),
                                "kid.log"));
    TArray<String> pingArguments;
    pingArguments.Append("x;y");
    int ping = mServer.SendRequest("kid", "Ping", pingArguments);
    int pong = mServer.SendRequest("kid", "Pong", TArray<String>());
    int open = mServer.SendRequest("kid", "Wait", TArray<String>());
    // Request ids count up from 0 across the server; the one sent to a later child at the end gets
    // 4.
    EXPECT_EQ(ping, 0);
    EXPECT_EQ(pong, 1);
    EXPECT_EQ(open, 2);

    bool notOk = true;
    TArray<String> results;
    // QueryRequest returns true once the answer has arrived, with its fields unescaped ("a\59b"
    // becomes "a;b").
    ASSERT_TRUE(PollUntil([&] { return mServer.QueryRequest(ping, notOk, results); }));
    EXPECT_FALSE(notOk);
    ASSERT_EQ(results.GetQuantity(), 2);
    EXPECT_EQ(results[0], "first");
    EXPECT_EQ(results[1], "a;b");
    ASSERT_TRUE(PollUntil([&] { return mServer.QueryRequest(pong, notOk, results); }));
    // A first field other than OK ("fail") marks the answer as failed, and the remaining fields
    // become the results.
    EXPECT_TRUE(notOk);
    ASSERT_EQ(results.GetQuantity(), 1);
    EXPECT_EQ(results[0], "why");

    // An answered request is forgotten after its first query, so asking again fails and is logged.
    // A still-open request fails quietly.
    EXPECT_FALSE(mServer.QueryRequest(ping, notOk, results));
    EXPECT_EQ(mLog.CountText(L"invalid request ID queried"), 1);
    EXPECT_FALSE(mServer.QueryRequest(open, notOk, results));
    EXPECT_EQ(mLog.CountText(L"invalid request ID queried"), 1);

    // The child reads this one and ends without answering it or the open one.
    int last = mServer.SendRequest("kid", "Bye", TArray<String>());
    ASSERT_TRUE(PollUntilIdle());
    EXPECT_EQ(ReadFileBytes(RecordPath()), ">Ping;x\\59y\n>Pong\n>Wait\n>Bye\n");
    // After the child has ended, each request it never answered queries as finished and failed,
    // with the results emptied.
    for (int id : {open, last}) {
        results.Append("stale");
        notOk = false;
        EXPECT_TRUE(mServer.QueryRequest(id, notOk, results)) << id;
        EXPECT_TRUE(notOk);
        EXPECT_EQ(results.GetQuantity(), 0);
    }
    // A request never queried is still on file when the server goes; it must not leak.
    ASSERT_TRUE(mServer.Execute("kid", kChild.c_str(), ChildArguments("read\nout >OK\\n\n").c_str(), "kid.log"));
    EXPECT_EQ(mServer.SendRequest("kid", "Never", TArray<String>()), 4);
    ASSERT_TRUE(PollUntilIdle());
}

TEST_F(WatchdogServerTest, AChildThatClosedItsInputDoesNotEndTheServer)
{
    std::string release = mDir.File("release");
    ASSERT_TRUE(mServer.Execute("kid", kChild.c_str(),
                                ChildArguments("closein\nout <SetParameter;lang;de\\n\nwait " + release + "\n").c_str(),
                                "kid.log"));
    ASSERT_TRUE(PollUntil([&] { return Parameter("lang") == "de"; }));
    EXPECT_EQ(mLog.CountText(L"could not write response!"), 1);
    EXPECT_EQ(mServer.SendRequest("kid", "Ping", TArray<String>()), -1);
    EXPECT_EQ(mLog.CountText(L"could not send request!"), 1);
    WriteFileBytes(release, "");
    ASSERT_TRUE(PollUntilIdle());
}

TEST_F(WatchdogServerTest, DropsOversizedLinesAndGoesOn)
{
    mServer.Serve("server", "", RecordExit);
    ASSERT_TRUE(mServer.Execute(
        "kid", kChild.c_str(),
        ChildArguments("fill 3145728 x\nout \\n<SetParameter;after;1\\n\nfill 2097152 y\nexit 0\n").c_str(), "kid.log"));
    ASSERT_TRUE(PollUntilIdle());
    EXPECT_EQ(Parameter("after"), "1");
    EXPECT_EQ(mLog.CountText(L"got too long line from client, discarded"), 2);
    // The tail of an oversized line must never be read as a new invalid line.
    for (const std::wstring& line : mLog.Lines())
        EXPECT_EQ(line.find(L"invalid line"), std::wstring::npos) << line.substr(0, 80);
    EXPECT_TRUE(gExits.empty());
}

TEST_F(WatchdogServerTest, TheLastLinesOfAnEndedChildAreNotLost)
{
    mServer.Serve("server", "", RecordExit);
    // The second SetParameter has no line feed, so it must be discarded.
    std::string arguments = ChildArguments("out <SetParameter;last;words\\n<SetParameter;cut;\nexit 4\n");
    ASSERT_TRUE(mServer.Execute("kid", kChild.c_str(), arguments.c_str(), "kid.log"));
    // Wait for the end without reaping, so that the server first sees the child as ended.
    siginfo_t info {};
    // WNOWAIT leaves the child unreaped, so the next Poll finds it already ended. The Poll must
    // still read the complete last line before reporting the exit.
    ASSERT_EQ(waitid(P_ALL, 0, &info, WEXITED | WNOWAIT), 0);
    EXPECT_FALSE(mServer.Poll());
    EXPECT_EQ(Parameter("last"), "words");
    EXPECT_EQ(Parameter("cut"), "");
    EXPECT_EQ(gExits, (std::vector<ExitReport>{{kChild, " " + arguments, 4, "kid.log"}}));
    EXPECT_TRUE(NoChildLeft());
}

TEST_F(WatchdogServerTest, AChildReapedElsewhereEndsWithTheUnknownStatus)
{
    mServer.Serve("server", "", RecordExit);
    std::string arguments = ChildArguments("exit 0\n");
    ASSERT_TRUE(mServer.Execute("kid", kChild.c_str(), arguments.c_str(), "kid.log"));
    int status = 0;
    // The test reaps the child itself, so the server cannot get its status and reports
    // kWatchdogStatusUnknown.
    ASSERT_GT(waitpid(-1, &status, 0), 0);
    EXPECT_FALSE(mServer.Poll());
    EXPECT_EQ(gExits, (std::vector<ExitReport>{{kChild, " " + arguments, kWatchdogStatusUnknown, "kid.log"}}));
    EXPECT_EQ(mLog.CountText(L"WinWatchdogServer: could not read exit status of kid"), 1);
}

TEST_F(WatchdogServerTest, ServeRunsEveryCommandOption)
{
    std::string arguments = ChildArguments("exit 7\n");
    std::string missing = mDir.File("missing");
    // Each -command option is run in order, and other options such as -language are skipped. A
    // quoted option keeps its blanks and semicolons.
    std::string commandLine = "updater -command SetParameter;lang;de -language en -command GetParameter;lang "
                              "-command \"Execute;kid;" + kChild + ";" + arguments + ";kid.log\" -command Foo "
                              "-command Execute;g;" + missing + ";-y;g.log";
    mServer.Serve("server", commandLine.c_str(), RecordExit);
    // The commands run inside Serve, so the parameter is already set before any Poll.
    EXPECT_EQ(Parameter("lang"), "de");
    ASSERT_TRUE(PollUntilIdle());
    std::wstring wideKid(kChild.begin(), kChild.end());
    std::wstring wideArguments(arguments.begin(), arguments.end());
    std::wstring wideMissing(missing.begin(), missing.end());
    EXPECT_EQ(mLog.CountText(L"executing 'SetParameter;lang;de'"), 1);
    EXPECT_EQ(mLog.CountText(L"executing 'GetParameter;lang'"), 1);
    EXPECT_EQ(mLog.CountText(L"response 'de'"), 1);
    EXPECT_EQ(mLog.CountText(L"executing 'Execute;kid;" + wideKid + L";" + wideArguments + L";kid.log'"), 1);
    EXPECT_EQ(mLog.CountText(L"executing 'Foo'"), 1);
    EXPECT_EQ(mLog.CountText(L"response 'unknown command'"), 1);
    EXPECT_EQ(mLog.CountText(L"executing 'Execute;g;" + wideMissing + L";-y;g.log'"), 1);
    // SetParameter, the started Execute and the failed Execute each respond with an empty text.
    EXPECT_EQ(mLog.CountText(L"response ''"), 3);
    // The failed start is reported during Serve, before the started child's exit arrives through
    // Poll. That child's arguments follow the whole server command line.
    EXPECT_EQ(gExits, (std::vector<ExitReport>{{missing, "-y", kWatchdogStartFailed, "g.log"},
                                               {kChild, commandLine + " " + arguments, 7, "kid.log"}}));
}

TEST_F(WatchdogServerTest, ScheduledChildrenStartOnceWhenNothingRuns)
{
    mServer.Serve("server", "", RecordExit);
    std::string release = mDir.File("release");
    std::string waiter = ChildArguments("wait " + release + "\nexit 8\n");
    std::string scheduled = ChildArguments("exit 9\n");
    EXPECT_FALSE(mServer.Poll());
    // The scheduled child does not start while kid runs. It starts after kid ends, and it runs
    // only once, as the final Poll and the count of 2 show.
    mServer.Schedule("later", kChild.c_str(), scheduled.c_str(), "later.log");
    ASSERT_TRUE(mServer.Execute("kid", kChild.c_str(), waiter.c_str(), "kid.log"));
    EXPECT_TRUE(mServer.Poll());
    WriteFileBytes(release, "");
    ASSERT_TRUE(PollUntilIdle());
    EXPECT_EQ(gExits, (std::vector<ExitReport>{{kChild, " " + waiter, 8, "kid.log"},
                                               {kChild, " " + scheduled, 9, "later.log"}}));
    EXPECT_FALSE(mServer.Poll());
    EXPECT_EQ(gExits.size(), 2u);
}

TEST(ProcessWatchdogTest, MainsWatchdogIsALiveServer)
{
    // The caller owns the returned watchdog. SetParameter overwrites an existing value, and an
    // unknown name reads as empty, replacing "stale".
    std::unique_ptr<Watchdog> watchdog(CreateProcessWatchdog());
    EXPECT_TRUE(watchdog->IsServer());
    ASSERT_NE(dynamic_cast<WinWatchdogServer*>(watchdog.get()), nullptr);
    watchdog->SetParameter("a", "1");
    watchdog->SetParameter("a", "2");
    String value("stale");
    watchdog->GetParameter("a", value);
    EXPECT_EQ(value, "2");
    watchdog->GetParameter("never", value);
    EXPECT_EQ(value, "");
}

} // namespace
