// The developer modes in the game program itself: Game.exe started with "-initialmode" in a
// temporary installation holding the generated content, in a window on an X server of the test's
// own, ended by SIGTERM once the window shows a frame of the mode.
#include "tests/game/menu/DeveloperModeFixture.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/GameProgram.h"
#include "tests/support/XScreenshot.h"
#include "tests/support/XServer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The id of the shown window of that title on the display; 0 while there is none.
unsigned long ShownWindow(const std::string& display, const std::string& title)
{
    setenv("DISPLAY", display.c_str(), 1);
    std::string found;
    RunChildProcess({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"}, &found);
    return std::strtoul(found.c_str(), nullptr, 10);
}

// A frame of a developer mode: the background they all clear to in the top corners (sky, where no
// mode draws its scene) and something of the scene elsewhere. The window's pixels may differ from
// the frame's by one step per channel (the X server's conversion).
bool ShowsAModesFrame(const Screenshot& shot)
{
    if (shot.Empty())
        return false;
    auto at = [&](int x, int y) {
        const unsigned char* p = shot.At(x, y);
        return Rgba{p[0], p[1], p[2], 255};
    };
    const Rgba background = DeveloperModeRun::kBackground;
    if (!Near(at(0, 0), background) || !Near(at(shot.width - 1, 0), background))
        return false;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x)
            if (!Near(at(x, y), background, 8))
                return true;
    return false;
}

class DeveloperModeProgramTest : public ::testing::TestWithParam<const char*> {};

TEST_P(DeveloperModeProgramTest, DrawsItsFramesInAWindowAndEndsCleanlyOnSigterm)
{
    if (!OnPath("Xvfb") || !OnPath("xdotool"))
        GTEST_SKIP() << "no Xvfb or no xdotool to show the window";
    const std::string mode = GetParam();
    XServer server;
    ASSERT_FALSE(server.GetDisplay().empty()) << "Xvfb did not start";
    GameInstallation installation;
    DeveloperModeRun::WriteGeneratedFiles(installation);
    const std::string log = (installation.Folder() / "Game.log").string();
    pid_t child = StartGame(installation, "x11", server.GetDisplay(), {"-initialmode", mode});
    ASSERT_GT(child, 0);
    ChildGuard guard{child};
    // Screenshots of the game's window until it shows a frame of the mode.
    unsigned long window = 0;
    bool grabbed = false;
    const bool shown = WaitWhileRunning(child, [&] {
        if (!window)
            window = ShownWindow(server.GetDisplay(), "SkiRace");
        if (!window)
            return false;
        const Screenshot shot = GrabWindow(server.GetDisplay(), window);
        grabbed = grabbed || !shot.Empty();
        return ShowsAModesFrame(shot);
    });
    if (!shown) {
        const std::vector<std::string> texts = LogTexts(log);
        std::string last;
        for (size_t i = texts.size() > 20 ? texts.size() - 20 : 0; i < texts.size(); ++i)
            last += "\n  " + texts[i];
        const char* what = !window ? ": no window shown"
                           : grabbed ? ": no frame of the mode in its window"
                                     : ": its window could not be read";
        FAIL() << mode << what << (child > 0 ? "" : " (the game ended)") << "; the log's last lines:" << last;
    }
    // The shader test also says twice that its frames run.
    if (mode == "shadertestmode") {
        ASSERT_TRUE(WaitForLine(log, "fps: ", child, 2));
    }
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
