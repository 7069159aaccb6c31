#include "tools/updater/UpdaterLock.h"

#include "tests/support/ScopedWorkingDirectory.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// A second process that holds the lock until it is ended.
class LockHolder {
public:
    explicit LockHolder(const String& path)
    {
        int ready[2];
        EXPECT_EQ(pipe(ready), 0);
        mPid = fork();
        if (mPid == 0) {
            RunOnceLock lock;
            char held = lock.TryLock(path) ? 'y' : 'n';
            (void)!write(ready[1], &held, 1);
            pause();
            _exit(0);
        }
        close(ready[1]);
        char held = 0;
        EXPECT_EQ(read(ready[0], &held, 1), 1);
        EXPECT_EQ(held, 'y');
        close(ready[0]);
    }
    ~LockHolder() { Release(); }
    void Release()
    {
        if (mPid <= 0)
            return;
        kill(mPid, SIGKILL);
        waitpid(mPid, nullptr, 0);
        mPid = -1;
    }

private:
    pid_t mPid = -1;
};

} // namespace

TEST(UpdaterLock, SecondUpdaterGivesUpAfterItsAttempts)
{
    TempDir dir;
    ScopedWorkingDirectory inside(dir.Path());
    const String path = dir.File("updater.lock");
    LockHolder other(path);

    RunOnceLock lock;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(AcquireUpdaterMutex(lock, path, UpdaterLockTries{3, 50}, false));
    // Three attempts are two pauses apart.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
    EXPECT_FALSE(lock.IsLocked());
    EXPECT_NE(ReadFileBytes("updater.log").find(" Another Updater is still running. Exiting...\r\n"), std::string::npos);

    other.Release();
    EXPECT_TRUE(AcquireUpdaterMutex(lock, path, UpdaterLockTries{3, 50}, false));
    EXPECT_TRUE(lock.IsLocked());
}

TEST(UpdaterLock, WaitsForAnUpdaterThatIsEnding)
{
    TempDir dir;
    ScopedWorkingDirectory inside(dir.Path());
    const String path = dir.File("updater.lock");
    LockHolder other(path);
    std::thread ending([&other] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        other.Release();
    });
    RunOnceLock lock;
    EXPECT_TRUE(AcquireUpdaterMutex(lock, path, UpdaterLockTries{11, 50}, false));
    ending.join();
}

TEST(UpdaterLock, DefaultsAreElevenSecondlyAttempts)
{
    UpdaterLockTries tries;
    EXPECT_EQ(tries.attempts, 11);
    EXPECT_EQ(tries.pauseMs, 1000);
}
