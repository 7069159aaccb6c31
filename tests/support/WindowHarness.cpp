/*
 * Starts and ends child processes with posix_spawnp, and drives an X window through the xdotool
 * command for end-to-end tests. Each child gets the test's environment with named variables set or
 * removed. StartedProgram keeps a long-lived child whose output is appended to a file, and learns
 * its end by polling waitpid. RunBriefly runs a short child to its end and can capture its
 * standard output through a temporary file. WindowHarness finds a window by title, sends input
 * with one xdotool run per step, and polls screenshots or log lines until a check holds or a
 * deadline passes. Every failure goes through Fail, which saves the last non-empty screenshot
 * under a numbered name and reports the step and the log's tail as a non-fatal gtest failure.
 */
#include "tests/support/WindowHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// The process's environment, read by ChangedEnvironment as the base for every child's.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
// How often a wait looks again for its evidence.
constexpr std::chrono::milliseconds kPoll(100);

// Builds a child's "NAME=value" list. For example, {"DISPLAY": ":5", "X": nullopt} replaces or
// adds DISPLAY and drops X. Entries without '=' are left out, a later duplicate name overwrites an
// earlier one, and the result comes out sorted by name because it passes through the map.
std::vector<std::string> ChangedEnvironment(const EnvironmentChanges& changes)
{
    std::map<std::string, std::string> all;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        const size_t equals = text.find('=');
        if (equals != std::string::npos)
            all[text.substr(0, equals)] = text.substr(equals + 1);
    }
    for (const auto& [name, value] : changes) {
        if (value)
            all[name] = *value;
        else
            all.erase(name);
    }
    std::vector<std::string> result;
    for (const auto& [name, value] : all)
        result.push_back(name + "=" + value);
    return result;
}

// The returned pointers point into texts, so texts must outlive them and must not be resized. The
// trailing null ends the list as posix_spawn requires.
std::vector<char*> Pointers(std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    for (std::string& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Starts the program (searched in PATH when its name holds no '/') with the file actions.
pid_t Spawn(std::vector<std::string> arguments, const EnvironmentChanges& changes,
            const posix_spawn_file_actions_t* actions)
{
    // These vectors live until Spawn returns, which covers the posix_spawnp call that reads them.
    std::vector<std::string> environment = ChangedEnvironment(changes);
    std::vector<char*> argv = Pointers(arguments);
    std::vector<char*> envp = Pointers(environment);
    // The PATH search uses the test's own PATH.
    pid_t child = -1;
    // Any spawn error, such as a program not found, gives -1 instead of a pid.
    return posix_spawnp(&child, argv[0], actions, nullptr, argv.data(), envp.data()) == 0 ? child : -1;
}

// Shell-style codes: a normal exit gives its status, death by SIGKILL (9) gives 137, and anything
// else gives -1.
int ExitCodeOf(int status)
{
    return WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

// Waits at most timeout for the child; its status when it ended.
std::optional<int> WaitFor(pid_t child, std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        int status = 0;
        // WNOHANG makes waitpid return 0 while the child still runs, so this loop polls every 20
        // ms instead of blocking past the deadline.
        const pid_t got = waitpid(child, &status, WNOHANG);
        if (got == child)
            return ExitCodeOf(status);
        // An error, for example a pid that is not a child or was already reaped, counts as ended
        // with -1 so callers stop waiting.
        if (got < 0)
            return -1;
        if (Clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as an empty string.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A file name made of the step's letters and digits.
std::string FileNameOf(const std::string& step)
{
    std::string name;
    for (char c : step)
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '-';
    return name;
}

} // namespace

StartedProgram::StartedProgram(std::vector<std::string> arguments, const std::filesystem::path& folder,
                               const EnvironmentChanges& changes, const std::filesystem::path& outputFile)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The order of the actions matters. stdin comes from /dev/null so the child never waits on the
    // terminal, fd 1 is opened before it is copied to fd 2, and both output streams land appended
    // in the same file.
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // A failed spawn leaves mPid at -1, so Started() is false and the destructor does nothing.
    mPid = Spawn(std::move(arguments), changes, &actions);
    posix_spawn_file_actions_destroy(&actions);
}

StartedProgram::~StartedProgram()
{
    // Waits only 5 s after SIGTERM before SIGKILL, shorter than Stop's default.
    if (mPid > 0)
        Stop(std::chrono::seconds(5));
}

std::optional<int> StartedProgram::WaitForExit(std::chrono::milliseconds timeout)
{
    if (mPid <= 0)
        return mExitCode;
    // A timeout of 0 checks once and returns at once. Once an exit is seen, mPid becomes -1 and
    // later calls return the stored code without calling waitpid again.
    mExitCode = WaitFor(mPid, timeout);
    if (mExitCode)
        mPid = -1;
    return mExitCode;
}

int StartedProgram::Stop(std::chrono::seconds grace)
{
    if (mPid > 0) {
        kill(mPid, SIGTERM);
        if (!WaitForExit(grace)) {
            kill(mPid, SIGKILL);
            // If even SIGKILL does not end the child within 60 s, mExitCode stays empty and Stop
            // returns -1.
            WaitForExit(std::chrono::seconds(60));
        }
    }
    return mExitCode.value_or(-1);
}

int RunBriefly(std::vector<std::string> arguments, const EnvironmentChanges& changes, std::chrono::seconds timeout,
               std::string* output)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "skirace-output-XXXXXX").string();
    // The temporary file is made only when the caller wants the output. If mkstemp fails, the
    // child's output is not captured and *output is left unchanged.
    const int file = output ? mkstemp(pattern.data()) : -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (file >= 0)
        posix_spawn_file_actions_adddup2(&actions, file, 1);
    const pid_t child = Spawn(std::move(arguments), changes, &actions);
    posix_spawn_file_actions_destroy(&actions);
    int code = -1;
    if (child > 0) {
        if (std::optional<int> ended = WaitFor(child, timeout)) {
            code = *ended;
        } else {
            // On a timeout the child is killed and reaped with a blocking waitpid so no zombie is
            // left, and code stays -1.
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
    }
    if (file >= 0) {
        // The file is read back by its path only after the child has ended, and then removed.
        close(file);
        *output = ReadAll(pattern);
        unlink(pattern.c_str());
    }
    return code;
}

std::vector<std::pair<pid_t, std::string>> ChildProcesses()
{
    std::vector<std::pair<pid_t, std::string>> children;
    const pid_t self = getpid();
    std::error_code ignored;
    // If /proc cannot be opened, the error goes into ignored and the list comes back empty.
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ignored)) {
        const std::string name = entry.path().filename().string();
        // Only the numeric entries of /proc are processes.
        if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit))
            continue;
        // "pid (comm) state ppid ...": the name may hold blanks and parentheses, so read from the last ')'.
        const std::string stat = ReadAll(entry.path() / "stat");
        const size_t open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos)
            continue;
        std::istringstream rest(stat.substr(close + 1));
        char state = 0;
        long parent = 0;
        // After the last ')' comes " S 1234 ...", which gives the state letter and then the parent
        // id that is compared with this process.
        if (rest >> state >> parent && parent == self)
            children.emplace_back(static_cast<pid_t>(std::stol(name)), stat.substr(open + 1, close - open - 1));
    }
    return children;
}

