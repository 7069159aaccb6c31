#pragma once

// What every end-to-end scenario starts from: an X server of its own at the window's size, a
// fake game server on 127.0.0.1, a fresh HOME, XDG_DATA_HOME and XDG_RUNTIME_DIR for the
// programs it starts, the game rendered in this process at the same size as the reference for
// what the window must show, and a folder that keeps the scenario's screenshots:
// Testing/e2e/SCENARIO in the build folder (CTest's own output folder).
#include "tests/e2e/OffscreenGame.h"
#include "tests/support/FakeGameServer.h"
#include "tests/support/GameProgram.h"
#include "tests/support/TempDir.h"
#include "tests/support/WindowHarness.h"
#include "tests/support/XServer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <sys/prctl.h>
#include <sys/stat.h>

namespace e2e {

namespace fs = std::filesystem;

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr auto kStart = std::chrono::seconds(120); // a program's start up to its first screen
constexpr auto kScreen = std::chrono::seconds(60); // one screen after a click

// The buttons that tell the menu's dialogs apart.
inline const std::vector<std::string> kMainMenu = {"play", "options", "help", "credits", "exit"};
inline const std::vector<std::string> kPlayMenu = {"training", "qualify", "challenge", "back"};
inline const std::vector<std::string> kTrackSelection = {"race", "player", "back"};

// Every regular file under a folder by its path relative to it.
inline std::map<std::string, std::string> ReadTree(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), folder).generic_string()] = ReadFileBytes(entry.path().string());
    return files;
}

// The system options a scenario writes before the game first starts: its window, the fake server.
inline std::string SystemOptions(int serverPort)
{
    return "<systemconfig>\n  <option id=\"resolution\" value=\"" + std::to_string(kWidth) + "x" +
           std::to_string(kHeight) + "\"/>\n  <option id=\"fullscreen\" value=\"off\"/>\n" +
           "  <option id=\"server\" value=\"127.0.0.1:" + std::to_string(serverPort) + "\"/>\n</systemconfig>\n";
}

