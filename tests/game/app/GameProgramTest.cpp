// The game program itself as a child process, in a temporary installation as the updater would
// start it.
#include "tests/support/GameInstallation.h"
#include "tests/support/GameProgram.h"
#include "tests/support/NestedXml.h"
#include "tests/support/XServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Waits until the game's log says the menu has loaded (true) or the game ended (false; the child
// is then reaped).
bool WaitForTheMenu(const std::string& log, pid_t& child)
{
    return WaitForLine(log, "menu loaded", child);
}

// Game.exe offscreen in the installation until the menu has loaded (the splash shows its two
// pictures, three seconds each), then ended by SIGTERM: its exit status, or -1 when it did not
// start, reach the menu or end by itself.
int RunToTheMenuAndEnd(const GameInstallation& installation)
{
    pid_t child = StartGame(installation, "offscreen");
    if (child <= 0)
        return -1;
    ChildGuard guard{child};
    if (!WaitForTheMenu((installation.Folder() / "Game.log").string(), child) || kill(child, SIGTERM) != 0)
        return -1;
    return WaitForExit(child);
}

class GameProgramTest : public ::testing::TestWithParam<GameInstallation::Files> {};

TEST_P(GameProgramTest, StartsIntoTheMenuWithoutAnErrorAndEndsCleanlyOnSigterm)
{
    GameInstallation installation(GetParam());
    const std::string log = (installation.Folder() / "Game.log").string();
    ASSERT_EQ(RunToTheMenuAndEnd(installation), 0) << ReadFileBytes(log).size();

    // Every line is one of these: nothing went wrong on the way.
    const std::vector<std::string> texts = LogTexts(log);
    const char* expected[] = {"Edition=1", "Language=en", "renderer: ", "swap interval not available", "menu loaded",
                              "shutdown 0: SIGTERM"};
    for (const std::string& text : texts) {
        bool known = false;
        for (const char* prefix : expected)
            known = known || text.rfind(prefix, 0) == 0;
        EXPECT_TRUE(known) << text;
    }
    EXPECT_TRUE(Contains(texts, "shutdown 0: SIGTERM"));
    // The profile the game made is saved in the player's folder, never in the installation.
    EXPECT_NE(ReadFileBytes(installation.UserFile("ProfileConfig.xml")).find("id=\"Player1\""), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(installation.Folder() / "ProfileConfig.xml"));
}

// A profile file nested fifty thousand levels deep crashed the game in the XML parser at every
// start; it is kept aside as a file that does not parse, and the game starts into the menu.
TEST(GameProgramDeepProfileTest, StartsIntoTheMenuWithTheDeepProfileFileKeptAside)
{
    GameInstallation installation;
    const std::string deep = NestedXml(50000);
    WriteFileBytes(installation.UserFile("ProfileConfig.xml"), deep);
    ASSERT_EQ(RunToTheMenuAndEnd(installation), 0);
    EXPECT_TRUE(ReadFileBytes(installation.UserFile("ProfileConfig.xml.bad")) == deep);
    EXPECT_NE(ReadFileBytes(installation.UserFile("ProfileConfig.xml")).find("id=\"Player1\""), std::string::npos);
}

TEST(GameWindowTest, TheMenuInARealWindowTakesThePointersClicks)
{
    if (!OnPath("Xvfb") || !OnPath("xdotool"))
        GTEST_SKIP() << "no Xvfb or no xdotool to open a window and click in";
    XServer server;
    ASSERT_FALSE(server.GetDisplay().empty()) << "Xvfb did not start";
    GameInstallation installation;
    pid_t child = StartGame(installation, "x11", server.GetDisplay());
    ASSERT_GT(child, 0);
    ChildGuard guard{child};
    const std::string log = (installation.Folder() / "Game.log").string();
    ASSERT_TRUE(WaitForTheMenu(log, child));
    // The main menu's "exit" button, in the middle, on the 320 x 240 window (gui/gui.xml).
    const int x = int((0.06 + 0.02 + 0.13) * GameInstallation::kWidth);
    const int y = int((0.16 + 0.43 + 0.0275) * GameInstallation::kWidth);
    EXPECT_TRUE(RunXdotool(server.GetDisplay(),
                           {"mousemove", "--window", "%1", std::to_string(x), std::to_string(y), "click", "1"}, "SkiRace"));
    EXPECT_EQ(WaitForExit(child), 0);
    EXPECT_TRUE(Contains(LogTexts(log), "shutdown 0: MenuMode Exit"));
}

INSTANTIATE_TEST_SUITE_P(Installations, GameProgramTest,
                         ::testing::Values(GameInstallation::Files::Plain, GameInstallation::Files::Scrambled),
                         [](const ::testing::TestParamInfo<GameInstallation::Files>& info) {
                             return info.param == GameInstallation::Files::Plain ? "Plain" : "Scrambled";
                         });

}