// Returns an empty list when the cmdline cannot be read.
std::vector<std::string> ProcessArguments(pid_t process)
{
    const std::string line = ReadAll("/proc/" + std::to_string(process) + "/cmdline");
    std::vector<std::string> arguments;
    size_t start = 0;
    while (start < line.size()) {
        // For "a\0b\0", the loop yields "a" (0..1) and "b" (2..3), then stops at 4 == size. A last
        // argument without a trailing NUL ends at size.
        const size_t end = std::min(line.find('\0', start), line.size());
        arguments.push_back(line.substr(start, end - start));
        start = end + 1;
    }
    return arguments;
}

WindowHarness::WindowHarness(std::string display, std::filesystem::path shots)
    : mDisplay(std::move(display)), mShots(std::move(shots))
{
    // Throws if the folder cannot be created, so every later Keep has a folder to write to.
    std::filesystem::create_directories(mShots);
}

bool WindowHarness::Xdotool(const std::string& step, std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), "xdotool");
    // Only xdotool's DISPLAY is set. A nonzero exit, a failed start or a run over 30 s all count
    // as failure.
    if (RunBriefly(arguments, {{"DISPLAY", mDisplay}}, std::chrono::seconds(30)) == 0)
        return true;
    std::string command;
    for (const std::string& argument : arguments)
        command += " " + argument;
    Fail(step, "xdotool did not do it:" + command);
    return false;
}

bool WindowHarness::StillRunning(const std::string& step)
{
    // With no watched program, waits only end by their own deadline.
    if (!mWatched)
        return true;
    const std::optional<int> ended = mWatched->WaitForExit(std::chrono::milliseconds(0));
    if (!ended)
        return true;
    Fail(step, "the program ended (exit code " + std::to_string(*ended) + ")");
    return false;
}