class Scenario : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!OnPath("Xvfb") || !OnPath("xdotool"))
            GTEST_SKIP() << "no Xvfb or no xdotool to open a window and play in";
        // A program that a started program leaves behind (the game the updater starts) becomes
        // this process's child, so that it is waited for and ended by its id.
        prctl(PR_SET_CHILD_SUBREAPER, 1);
        mX = std::make_unique<XServer>(kWidth, kHeight);
        ASSERT_FALSE(mX->GetDisplay().empty()) << "Xvfb did not start";
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        mShots = fs::path(SKIRACE_E2E_SHOTS) / test->name();
        fs::remove_all(mShots);
        mHarness = std::make_unique<WindowHarness>(mX->GetDisplay(), mShots);
        for (const char* folder : {"home", "data-home", "runtime", "tmp"}) {
            fs::create_directories(mWork.Path() / folder);
            chmod((mWork.Path() / folder).c_str(), 0700);
        }
        mReference = std::make_unique<OffscreenGame>(SKIRACE_BUILD_DATA_DIR, kWidth, kHeight, mReferenceServer.Port());
        ASSERT_TRUE(mReference->ToMainMenu()) << "the game did not reach its main menu offscreen";
    }

    // A program that a failed step left running, the game the updater started among them, is
    // ended by its id.
    void TearDown() override
    {
        for (const auto& [pid, name] : ChildProcesses())
            if (name == "Game.exe" || name == "updater.exe" || name == "run")
                StartedProgram(pid).Stop(std::chrono::seconds(10));
    }

    // The environment of every program the scenario starts. The game draws as many frames as it
    // can, and the software GL draws each on a thread per processor: a race in the window, which
    // lasts as long as its race clock, would take three processors of an eight-processor machine
    // (both of a two-processor one) from the tests beside it. One drawing thread keeps it to one.
    EnvironmentChanges Environment() const
    {
        return {{"DISPLAY", mX->GetDisplay()},
                {"LP_NUM_THREADS", "1"},
                {"SDL_VIDEODRIVER", "x11"},
                {"SDL_AUDIODRIVER", "dummy"},
                {"ALSOFT_DRIVERS", "null"},
                {"HOME", (mWork.Path() / "home").string()},
                {"XDG_DATA_HOME", (mWork.Path() / "data-home").string()},
                {"XDG_RUNTIME_DIR", (mWork.Path() / "runtime").string()},
                {"TMPDIR", (mWork.Path() / "tmp").string()},
                {"SKIRACE_USER_DIR", std::nullopt},
                {"ASAN_OPTIONS", "detect_leaks=0"}};
    }

    // Reads the game's log at path for the harness's failure reports.
    void ReadLog(const fs::path& log)
    {
        mHarness->SetLogReader([log] { return LogTexts(log.string()); });
    }

    // Waits until the window shows the reference's top dialog (its buttons of those ids).
    bool WaitForDialog(const std::string& step, const std::vector<std::string>& buttons,
                       std::chrono::seconds timeout = kScreen)
    {
        const std::vector<PixelRect> rectangles = mReference->Rectangles(buttons);
        if (rectangles.size() != buttons.size()) {
            mHarness->Fail(step, "the offscreen game does not show those buttons");
            return false;
        }
        mReference->SaveFrame((mShots / ("reference-" + step + ".png")).string());
        return mHarness->WaitForScreen(step, [&](const Screenshot& shot) { return mReference->Shows(shot, rectangles); },
                                       timeout);
    }

    // The pixel at the centre of the element of the offscreen game's top dialog; false, with the
    // test failed naming the step, when it has none of that id.
    bool CentreOf(const std::string& step, const char* id, int& x, int& y)
    {
        if (mReference->Centre(id, x, y))
            return true;
        mHarness->Fail(step, std::string("the dialog has no element '") + id + "'");
        return false;
    }

    // Clicks the element of the top dialog in the window and in the offscreen game.
    bool ClickElement(const std::string& step, const char* id)
    {
        int x = 0, y = 0;
        if (!CentreOf(step, id, x, y) || !mHarness->Click(step, x, y))
            return false;
        mReference->Click(x, y);
        return true;
    }

    // Clicks the element of the offscreen game's top dialog in the window only: where the window's
    // game goes somewhere the offscreen game does not follow (an update check, a race it does not
    // run, the end of the program).
    bool ClickInTheWindow(const std::string& step, const char* id)
    {
        int x = 0, y = 0;
        return CentreOf(step, id, x, y) && mHarness->Click(step, x, y);
    }

    // Clicks "exit" in the main menu: the game ends with code 0, its log ("Game.log") says so
    // and holds no crash report. With offscreenToo false the offscreen game stays in its menu.
    void ExitFromTheMainMenu(StartedProgram& game, const fs::path& log, bool offscreenToo = true)
    {
        ASSERT_TRUE(offscreenToo ? ClickElement("exit", "exit") : ClickInTheWindow("exit", "exit"));
        const std::optional<int> exitCode = game.WaitForExit(std::chrono::seconds(60));
        ASSERT_TRUE(exitCode.has_value()) << "the game did not end after exit";
        EXPECT_EQ(*exitCode, 0);
        const std::vector<std::string> texts = LogTexts(log.string());
        EXPECT_TRUE(Contains(texts, "shutdown 0: MenuMode Exit"));
        for (const std::string& text : texts)
            EXPECT_EQ(text.find("UNCAUGHT EXCEPTION"), std::string::npos) << text;
    }

    TempDir mWork;
    fs::path mShots;
    std::unique_ptr<XServer> mX;
    FakeGameServer mGameServer;
    // The offscreen game's own server: what it asks never mixes with what the window's game asks.
    FakeGameServer mReferenceServer;
    std::unique_ptr<WindowHarness> mHarness;
    std::unique_ptr<OffscreenGame> mReference;
};

} // namespace e2e
