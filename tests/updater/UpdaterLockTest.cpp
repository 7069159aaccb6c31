/*
 * Tests AcquireUpdaterMutex while a forked second process holds the same lock file. LockHolder
 * takes the lock in its child and keeps it until it kills the child. The tests pass
 * UpdaterLockTries with a pause callback that records or acts instead of sleeping, so attempts and
 * waits can be counted.
 */
#include "tools/updater/UpdaterLock.h"

#include "tests/support/ScopedWorkingDirectory.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// A second process that holds the lock until it is ended.
class LockHolder {
public:
    explicit LockHolder(const String& path)
    {
        // The pipe makes the constructor wait until the child has tried the lock, so a test starts
        // only while the lock is held.
        int ready[2];
        EXPECT_EQ(pipe(ready), 0);
        mPid = fork();
        if (mPid == 0) {
            RunOnceLock lock;
            char held = lock.TryLock(path) ? 'y' : 'n';
            (void)!write(ready[1], &held, 1);
            // The child blocks here until Release sends SIGKILL. _exit skips the exit handlers
            // inherited from the test process.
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
        // Reaping the child ensures it has ended, and its lock is gone, before Release returns.
        // Setting mPid to -1 makes a second call do nothing.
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
    std::vector<int> pauses;
    // Three attempts with 50 ms pauses. The pause callback records each wait instead of sleeping.
    UpdaterLockTries tries{3, 50};
    tries.pause = [&pauses](int milliseconds) { pauses.push_back(milliseconds); };
    EXPECT_FALSE(AcquireUpdaterMutex(lock, path, tries, false));
    // Three attempts are two pauses apart.
    EXPECT_EQ(pauses, (std::vector<int>{50, 50}));
    EXPECT_FALSE(lock.IsLocked());
    EXPECT_NE(ReadFileBytes("updater.log").find(" Another Updater is still running. Exiting...\r\n"), std::string::npos);

    other.Release();
    pauses.clear();
    // Once the holder is gone the first attempt succeeds, so no pause is taken.
    EXPECT_TRUE(AcquireUpdaterMutex(lock, path, tries, false));
    EXPECT_TRUE(lock.IsLocked());
    EXPECT_TRUE(pauses.empty());
}

TEST(UpdaterLock, WaitsForAnUpdaterThatIsEnding)
{
    TempDir dir;
    ScopedWorkingDirectory inside(dir.Path());
    const String path = dir.File("updater.lock");
    LockHolder other(path);
    // The other updater ends while this one waits between its second and third attempt.
    int pauses = 0;
    UpdaterLockTries tries{11, 50};
    // Releasing at the second pause ends the holder between the second and third attempts. The
    // third attempt succeeds, well within the 11 allowed.
    tries.pause = [&](int) {
        if (++pauses == 2)
            other.Release();
    };
    RunOnceLock lock;
    EXPECT_TRUE(AcquireUpdaterMutex(lock, path, tries, false));
    EXPECT_TRUE(lock.IsLocked());
    EXPECT_EQ(pauses, 2);
}

TEST(UpdaterLock, DefaultsAreElevenSecondlyAttempts)
{
    UpdaterLockTries tries;
    EXPECT_EQ(tries.attempts, 11);
    EXPECT_EQ(tries.pauseMs, 1000);
}
