/*
 * Runs the updater as a child process through posix_spawn, with its standard output on a pipe, and
 * turns its exit code and output into a State. Check splits the command line, appends the updater
 * options from the program's own command line, spawns the child and hands the pipe's read end to a
 * detached thread running RunCheck. The query and that thread share one Shared block through
 * shared_ptr: its lock guards pid, cancelled and versionHash, while state is atomic so that
 * GetState reads it without the lock. Cancel marks the block and signals the child; RunCheck still
 * reaps it and writes the final state.
 */
#include "platform/network/UpdateQuery.h"
#include "runtime/ChildSignals.h"

#include "runtime/Command.h"
#include "runtime/Log.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// The most standard output read from the updater; it writes 32 digits.
constexpr size_t kMaxOutputBytes = 1024 * 1024;
constexpr int kHashDigits = 32;

// Guards gProgramCommandLine, which SetProgramCommandLine writes and GetUpdaterOptions reads.
std::mutex gProgramLock;
String gProgramCommandLine;

std::vector<std::string> SplitCommandLine(const String& commandLine)
{
    std::vector<std::string> tokens;
    std::string text = commandLine.Std();
    char* position = nullptr;
    for (char* token = NextToken(text.data(), " \t", position); token; token = NextToken(nullptr, " \t", position))
        tokens.emplace_back(token);
    return tokens;
}

// The updater's output when it found the installation up to date: the hash, and at most a line end.
bool ReadVersionHash(const std::string& output, String& hash)
{
    std::string text = output;
    // Strips one trailing LF, then one CR, so a 32-digit line ending in CR LF, LF, CR or nothing
    // passes; a line of any other length fails.
    if (text.size() >= 1 && text.back() == '\n')
        text.pop_back();
    if (text.size() >= 1 && text.back() == '\r')
        text.pop_back();
    if (text.size() != kHashDigits)
        return false;
    // Both letter cases are accepted and kept as written.
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return false;
    }
    hash = String(text);
    return true;
}

} // namespace

struct UpdateQuery::Shared {
    std::mutex lock;
    pid_t pid = -1; // while the child runs and is not reaped
    bool cancelled = false;
    std::atomic<int> state{STATE_PENDING};
    String versionHash;
};