bool WindowHarness::FindWindow(const std::string& step, const std::string& title, std::chrono::seconds timeout)
{
    // Searched again and again rather than with --sync, which would wait for ever.
    const auto deadline = Clock::now() + timeout;
    // Reset first so a window found by an earlier call is never reused.
    mWindow = 0;
    while (!mWindow && Clock::now() < deadline) {
        std::string found;
        // The title is anchored at both ends of xdotool's name pattern, so it must match the whole
        // name. Characters special to that pattern keep their meaning.
        RunBriefly({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"}, {{"DISPLAY", mDisplay}},
                   std::chrono::seconds(10), &found);
        // No match prints nothing, which parses to 0. With several matches, strtoul stops at the
        // first newline and takes the first id.
        mWindow = std::strtoul(found.c_str(), nullptr, 10);
        if (!mWindow && !StillRunning(step))
            return false;
        if (!mWindow)
            std::this_thread::sleep_for(kPoll);
    }
    if (!mWindow) {
        Fail(step, "no window titled '" + title + "' was shown");
        return false;
    }
    // The focus step can also fail the step.
    return Xdotool(step, {"windowfocus", "--sync", std::to_string(mWindow)});
}

bool WindowHarness::Click(const std::string& step, int x, int y)
{
    // The coordinates are relative to the found window, so FindWindow must have succeeded first.
    // Button 1 is the left button.
    return Xdotool(step, {"mousemove", "--window", std::to_string(mWindow), std::to_string(x), std::to_string(y),
                          "click", "1"});
}

bool WindowHarness::Type(const std::string& step, const std::string& text)
{
    // Waits 40 ms between keystrokes.
    return Xdotool(step, {"type", "--delay", "40", text});
}

bool WindowHarness::Key(const std::string& step, const std::string& key)
{
    return Xdotool(step, {"key", key});
}

bool WindowHarness::KeyDown(const std::string& step, const std::string& key)
{
    return Xdotool(step, {"keydown", key});
}

bool WindowHarness::KeyUp(const std::string& step, const std::string& key)
{
    return Xdotool(step, {"keyup", key});
}

Screenshot WindowHarness::Shoot()
{
    Screenshot shot = GrabWindow(mDisplay, mWindow);
    // An empty grab leaves mLast alone, so Keep and Fail still have the last picture that showed.
    if (!shot.Empty())
        mLast = shot;
    return shot;
}

void WindowHarness::Keep(const std::string& step)
{
    char number[16];
    // The counter advances even when nothing is saved. The first kept shot is "01-", and past 99
    // the number simply grows to three digits.
    std::snprintf(number, sizeof number, "%02d-", ++mKept);
    // SaveScreenshot writes nothing while mLast is still empty.
    SaveScreenshot(mLast, (mShots / (number + FileNameOf(step) + ".png")).string());
}

bool WindowHarness::WaitForScreen(const std::string& step, const Check& check, std::chrono::seconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        const Screenshot shot = Shoot();
        // At least one shot is checked even with a timeout of 0. The deadline is tested only after
        // the check and the liveness test.
        if (!shot.Empty() && check(shot)) {
            Keep(step);
            return true;
        }
        if (!StillRunning(step))
            return false;
        if (Clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(kPoll);
    }
    Fail(step, "the screen did not show within " + std::to_string(timeout.count()) + " s");
    return false;
}

bool WindowHarness::WaitForLog(const std::string& step, const std::string& text, std::chrono::seconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        if (mLogReader) {
            // The reader is called on every poll and its whole output is searched again, so lines
            // already seen match as well.
            for (const std::string& line : mLogReader())
                if (line.find(text) != std::string::npos)
                    return true;
        }
        if (!StillRunning(step))
            return false;
        if (Clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(kPoll);
    }
    // A fresh shot before failing, so the kept picture shows the screen at the deadline.
    Shoot();
    Fail(step, "the log did not say '" + text + "' within " + std::to_string(timeout.count()) + " s");
    return false;
}

void WindowHarness::Fail(const std::string& step, const std::string& why)
{
    Keep(step + "-FAILED");
    // ADD_FAILURE does not stop the test, so callers return false and the test decides whether to
    // go on.
    ADD_FAILURE() << "step '" << step << "': " << why << "\nlast screenshot in " << mShots.string()
                  << "\nthe log's last lines:\n"
                  << LogTail();
}

std::string WindowHarness::LogTail() const
{
    if (!mLogReader)
        return "(no log)\n";
    const std::vector<std::string> lines = mLogReader();
    const size_t first = lines.size() > 30 ? lines.size() - 30 : 0;
    std::string tail;
    // What the program said of its display before those lines: a window that never shows is often
    // one that could not be opened (the program then draws headless).
    for (size_t i = 0; i < first; ++i)
        if (lines[i].find("not available") != std::string::npos || lines[i].find("headless") != std::string::npos ||
            lines[i].find("could not open display") != std::string::npos)
            tail += "  " + lines[i] + "\n";
    if (!tail.empty())
        tail += "  ...\n";
    for (size_t i = first; i < lines.size(); ++i)
        tail += "  " + lines[i] + "\n";
    return tail;
}
