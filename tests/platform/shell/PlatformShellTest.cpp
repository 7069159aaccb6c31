/*
 * Checks that a platform shell opens and closes the engine's subsystems around an application run,
 * passes events to the GUI before the application, turns termination signals into a clean
 * shutdown, and lets KroMain build the application from an exported factory. The recording GUI,
 * mode and application append strings to the shared gCalls log, and each test compares that log
 * with the order it expects. gApplicationAlive lets the GUI's destructor record whether it ran
 * while the application still existed. SetUp clears the log and points the user directory and the
 * file root at a fresh temporary directory, and TearDown undoes both, so no test sees another's
 * files.
 */
#include "platform/engine/Event.h"
#include "platform/engine/KeyEvent.h"
#include "platform/engine/KroApplication.h"
#include "platform/engine/KroSystem.h"
#include "platform/engine/Mode.h"
#include "platform/engine/RunApplication.h"
#include "platform/gui/GuiSystem.h"
#include "platform/gui/StringTable.h"
#include "platform/render/Display.h"
#include "platform/shell/KroMain.h"
#include "platform/shell/PlatformShell.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <tinyxml.h>
#include <vector>

namespace {

using Calls = std::vector<std::string>;
// Shared by every recording class. SetUp clears it, and a test may clear it again to drop the
// entries written during start-up.
Calls gCalls;
// True only between ShellApplication's constructor and destructor, so RecordingGui's destructor
// can tell which of the two was destroyed first.
bool gApplicationAlive = false;

// Uses the keys 'g' and writes down its updates and its end.
class RecordingGui : public GuiSystem {
public:
    // If the application still exists, the entry is different, and the first test's expected log
    // no longer matches.
    ~RecordingGui() override { gCalls.push_back(gApplicationAlive ? "gui deleted before the application" : "gui deleted"); }
    bool HandleEvent(const Event& event) override
    {
        // Events that are not key events return false, so they go on to the application.
        if (!event.IsDerived(KeyEvent::TYPE))
            return false;
        const auto& key = static_cast<const KeyEvent&>(event);
        gCalls.push_back(std::string("gui key ") + char(key.GetKeyCode()));
        // Only 'g' is consumed. Any other key returns false, so in the event test 'k' is logged a
        // second time by the application and 'g' is not.
        return key.GetKeyCode() == 'g';
    }
    // The time is logged in tenths, truncated to an int: 2.5 s gives "gui update 25".
    void Update(double time) override { gCalls.push_back("gui update " + std::to_string(int(time * 10))); }
};

class RecordingMode : public Mode {
public:
    void Update(double) override { gCalls.push_back("mode update"); }
    void Draw() override { gCalls.push_back("mode draw"); }
};

// Opens a small display at start-up and records the keys it is handed.
class ShellApplication : public KroApplication {
public:
    ShellApplication() { gApplicationAlive = true; }
    ~ShellApplication() override
    {
        gApplicationAlive = false;
        gCalls.push_back("application deleted");
    }
    // Each call makes a new GUI and hands it to the caller. Its deletion shows up in the log
    // through the destructor.
    GuiSystem* CreateGuiSystem() override { return new RecordingGui; }
    StringTable* CreateStringTable(FileIO&) override
    {
        // The FileIO argument is not used. The table is built from a bare "strings" element
        // instead.
        TiXmlElement root("strings");
        return new StringTable(&root);
    }
    bool Startup() override
    {
        DisplayMode mode;
        mode.width = 64;
        mode.height = 48;
        // Startup fails if the 64×48 mode can't be set. The width of 64 is what the first test
        // reads back from the shell's display.
        if (!KroSystem::mpSystem->SetDisplayMode(mode, BufferParams()))
            return false;
        // mMode is a member, so the mode lasts exactly as long as the application.
        SetMode(&mMode);
        return true;
    }
    bool HandleEvent(const Event& event) override
    {
        if (event.IsDerived(KeyEvent::TYPE))
            gCalls.push_back(std::string("application key ") + char(static_cast<const KeyEvent&>(event).GetKeyCode()));
        // Returns true for every event, key or not.
        return true;
    }

private:
    RecordingMode mMode;
};

// A clock whose time the test sets by hand. It starts at 1.0 s.
class ManualClock : public FrameClock {
public:
    double GetTime() override { return mTime; }
    double mTime = 1.0;
};

class PlatformShellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gCalls.clear();
        // The final argument 1 overwrites any value left in the environment.
        setenv("SKIRACE_USER_DIR", mUser.Path().c_str(), 1);
        KroSystem::GetFileIO().SetRoot(mUser.Path().string());
    }
    void TearDown() override
    {
        unsetenv("SKIRACE_USER_DIR");
        // Replaces the global FileIO with a default one, so its root no longer points into the
        // temporary directory, which is deleted with the fixture.
        KroSystem::GetFileIO() = FileIO();
    }
    PlatformShell::Settings Settings()
    {
        PlatformShell::Settings settings;
        settings.loopbackSound = true;
        return settings;
    }
    TempDir mUser;
};