namespace {

void RunCheck(std::shared_ptr<UpdateQuery::Shared> shared, int outputFd)
{
    std::string output;
    bool overlong = false;
    while (true) {
        pollfd entry{outputFd, POLLIN, 0};
        // A timeout or a failed poll just polls again. The loop ends only when read reports end of
        // file, which comes once every write end is closed, or an error other than EINTR.
        if (::poll(&entry, 1, 50) <= 0)
            continue;
        char buffer[4096];
        ssize_t got = ::read(outputFd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        // Once 1 MiB is kept, a further chunk marks the output overlong, and an overlong output
        // counts as a failed check.
        if (output.size() + static_cast<size_t>(got) > kMaxOutputBytes)
            overlong = true; // drained, not kept, so the child never blocks on a full pipe
        else
            output.append(buffer, static_cast<size_t>(got));
    }
    ::close(outputFd);

    int status = 0;
    while (true) {
        std::lock_guard<std::mutex> guard(shared->lock);
        // Reaping happens under the lock, and pid becomes -1 in the same critical section, so
        // Cancel never signals a pid after it was reaped.
        pid_t reaped = ::waitpid(shared->pid, &status, WNOHANG);
        if (reaped == shared->pid || (reaped < 0 && errno != EINTR)) {
            // A waitpid error other than EINTR ends the wait with status -1, which becomes exit
            // code -1.
            if (reaped < 0)
                status = -1;
            shared->pid = -1;
            break;
        }
        // Unlocked between polls, so that Cancel can still reach the child.
        shared->lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        shared->lock.lock();
    }

    std::lock_guard<std::mutex> guard(shared->lock);
    // Exit code -1 stands for any end that is not a normal exit, such as one caused by Cancel's
    // SIGTERM.
    int exitCode = (status >= 0 && WIFEXITED(status)) ? WEXITSTATUS(status) : -1;
    int state = UpdateQuery::STATE_FAILED;
    // A cancelled check stays failed whatever the child reported, matching the state Cancel
    // already set.
    if (shared->cancelled) {
        state = UpdateQuery::STATE_FAILED;
    } else if (exitCode == 0 && !overlong && ReadVersionHash(output, shared->versionHash)) {
        state = UpdateQuery::STATE_UP_TO_DATE;
    } else if (exitCode == 3) {
        state = UpdateQuery::STATE_OFFLINE;
    } else {
        LogError("update check failed (exit code %d)", exitCode);
    }
    // The state is written last, under the lock, so a reader that sees STATE_UP_TO_DATE and then
    // locks in GetVersionHash finds the hash already stored.
    shared->state = state;
}

} // namespace

void UpdateQuery::SetProgramCommandLine(const String& commandLine)
{
    std::lock_guard<std::mutex> guard(gProgramLock);
    gProgramCommandLine = commandLine;
}

std::vector<std::pair<String, String>> UpdateQuery::GetUpdaterOptions()
{
    std::lock_guard<std::mutex> guard(gProgramLock);
    Command own(gProgramCommandLine.c_str());
    std::vector<std::pair<String, String>> options;
    for (const char* option : {"language", "edition", "endowment"}) {
        String value;
        // The option is looked up without its dash and handed on with one: "language" becomes
        // "-language".
        if (own.String(option, value))
            options.emplace_back(String(std::string("-") + option), value);
    }
    return options;
}

std::shared_ptr<UpdateQuery> UpdateQuery::Check(const String& commandLine, TaskManager&)
{
    auto shared = std::make_shared<Shared>();
    // make_shared cannot reach the private constructor, so the query is created with new.
    std::shared_ptr<UpdateQuery> query(new UpdateQuery(shared));

    std::vector<std::string> arguments = SplitCommandLine(commandLine);
    // Each early failure sets STATE_FAILED directly, so the query is returned already finished and
    // no thread runs.
    if (arguments.empty()) {
        LogError("update check: no program");
        shared->state = STATE_FAILED;
        return query;
    }
    std::string program = arguments[0];
    if (program.find('/') == std::string::npos)
        program = "./" + program;
    for (const auto& [flag, value] : GetUpdaterOptions()) {
        // An option is added only when no argument equals its flag exactly: "updater -check
        // -language en" keeps its own language and gets only the other options appended.
        bool named = false;
        for (const std::string& argument : arguments)
            named = named || argument == flag.Std();
        if (!named) {
            arguments.push_back(flag.Std());
            arguments.push_back(value.Std());
        }
    }
    std::vector<char*> argv;
    // argv points into arguments, which must stay alive and unchanged until posix_spawn returns.
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    int pipeFds[2];
    // O_CLOEXEC keeps both pipe ends out of the child, except the copy of the write end on its
    // standard output, which the dup2 action leaves without the flag.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        LogError("update check: could not make a pipe");
        shared->state = STATE_FAILED;
        return query;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard input is /dev/null, so it cannot wait on console input.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    SetDefaultChildSignals(&attributes);
    pid_t pid = -1;
    int result = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(pipeFds[1]);
    if (result != 0) {
        ::close(pipeFds[0]);
        LogError("update check: could not start %s", program.c_str());
        shared->state = STATE_FAILED;
        return query;
    }
    // pid is stored before the thread starts, so RunCheck and later calls of Cancel see it.
    shared->pid = pid;
    // The thread holds its own reference, so releasing the query never waits for the child.
    std::thread(RunCheck, shared, pipeFds[0]).detach();
    return query;
}

UpdateQuery::~UpdateQuery()
{
    // Releasing the last query reference signals a running child; the detached thread keeps Shared
    // alive until it has reaped that child.
    Cancel();
}

int UpdateQuery::GetState() const
{
    return mShared->state;
}

String UpdateQuery::GetVersionHash() const
{
    std::lock_guard<std::mutex> guard(mShared->lock);
    // The hash is returned only for an up-to-date check, read under the lock that RunCheck holds
    // while writing it.
    return mShared->state == STATE_UP_TO_DATE ? mShared->versionHash : String();
}

void UpdateQuery::Cancel()
{
    std::lock_guard<std::mutex> guard(mShared->lock);
    // Only a pending check is cancelled, so a second call, or a call after the check ended, does
    // nothing.
    if (mShared->state != STATE_PENDING)
        return;
    mShared->cancelled = true;
    mShared->state = STATE_FAILED;
    // pid is -1 after reaping, so an already reaped child is never signalled.
    if (mShared->pid > 0)
        ::kill(mShared->pid, SIGTERM);
}
