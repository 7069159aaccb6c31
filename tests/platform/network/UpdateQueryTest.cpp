/*
 * Drives UpdateQuery::Check against a program copied into a temporary working folder as
 * updater.exe. The tests steer that program by writing verdict.txt and read back the arguments it
 * got from arguments.txt. Each test sets the game's command line, starts a check through the
 * fixture's TaskManager, then polls the query until it leaves STATE_PENDING. The cases cover how
 * exit codes and printed hashes map to states, which game options are passed on and in what order,
 * that the program is looked up only in the working folder, and that Cancel and release end a
 * running child.
 */
#include "platform/network/UpdateQuery.h"

#include "platform/engine/TaskManager.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/ScopedWorkingDirectory.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

class UpdateQueryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::copy_file(UPDATER_CHECK_STAND_IN, folder.File("updater.exe"));
        // The quoted value must reach the updater as one argument without its quotes, and Game.exe
        // and -developer must not reach it at all, as the argument tests check.
        UpdateQuery::SetProgramCommandLine("Game.exe -edition 4 -language fr -endowment \"free plan\" -developer");
    }
    // The command line is static state of UpdateQuery, so it is reset to keep it out of later
    // tests.
    void TearDown() override { UpdateQuery::SetProgramCommandLine(""); }

    void Verdict(const std::string& text)
    {
        // Binary mode keeps the "\r\n" case byte for byte.
        std::ofstream(folder.File("verdict.txt"), std::ios::binary) << text;
    }
    // Polls as the update-check state does, up to 10 s.
    int WaitForVerdict(UpdateQuery& query)
    {
        // If the deadline passes, STATE_PENDING is returned, so the caller's expectation fails
        // instead of the test hanging.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (query.GetState() == UpdateQuery::STATE_PENDING && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return query.GetState();
    }

    // Members are built in declaration order: the folder exists before the working directory moves
    // into it, and on destruction the old directory is restored before the folder is removed.
    TempDir folder;
    ScopedWorkingDirectory inFolder{folder.Path()};
    TaskManager tasks;
};

TEST_F(UpdateQueryTest, VerdictFollowsExitCodeAndOutput)
{
    // 32 hex digits in mixed case; the up-to-date cases expect it back unchanged, case included.
    const std::string hash = "0123456789abcdef0123456789ABCDEF";
    struct Case {
        const char* why;
        std::string verdict;
        int state;
        std::string hash;
    };
    // Only exit code 0 followed by exactly this hash, with at most a trailing line end, is up to
    // date; code 3 is offline even with a hash, and every other code or malformed output fails
    // with an empty hash.
    const std::vector<Case> cases = {
        {"up to date", "0\n" + hash, UpdateQuery::STATE_UP_TO_DATE, hash},
        {"up to date with a line end", "0\n" + hash + "\r\n", UpdateQuery::STATE_UP_TO_DATE, hash},
        {"no output", "0\n", UpdateQuery::STATE_FAILED, ""},
        {"short hash", "0\n" + hash.substr(1), UpdateQuery::STATE_FAILED, ""},
        {"not hex", "0\n" + hash.substr(1) + "g", UpdateQuery::STATE_FAILED, ""},
        {"more after the hash", "0\n" + hash + "\nset versionhash x", UpdateQuery::STATE_FAILED, ""},
        {"packages needed", "1\n", UpdateQuery::STATE_FAILED, ""},
        {"error", "2\n", UpdateQuery::STATE_FAILED, ""},
        {"offline", "3\n", UpdateQuery::STATE_OFFLINE, ""},
        {"start failed", "4\n", UpdateQuery::STATE_FAILED, ""},
        {"new updater", "5\n", UpdateQuery::STATE_FAILED, ""},
        {"hash with code 3", "3\n" + hash, UpdateQuery::STATE_OFFLINE, ""},
    };
    for (const Case& c : cases) {
        Verdict(c.verdict);
        // The trailing space in the command must not produce an empty argument.
        auto query = UpdateQuery::Check("updater.exe -check ", tasks);
        EXPECT_EQ(WaitForVerdict(*query), c.state) << c.why;
        EXPECT_EQ(query->GetVersionHash().Std(), c.hash) << c.why;
    }
}