// Start must create the renderer, sound, input and network. Finish must return 0 and clear every
// subsystem pointer, including the GUI and the string table. The display stays open until the run
// object is destroyed.
TEST_F(PlatformShellTest, TheDisplayModeOpensEverythingAndTheEndClosesItAfterTheApplication)
{
    PlatformShell shell(Settings());
    ManualClock clock;
    {
        ApplicationRun run(std::make_unique<ShellApplication>(), "Game.exe", clock, &shell);
        ASSERT_TRUE(run.Start());
        KroSystem& system = run.GetSystem();
        EXPECT_NE(system.mpRenderer, nullptr);
        EXPECT_NE(system.mpSoundRenderer, nullptr);
        EXPECT_NE(system.mpInputSystem, nullptr);
        EXPECT_NE(system.mpNetwork, nullptr);
        ASSERT_NE(shell.GetDisplay(), nullptr);
        EXPECT_EQ(shell.GetDisplay()->GetWidth(), 64);
        EXPECT_EQ(run.Finish(), 0);
        EXPECT_EQ(system.mpRenderer, nullptr);
        EXPECT_EQ(system.mpSoundRenderer, nullptr);
        EXPECT_EQ(system.mpInputSystem, nullptr);
        EXPECT_EQ(system.mpNetwork, nullptr);
        EXPECT_EQ(system.mpGuiSystem, nullptr);
        EXPECT_EQ(system.mpStringTable, nullptr);
    }
    EXPECT_EQ(shell.GetDisplay(), nullptr);
    // The application must be deleted before the GUI. The GUI's destructor then sees
    // gApplicationAlive as false.
    EXPECT_EQ(gCalls, (Calls{"application deleted", "gui deleted"}));
}

TEST_F(PlatformShellTest, EventsReachTheGuiFirstAndTheGuiKeepsPaceWithTheApplicationTime)
{
    PlatformShell shell(Settings());
    ManualClock clock;
    ApplicationRun run(std::make_unique<ShellApplication>(), "Game.exe", clock, &shell);
    ASSERT_TRUE(run.Start());
    // Both keys are queued before the frame. The expected log shows they are handled inside Frame,
    // in the order they were posted.
    run.GetSystem().PostEvent(std::make_unique<KeyEvent>(0, 'g', L'g', true));
    run.GetSystem().PostEvent(std::make_unique<KeyEvent>(0, 'k', L'k', true));
    // The frame must hand the GUI the clock's new time, 2.5 s.
    clock.mTime = 2.5;
    // Drops the start-up entries, so only this frame's calls are compared.
    gCalls.clear();
    ASSERT_TRUE(run.Frame());
    EXPECT_EQ(gCalls, (Calls{"gui key g", "gui key k", "application key k", "gui update 25", "mode update", "mode draw"}));
}

TEST_F(PlatformShellTest, TerminationSignalsShutTheGameDownWithCodeZero)
{
    // Each signal gets its own shell and run, so a handler must be installed and then removed
    // within each pass of the loop.
    for (int signal : {SIGTERM, SIGINT}) {
        PlatformShell shell(Settings());
        ManualClock clock;
        LogCapture log;
        ApplicationRun run(std::make_unique<ShellApplication>(), "Game.exe", clock, &shell);
        ASSERT_TRUE(run.Start());
        ASSERT_TRUE(run.Frame());
        // raise delivers the signal to this thread before it returns. The next frame still
        // succeeds and leaves a shutdown request, and the frame after that returns false.
        raise(signal);
        ASSERT_TRUE(run.Frame());
        EXPECT_TRUE(run.GetSystem().IsShutdownRequested());
        EXPECT_FALSE(run.Frame());
        EXPECT_EQ(run.Finish(), 0);
        // The log line names the exit code, 0, and the signal.
        EXPECT_TRUE(log.Contains(signal == SIGTERM ? L"shutdown 0: SIGTERM" : L"shutdown 0: SIGINT"));
        // The handlers go with the shell's run.
        struct sigaction now {};
        // With a null new action, sigaction only reads the current handler into now.
        sigaction(signal, nullptr, &now);
        // After Finish the handler must be back to the default. A handler left installed would
        // show up here and carry over into the next signal's pass.
        EXPECT_EQ(now.sa_handler, SIG_DFL);
    }
}

TEST_F(PlatformShellTest, WithoutAShellThereIsNoDisplay)
{
    LogCapture log;
    ManualClock clock;
    // A plain stack object is run with no shell at all.
    ShellApplication application;
    // With no shell, the display cannot open, and RunApplication returns 1 and logs why.
    EXPECT_EQ(RunApplication(application, "Game.exe", clock, 1), 1);
    EXPECT_TRUE(log.Contains(L"could not open the display: the engine runs without a platform shell"));
}

}

// The factory KroMain finds among the program's exports.
extern "C" KroApplication* createApplication()
{
    // On its heartbeat the application asks for shutdown with code 7, which KroMain is expected to
    // return.
    struct Quitting : ShellApplication {
        void HeartBeat(double) override { KroSystem::Shutdown(7, "factory test"); }
    };
    return new Quitting;
}

namespace {

TEST_F(PlatformShellTest, KroMainRunsTheExportedFactoryOnTheShell)
{
    // No shell is passed in, so KroMain supplies its own and runs whatever createApplication
    // returns.
    EXPECT_EQ(KroMain(nullptr, 0, "Game.exe", nullptr), 7);
    ASSERT_GE(gCalls.size(), 2u);
    // Only the last two entries are compared, because a full run logs other calls before the
    // teardown.
    EXPECT_EQ(Calls(gCalls.end() - 2, gCalls.end()), (Calls{"application deleted", "gui deleted"}));
}

}
