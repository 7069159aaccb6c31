// The update check of the menu with a stand-in for "updater.exe" in the installation.
#include "game/menu/StateMenuEditData.h"
#include "game/menu/StateMenuLogin.h"
#include "game/menu/StateMenuStartQualifying.h"
#include "game/menu/StateMenuStartTournament.h"
#include "platform/gui/GuiText.h"
#include "platform/network/UpdateQuery.h"
#include "tests/game/menu/OnlineMenuFixture.h"

#include <dirent.h>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

// The hash the updater program reports for an up-to-date client, and the value the game should
// then keep.
constexpr const char* kVersionHash = "0123456789abcdef0123456789abcdef";

// The processes this one started that still run (not ended, not waiting to be reaped) under the
// program name.
int RunningChildren(const std::string& name)
{
    // Walks /proc and reads each entry's stat line. Entries without one, such as non-process
    // files, are skipped. Returns -1 when /proc cannot be opened.
    int count = 0;
    DIR* processes = ::opendir("/proc");
    if (!processes)
        return -1;
    while (dirent* entry = ::readdir(processes)) {
        std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
        std::string line;
        if (!std::getline(stat, line))
            continue;
        // pid (comm) state ppid ...
        const size_t open = line.find('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos)
            continue;
        // Skipping ") " leaves the state letter and then the parent's process id.
        std::istringstream rest(line.substr(close + 2));
        char state = 0;
        int parent = 0;
        rest >> state >> parent;
        // Counts a match only if its parent is this process and it is not a zombie ('Z'), meaning
        // it has not ended.
        count += line.substr(open + 1, close - open - 1) == name && parent == ::getpid() && state != 'Z';
    }
    ::closedir(processes);
    return count;
}

class UpdateCheckTest : public OnlineMenuTest {
protected:
    void SetUp() override
    {
        OnlineMenuTest::SetUp();
        // Copies the program named by UPDATER_CHECK_STAND_IN into the installation under the name
        // the game starts.
        std::filesystem::copy_file(UPDATER_CHECK_STAND_IN, installation.Folder() / "updater.exe");
    }
    // What the stand-in does when it is run next (see UpdaterCheckStandIn.cpp).
    void Verdict(const std::string& text)
    {
        // Binary mode keeps the "\n" line ends exactly as given.
        std::ofstream(installation.Folder() / "verdict.txt", std::ios::binary) << text;
    }
    // The program writes its arguments here, one per line, when it runs.
    std::string Arguments() const { return ReadFileBytes((installation.Folder() / "arguments.txt").string()); }
    StateMenuUpdater* Updater() const { return menu->GetUpdaterState(); }
};

TEST_F(UpdateCheckTest, APendingCheckKeepsItsBoxAndSleepsAtEachPoll)
{
    // "hang" keeps the check pending for as long as the test needs.
    Verdict("hang\n");
    Start();
    Play("qualify");
    ASSERT_STREQ(StateName(), "Du3.StateMenuUpdater");
    // Waits until the program has started with -check before counting the sleeps.
    ASSERT_TRUE(WaitFor([&] { return Arguments().find("-check") != std::string::npos; }));
    const int before = sleeps;
    for (int i = 0; i < 5; ++i)
        run->Frame();
    // Each polling frame sleeps once while the check is pending.
    EXPECT_EQ(sleeps - before, 5);
    EXPECT_EQ(sleptMilliseconds, StateMenuUpdater::kPollSleepMilliseconds);
    EXPECT_STREQ(StateName(), "Du3.StateMenuUpdater");
    EXPECT_EQ(TopDialog(), "networkbox");
    EXPECT_EQ(Shown("networkbox_message"), Text("message_updater"));
    EXPECT_EQ(Updater()->GetLastCheck(), UpdateQuery::STATE_PENDING);
    // The check runs the updater's check mode with the game's own options.
    EXPECT_EQ(Arguments(), "updater.exe\n-check\n-language\nen\n-edition\n1\n-endowment\ndemo\n");
}

TEST_F(UpdateCheckTest, CancelEndsTheCheckAndGoesBack)
{
    Verdict("hang\n");
    Start();
    Play("challenge");
    // Cancel is only pressed once the check process is running, so the test can see it ended by
    // cancelling.
    ASSERT_TRUE(WaitFor([&] { return RunningChildren("updater.exe") == 1; }));
    Click("cancel");
    EXPECT_STREQ(StateName(), "Du3.StateMenuPlay");
    EXPECT_EQ(Updater()->GetQuery(), nullptr);
    EXPECT_TRUE(WaitFor([&] { return RunningChildren("updater.exe") == 0; }));
    // Back in the check, a new one starts.
    std::filesystem::remove(installation.Folder() / "arguments.txt");
    Click("challenge");
    EXPECT_STREQ(StateName(), "Du3.StateMenuUpdater");
    EXPECT_TRUE(WaitFor([&] { return RunningChildren("updater.exe") == 1; }));
    Click("cancel");
    EXPECT_TRUE(WaitFor([&] { return RunningChildren("updater.exe") == 0; }));
}

TEST_F(UpdateCheckTest, AnUpToDateCheckStoresTheHashAndMovesOn)
{
    struct Case {
        const char* path; // the buttons from the main menu
        bool registered;
        const char* next;
    };
    const Case cases[] = {
        {"play qualify", true, "Du3.StateMenuStartQualifying"},
        {"play challenge", true, "Du3.StateMenuStartTournament"},
        {"play qualify", false, "Du3.StateMenuLogin"},
        {"options player edit", true, "Du3.StateMenuEditData"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Verdict: exit code 0, then the hash on the next line.
        Verdict(std::string("0\n") + kVersionHash + "\n");
        LogCapture log;
        Start("", c.registered);
        std::istringstream path(c.path);
        // The path is split on spaces into button names and clicked in turn.
        for (std::string button; path >> button;)
            Click(button.c_str());
        // Waits for the check to finish and the updater state to be left.
        ASSERT_TRUE(WaitFor([&] { return menu->GetState() != Updater(); }));
        EXPECT_STREQ(StateName(), c.next);
        EXPECT_EQ(run->GetGame().GetVersionHash(), kVersionHash);
        EXPECT_EQ(Updater()->GetLastCheck(), UpdateQuery::STATE_UP_TO_DATE);
        EXPECT_TRUE(log.Contains(std::wstring(L"setting version hash ") + L"0123456789abcdef0123456789abcdef"));
        run.reset();
    }
}

TEST_F(UpdateCheckTest, AfterOneSuccessTheRunSkipsTheCheckAndItsHashGoesToTheServer)
{
    Verdict(std::string("0\n") + kVersionHash + "\n");
    Start();
    Play("qualify");
    ASSERT_TRUE(WaitFor([&] { return menu->GetState() == menu->GetStartQualifyingState(); }));
    ASSERT_TRUE(WaitForAnswer());
    EXPECT_EQ(server.Requests()[0].Field("client"), kVersionHash);
    Click("okay");
    ASSERT_STREQ(StateName(), "Du3.StateMenuTrackSelection");

    // The file is removed, and it is still absent after the tournament entry below, so no second
    // check ran.
    std::filesystem::remove(installation.Folder() / "arguments.txt");
    Click("back");
    Click("challenge");
    EXPECT_STREQ(StateName(), "Du3.StateMenuStartTournament");
    ASSERT_TRUE(WaitForAnswer());
    // Both server requests carry the hash as their "client" field.
    EXPECT_EQ(server.Requests()[1].Field("client"), kVersionHash);
    EXPECT_FALSE(std::filesystem::exists(installation.Folder() / "arguments.txt"));
}

TEST_F(UpdateCheckTest, AFailedCheckOffersTheUpdaterAndIsTriedAgainOnReentry)
{
    struct Case {
        const char* verdict;
        int state;
        const char* message; // the box's text
    };
    // Exit code 1 and a malformed hash both count as a failed check; code 3 counts as offline.
    for (const auto& [verdict, state, message] :
         {Case{"1\n", UpdateQuery::STATE_FAILED, "message_updater_error"},
          Case{"3\n", UpdateQuery::STATE_OFFLINE, "message_updater_offline"},
          Case{"0\nnot a hash\n", UpdateQuery::STATE_FAILED, "message_updater_error"}}) {
        SCOPED_TRACE(verdict);
        Verdict(verdict);
        Start();
        Play("qualify");
        ASSERT_TRUE(WaitFor([&] { return TopDialog() == "updater_error"; }));
        EXPECT_EQ(Updater()->GetLastCheck(), state);
        EXPECT_EQ(Updater()->GetDialog()->GetName(), "updater_error");
        EXPECT_EQ(Shown("updater_error_message"), Text(message));
        // The error box is the only dialog open, and no hash was kept.
        EXPECT_EQ(run->GetGame().GetGui()->GetDialogCount(), 1);
        EXPECT_TRUE(run->GetGame().GetVersionHash().IsEmpty());
        Click("cancel");
        EXPECT_STREQ(StateName(), "Du3.StateMenuPlay");
        // The next try runs the updater's check again, and this time it finds the client up to date.
        std::filesystem::remove(installation.Folder() / "arguments.txt");
        // The next entry runs the check again and succeeds this time, so the failure was not
        // remembered.
        Verdict(std::string("0\n") + kVersionHash + "\n");
        Click("qualify");
        ASSERT_TRUE(WaitFor([&] { return menu->GetState() == menu->GetStartQualifyingState(); }));
        EXPECT_NE(Arguments().find("-check"), std::string::npos);
        run.reset();
    }
}

// Without an update server in reach the box says so in full, on small and large screens alike.
TEST_F(UpdateCheckTest, TheOfflineBoxHoldsItsWholeText)
{
    for (const char* resolution : {"640x480", "1024x768"}) {
        SCOPED_TRACE(resolution);
        // Points the game at the test server and sets the screen size for this case.
        installation.SetOptions("  <option id=\"server\" value=\"127.0.0.1:" + std::to_string(server.Port()) +
                                "\"/>\n  <option id=\"resolution\" value=\"" + resolution + "\"/>\n");
        Verdict("3\n");
        Start();
        Play("qualify");
        ASSERT_TRUE(WaitFor([&] { return TopDialog() == "updater_error"; }));
        auto* text = dynamic_cast<GuiText*>(run->GetGame().GetGui()->GetTopDialog()->GetElementByID("updater_error_message"));
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->GetShownText(), Text("message_updater_offline"));
        EXPECT_GE(text->GetLineCount(), 1);
        // The message must fit within the box's page height on both sizes.
        EXPECT_LE(text->GetLineCount(), text->GetPageHeight()) << "lines beyond the box";
        run->Frame(0.5);
        run->Frame(0.5);
        // Frames are saved only when the SKIRACE_TEST_FRAMES variable names a folder.
        if (const char* folder = std::getenv("SKIRACE_TEST_FRAMES"))
            run->SaveFrame(std::string(folder) + "/updater_offline_" + resolution + ".png");
        run.reset();
    }
}

TEST_F(UpdateCheckTest, UpdateStartsTheUpdaterOnTheInstallationAndShutsTheGameDown)
{
    Verdict("1\n");
    LogCapture log;
    Start();
    Play("qualify");
    ASSERT_TRUE(WaitFor([&] { return TopDialog() == "updater_error"; }));
    std::filesystem::remove(installation.Folder() / "arguments.txt");
    // Changed so the run started by the update button finds a verdict meaning success.
    Verdict("0\n");
    GuiDialog* box = run->GetGame().GetGui()->GetTopDialog();
    ASSERT_TRUE(driver->Click(box, "update"));
    // A false frame means the game is shutting down.
    EXPECT_FALSE(run->Frame());
    EXPECT_TRUE(log.Contains(L"shutdown 0: starting Updater.exe"));
    char self[4096];
    // readlink does not end the path with a null byte, so only the returned length is used.
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(length, 0);
    // Expected: the installation's updater.exe, the game's options, then -execute with this
    // executable's own path.
    const std::string expected = installation.Folder().string() +
                                 "/updater.exe\n-language\nen\n-edition\n1\n-endowment\ndemo\n-execute\n" +
                                 std::string(self, size_t(length)) + "\n";
    // The stand-in writes its arguments once it runs; the game runs no more frames.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Polls every 5 ms for up to 10 s, since the program writes its arguments on its own schedule.
    while (Arguments() != expected && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(Arguments(), expected);
    EXPECT_EQ(run->Finish(), 0);
}

TEST_F(UpdateCheckTest, WithoutAnUpdaterTheGameGoesOn)
{
    Verdict("1\n");
    LogCapture log;
    Start();
    Play("qualify");
    ASSERT_TRUE(WaitFor([&] { return TopDialog() == "updater_error"; }));
    // With the program gone, pressing update must keep the game running.
    std::filesystem::remove(installation.Folder() / "updater.exe");
    Click("update");
    EXPECT_TRUE(run->Frame());
    EXPECT_FALSE(log.Contains(L"starting Updater.exe"));
    EXPECT_TRUE(log.Contains(L"could not start updater.exe: the game goes on"));
    // The error box stays open and the updater state stays current.
    EXPECT_EQ(TopDialog(), "updater_error");
    EXPECT_STREQ(StateName(), "Du3.StateMenuUpdater");
}

} // namespace
