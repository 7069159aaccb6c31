#include "runtime/WatchdogChild.h"
#include "runtime/ChildSignals.h"

#include "runtime/Command.h"
#include "runtime/Log.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

void CloseIfOpen(int& fd)
{
    if (fd >= 0)
        close(fd);
    fd = -1;
}

// Moves fd to a number above the standard descriptors, close-on-exec. A pipe end that landed on
// 0, 1 or 2 (the server runs with one of them closed) would otherwise be clobbered by the child's
// redirections, and dup2 onto itself would leave close-on-exec set.
bool MoveAboveStandardDescriptors(int& fd)
{
    if (fd > 2)
        return true;
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (moved < 0)
        return false;
    close(fd);
    fd = moved;
    return true;
}

class SpawnSetup {
public:
    SpawnSetup()
    {
        mActionsReady = posix_spawn_file_actions_init(&mActions) == 0;
        mAttributesReady = posix_spawnattr_init(&mAttributes) == 0;
    }
    ~SpawnSetup()
    {
        if (mActionsReady)
            posix_spawn_file_actions_destroy(&mActions);
        if (mAttributesReady)
            posix_spawnattr_destroy(&mAttributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    // The child's standard input from childInput, standard output and error into childOutput; every
    // signal back to its default and none blocked, whatever this process ignores or blocks.
    bool Prepare(int childInput, int childOutput)
    {
        if (!mActionsReady || !mAttributesReady)
            return false;
        return posix_spawn_file_actions_adddup2(&mActions, childInput, STDIN_FILENO) == 0 &&
               posix_spawn_file_actions_adddup2(&mActions, childOutput, STDOUT_FILENO) == 0 &&
               posix_spawn_file_actions_adddup2(&mActions, childOutput, STDERR_FILENO) == 0 &&
               SetDefaultChildSignals(&mAttributes);
    }

    posix_spawn_file_actions_t* Actions() { return &mActions; }
    posix_spawnattr_t* Attributes() { return &mAttributes; }

private:
    posix_spawn_file_actions_t mActions;
    posix_spawnattr_t mAttributes;
    bool mActionsReady = false;
    bool mAttributesReady = false;
};

std::vector<std::string> SplitCommandLine(const String& commandLine)
{
    std::string buffer = commandLine.Std();
    std::vector<std::string> tokens;
    char* position = nullptr;
    for (char* token = NextToken(buffer.data(), " \t", position); token;
         token = NextToken(nullptr, " \t", position))
        tokens.emplace_back(token);
    return tokens;
}

} // namespace

WatchdogChild::~WatchdogChild()
{
    CloseIfOpen(mInputFd);
    CloseIfOpen(mOutputFd);
}

bool StartChildProcess(const String& commandLine, pid_t& pid, int& inputFd, int& outputFd)
{
    // [0] is the read end, [1] the write end; all four close on exec, the child gets its two ends
    // through the redirections only.
    int inputPipe[2] = {-1, -1};
    int outputPipe[2] = {-1, -1};
    auto closeAll = [&] {
        CloseIfOpen(inputPipe[0]);
        CloseIfOpen(inputPipe[1]);
        CloseIfOpen(outputPipe[0]);
        CloseIfOpen(outputPipe[1]);
    };
    if (pipe2(inputPipe, O_CLOEXEC) != 0 || pipe2(outputPipe, O_CLOEXEC) != 0) {
        LogError("WinWatchdogServer: could not create pipe");
        closeAll();
        return false;
    }
    bool ready = MoveAboveStandardDescriptors(inputPipe[0]) && MoveAboveStandardDescriptors(inputPipe[1]) &&
                 MoveAboveStandardDescriptors(outputPipe[0]) && MoveAboveStandardDescriptors(outputPipe[1]);
    // Reading a child never waits: the server takes what has arrived and comes back later.
    if (!ready || fcntl(outputPipe[0], F_SETFL, fcntl(outputPipe[0], F_GETFL) | O_NONBLOCK) != 0) {
        LogError("WinWatchdogServer: could not duplicate handles");
        closeAll();
        return false;
    }

    std::vector<std::string> tokens = SplitCommandLine(commandLine);
    std::vector<char*> argv;
    for (std::string& token : tokens)
        argv.push_back(token.data());
    argv.push_back(nullptr);

    SpawnSetup setup;
    pid_t started = -1;
    // posix_spawnp reports a program that cannot be executed as its result (glibc execs in a
    // vfork-like child and passes the exec error back), so a missing program is a start failure,
    // not a child that exits with 127.
    int failure = tokens.empty() ? ENOENT : !setup.Prepare(inputPipe[0], outputPipe[1]) ? EINVAL : 0;
    if (failure == 0)
        failure = posix_spawnp(&started, argv[0], setup.Actions(), setup.Attributes(), argv.data(), environ);
    if (failure != 0) {
        LogErrorW(L"WinWatchdogServer: could not create process");
        closeAll();
        // The caller may name the reason.
        errno = failure;
        return false;
    }

    CloseIfOpen(inputPipe[0]);
    CloseIfOpen(outputPipe[1]);
    pid = started;
    inputFd = inputPipe[1];
    outputFd = outputPipe[0];
    return true;
}

bool ChildHasEnded(WatchdogChild& child, int& exitCode)
{
    if (child.mPid <= 0) {
        exitCode = kWatchdogStatusUnknown;
        return true;
    }
    int status = 0;
    pid_t reaped;
    do {
        reaped = waitpid(child.mPid, &status, WNOHANG);
    } while (reaped < 0 && errno == EINTR);
    if (reaped == 0)
        return false;
    if (reaped < 0) {
        // ECHILD: the child is gone but its status went elsewhere; it must not count as running.
        LogError("WinWatchdogServer: could not read exit status of %s", child.mName.c_str());
        exitCode = kWatchdogStatusUnknown;
    } else if (WIFEXITED(status)) {
        exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        exitCode = kWatchdogSignalBase + WTERMSIG(status);
    } else {
        exitCode = kWatchdogStatusUnknown;
    }
    child.mPid = -1;
    return true;
}

bool WriteAll(int fd, const String& text)
{
    const char* data = text.c_str();
    size_t left = static_cast<size_t>(text.GetLength());
    while (left > 0) {
        ssize_t written = write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        left -= static_cast<size_t>(written);
    }
    return true;
}
