#pragma once

// What a player does at a real window, for the end-to-end scenarios: programs started with an
// environment of their own and ended by their id, the window found by its title on an X server
// of the test's own and given the keyboard, pointer clicks, typed text and held keys through
// xdotool, screenshots, and waits whose failure names the step, keeps the last screenshot and
// shows the log's last lines.
#include "tests/support/XScreenshot.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

// Changes to the test's environment for a child: a value sets the variable, nullopt removes it.
using EnvironmentChanges = std::map<std::string, std::optional<std::string>>;

// A program started in a folder with the test's environment and those changes, its standard
// output and error appended to a file. The destructor ends it by its id when it still runs.
class StartedProgram {
public:
    StartedProgram(std::vector<std::string> arguments, const std::filesystem::path& folder,
                   const EnvironmentChanges& changes, const std::filesystem::path& outputFile);
    // A child of this process that another program started (this process is its subreaper).
    explicit StartedProgram(pid_t adopted) : mPid(adopted) {}
    ~StartedProgram();
    StartedProgram(const StartedProgram&) = delete;
    StartedProgram& operator=(const StartedProgram&) = delete;

    // The process id; -1 when it could not be started.
    pid_t Pid() const { return mPid; }
    bool Started() const { return mPid > 0 || mExitCode.has_value(); }
    // Waits at most timeout for the exit: its code (128 + the signal when a signal ended it), or
    // nullopt while it still runs.
    std::optional<int> WaitForExit(std::chrono::milliseconds timeout);
    // SIGTERM, then SIGKILL when it has not ended within grace; the exit code.
    int Stop(std::chrono::seconds grace = std::chrono::seconds(20));

private:
    pid_t mPid = -1;
    std::optional<int> mExitCode;
};

// Runs a short program to its end with those environment changes; -1 when it could not be
// started or had not ended within timeout (it is then killed by its id).
int RunBriefly(std::vector<std::string> arguments, const EnvironmentChanges& changes, std::chrono::seconds timeout,
               std::string* output = nullptr);

// The children of this process by id and program name (their /proc entries).
std::vector<std::pair<pid_t, std::string>> ChildProcesses();
// The arguments a running process was started with.
std::vector<std::string> ProcessArguments(pid_t process);

// One player at one window of an X display. Screenshots go to a folder, numbered in the order
// they were kept: "NN-step.png" when the step's screen showed, "NN-step-FAILED.png" when it did
// not.
class WindowHarness {
public:
    using Check = std::function<bool(const Screenshot&)>;

    WindowHarness(std::string display, std::filesystem::path shots);

    // The program whose window is played: a wait ends at once, failed, when it has ended (null:
    // none).
    void Watch(StartedProgram* program) { mWatched = program; }
    // Where the log's last lines for a failure come from.
    void SetLogReader(std::function<std::vector<std::string>()> reader) { mLogReader = std::move(reader); }

    // Waits for a shown window of exactly that title and gives it the keyboard (windowfocus
    // --sync: Xvfb has no window manager to do it).
    bool FindWindow(const std::string& step, const std::string& title, std::chrono::seconds timeout);
    unsigned long Window() const { return mWindow; }
    // A left click at the pixel (window coordinates).
    bool Click(const std::string& step, int x, int y);
    // Types the text on the keyboard (into the window that has it).
    bool Type(const std::string& step, const std::string& text);
    // Presses and releases, presses, releases an X key (xdotool's key names: "Return", "Left").
    bool Key(const std::string& step, const std::string& key);
    bool KeyDown(const std::string& step, const std::string& key);
    bool KeyUp(const std::string& step, const std::string& key);

    // A screenshot of the window now (empty when it is not shown).
    Screenshot Shoot();
    // Keeps the last screenshot under the step's name.
    void Keep(const std::string& step);
    // Screenshots until the check holds (true; that screenshot is kept) or timeout has passed:
    // the test then fails naming the step, with the last screenshot kept and the log's last lines.
    bool WaitForScreen(const std::string& step, const Check& check, std::chrono::seconds timeout);
    // Reads the log until a line holds the text (true) or timeout has passed (a failure as above).
    bool WaitForLog(const std::string& step, const std::string& text, std::chrono::seconds timeout);
    // Fails the test naming the step and why, keeping the last screenshot and the log's tail.
    void Fail(const std::string& step, const std::string& why);

    const Screenshot& Last() const { return mLast; }
    const std::filesystem::path& ShotFolder() const { return mShots; }
    const std::string& Display() const { return mDisplay; }

private:
    bool Xdotool(const std::string& step, std::vector<std::string> arguments);
    // False, with the test failed, when the watched program has ended.
    bool StillRunning(const std::string& step);
    std::string LogTail() const;

    std::string mDisplay;
    std::filesystem::path mShots;
    std::function<std::vector<std::string>()> mLogReader;
    StartedProgram* mWatched = nullptr;
    unsigned long mWindow = 0;
    Screenshot mLast;
    int mKept = 0;
};