TEST_F(UpdateQueryTest, UpdaterGetsTheGamesOptionsAsSeparateArguments)
{
    Verdict("3\n");
    auto query = UpdateQuery::Check("updater.exe -check ", tasks);
    ASSERT_EQ(WaitForVerdict(*query), UpdateQuery::STATE_OFFLINE);
    // The order is language, edition, endowment, not the order on the game's command line, and
    // -developer is dropped.
    EXPECT_EQ(ReadFileBytes(folder.File("arguments.txt")),
              "updater.exe\n-check\n-language\nfr\n-edition\n4\n-endowment\nfree plan\n");
}

TEST_F(UpdateQueryTest, OptionsNamedByTheCallerAreNotAddedAgain)
{
    Verdict("3\n");
    // The caller's -edition keeps its value 9 and its place, and only the two other options follow
    // it.
    auto query = UpdateQuery::Check("updater.exe -check -edition 9", tasks);
    ASSERT_EQ(WaitForVerdict(*query), UpdateQuery::STATE_OFFLINE);
    EXPECT_EQ(ReadFileBytes(folder.File("arguments.txt")),
              "updater.exe\n-check\n-edition\n9\n-language\nfr\n-endowment\nfree plan\n");
}

TEST_F(UpdateQueryTest, ProgramIsNotSearchedInPath)
{
    std::filesystem::remove(folder.File("updater.exe"));
    // This fails because sh is not in the working folder, whatever PATH holds.
    auto query = UpdateQuery::Check("sh -c true", tasks);
    EXPECT_EQ(WaitForVerdict(*query), UpdateQuery::STATE_FAILED);
    auto missing = UpdateQuery::Check("updater.exe -check ", tasks);
    EXPECT_EQ(WaitForVerdict(*missing), UpdateQuery::STATE_FAILED);
    auto empty = UpdateQuery::Check("  ", tasks);
    // A blank command fails at once, so the state is read without polling.
    EXPECT_EQ(empty->GetState(), UpdateQuery::STATE_FAILED);
}

TEST_F(UpdateQueryTest, CancelEndsARunningCheck)
{
    Verdict("hang\n");
    auto query = UpdateQuery::Check("updater.exe -check ", tasks);
    // With the verdict "hang" the child keeps running, so after 50 ms the query must still be
    // pending.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(query->GetState(), UpdateQuery::STATE_PENDING);
    // Cancel sets STATE_FAILED before it returns, since the next line reads the state without
    // polling.
    query->Cancel();
    EXPECT_EQ(query->GetState(), UpdateQuery::STATE_FAILED);
    EXPECT_EQ(query->GetVersionHash().Std(), "");
    // Releasing a running query ends its child too, without waiting for it: the stand-in never
    // ends by itself, so a release that waited would never return.
    auto released = UpdateQuery::Check("updater.exe -check ", tasks);
    released.reset();
    std::this_thread::sleep_for(std::chrono::milliseconds(100)); // the threads reap their children
}

} // namespace

#ifdef REAL_UPDATER
namespace {

TEST(UpdateQueryRealUpdaterTest, UnreachableUpdateServerIsOffline)
{
    TempDir folder;
    std::filesystem::copy_file(REAL_UPDATER, folder.File("updater.exe"));
    ScopedWorkingDirectory inFolder(folder.Path());
    std::string server = "127.0.0.1:" + std::to_string(LoopbackHttpServer::RefusedPort());
    // The overwrite flag 1 replaces any value already set; the variable is unset at the end so
    // later tests do not see it.
    setenv("SKIRACE_UPDATE_SERVER", server.c_str(), 1);
    UpdateQuery::SetProgramCommandLine("Game.exe -edition 1 -language en -endowment base");
    TaskManager tasks;
    auto query = UpdateQuery::Check("updater.exe -check ", tasks);
    // A longer deadline than the fixture's 10 s, polled every 20 ms, leaves the real updater time
    // to give up on the refused connection.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (query->GetState() == UpdateQuery::STATE_PENDING && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(query->GetState(), UpdateQuery::STATE_OFFLINE);
    EXPECT_EQ(query->GetVersionHash().Std(), "");
    unsetenv("SKIRACE_UPDATE_SERVER");
    UpdateQuery::SetProgramCommandLine("");
}

} // namespace
#endif
