// The developer modes in the game program itself: Game.exe started with "-initialmode" in a
// temporary installation holding the generated content, offscreen, ended by SIGTERM.
#include "tests/game/menu/DeveloperModeFixture.h"
#include "tests/support/GameProgram.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

class DeveloperModeProgramTest : public ::testing::TestWithParam<const char*> {};

TEST_P(DeveloperModeProgramTest, RunsOffscreenAndEndsCleanlyOnSigterm)
{
    const std::string mode = GetParam();
    GameInstallation installation;
    DeveloperModeRun::WriteGeneratedFiles(installation);
    const std::string log = (installation.Folder() / "Game.log").string();
    pid_t child = StartGame(installation, "offscreen", "", {"-initialmode", mode});
    ASSERT_GT(child, 0);
    ChildGuard guard{child};
    // The display is open; the shader test says twice that its frames run. The others log
    // nothing while they run: they get two seconds of frames.
    ASSERT_TRUE(WaitForLine(log, "renderer: ", child)) << mode;
    if (mode == "shadertestmode")
        ASSERT_TRUE(WaitForLine(log, "fps: ", child, 2));
    else
        std::this_thread::sleep_for(std::chrono::seconds(2));
    ASSERT_EQ(kill(child, SIGTERM), 0);
    EXPECT_EQ(WaitForExit(child), 0) << mode;

    const std::vector<std::string> texts = LogTexts(log);
    EXPECT_TRUE(Contains(texts, "shutdown 0: SIGTERM")) << mode;
    for (const std::string& text : texts) {
        EXPECT_EQ(text.find("UNCAUGHT EXCEPTION"), std::string::npos) << mode << ": " << text;
        EXPECT_EQ(text.find("TestMode"), std::string::npos) << mode << ": " << text;
        EXPECT_EQ(text.find("no such mode"), std::string::npos) << mode << ": " << text;
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, DeveloperModeProgramTest,
                         ::testing::Values("bonetestmode", "ecotestmode", "physicstestmode", "shadertestmode"));

} // namespace
