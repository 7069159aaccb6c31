// A player's first session from the tree's own ./run: the splash, the main menu, the play menu,
// the track selection of a training (back and in again), the training race's start menu, back to
// the main menu, and exit.
#include "tests/e2e/Scenario.h"

namespace e2e {
namespace {

using Check = WindowHarness::Check;

// The tree's changes as git tells them; empty where git or the tree's history is missing.
std::string TreeStatus()
{
    std::string status;
    RunBriefly({"git", "-C", SKIRACE_SOURCE_DIR, "status", "--porcelain"}, {}, std::chrono::seconds(60), &status);
    return status;
}

// A picture held still: more than one colour on the screen, and the same as the shot before
// (the splash picture between its fades, not a blank window or a frame of a fade).
Check ShowsAStillPicture()
{
    auto previous = std::make_shared<Screenshot>();
    return [previous](const Screenshot& shot) {
        int differing = 0;
        for (size_t i = 0; i + 2 < shot.rgb.size(); i += 3 * 97)
            differing += shot.rgb[i] != shot.rgb[0] || shot.rgb[i + 1] != shot.rgb[1];
        const bool still = shot.rgb == previous->rgb;
        *previous = shot;
        return still && differing > 100;
    };
}

using TrainingScenario = Scenario;

TEST_F(TrainingScenario, FromTheRunScriptThroughTheMenusToTheRacesStartMenuAndOut)
{
#ifndef SKIRACE_RUN_SCRIPT_BUILD
    GTEST_SKIP() << "./run plays in the tree's build folder, and this build is another one";
#endif
    const fs::path folder = mWork.Path() / "player";
    fs::create_directories(folder);
    WriteFileBytes((folder / "SystemConfig.xml").string(), SystemOptions(mGameServer.Port()));
    // The development run logs where it runs: the build's data folder.
    const fs::path log = fs::path(SKIRACE_BUILD_DATA_DIR) / "Game.log";
    fs::remove(log);
    ReadLog(log);
    const std::string statusBefore = TreeStatus();

    StartedProgram game({std::string(SKIRACE_SOURCE_DIR) + "/run", folder.string()}, SKIRACE_SOURCE_DIR, Environment(),
                        mShots / "run-output.txt");
    ASSERT_GT(game.Pid(), 0) << "./run did not start";
    mHarness->Watch(&game);
    ASSERT_TRUE(mHarness->FindWindow("game window", "SkiRace", kStart));
    EXPECT_TRUE(mHarness->WaitForScreen("splash", ShowsAStillPicture(), kStart));
    ASSERT_TRUE(mHarness->WaitForLog("menu loaded", "menu loaded", kStart));
    ASSERT_TRUE(WaitForDialog("main menu", kMainMenu));

    ASSERT_TRUE(ClickElement("play", "play"));
    ASSERT_TRUE(WaitForDialog("play menu", kPlayMenu));
    ASSERT_TRUE(ClickElement("training", "training"));
    ASSERT_TRUE(WaitForDialog("track selection", kTrackSelection));
    ASSERT_TRUE(ClickElement("back to the play menu", "back"));
    ASSERT_TRUE(WaitForDialog("play menu again", kPlayMenu));
    ASSERT_TRUE(ClickElement("training again", "training"));
    ASSERT_TRUE(WaitForDialog("track selection again", kTrackSelection));
    // The training race opens on its start menu; "menu" leads back to the main menu.
    ASSERT_TRUE(ClickElement("race", "race"));
    ASSERT_TRUE(mReference->FramesUntilShown("menu")) << "the offscreen race has no start menu";
    ASSERT_TRUE(WaitForDialog("race start menu", {"race", "menu"}, kStart));
    ASSERT_TRUE(ClickElement("back to the menu", "menu"));
    ASSERT_TRUE(mReference->FramesUntilShown("exit")) << "the offscreen game did not return to its main menu";
    ASSERT_TRUE(WaitForDialog("main menu after the race", kMainMenu, kStart));
    // ./run became the game (exec): its exit is the game's.
    mHarness->Watch(nullptr);
    ASSERT_NO_FATAL_FAILURE(ExitFromTheMainMenu(game, log));
    // The player's files are in the folder given, the options written first kept.
    EXPECT_NE(ReadFileBytes((folder / "ProfileConfig.xml").string()).find("<profile"), std::string::npos);
    const std::string options = ReadFileBytes((folder / "SystemConfig.xml").string());
    EXPECT_NE(options.find("127.0.0.1:" + std::to_string(mGameServer.Port())), std::string::npos) << options;
    EXPECT_NE(options.find("\"plain\""), std::string::npos) << options;
    EXPECT_EQ(TreeStatus(), statusBefore);
}

} // namespace
} // namespace e2e
