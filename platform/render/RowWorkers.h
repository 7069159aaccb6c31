#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// A few threads that share out the rows of a picture: Start gives each thread one slice of the
// rows and returns at once, so that the caller can go on (the accumulation buffer sums a frame
// while the next one is drawn); Wait returns when every slice is done. One job runs at a time;
// Start and Wait are called from one thread.
class RowWorkers {
public:
    using Job = std::function<void(int firstRow, int rowCount)>;

    explicit RowWorkers(int threads);
    ~RowWorkers();
    RowWorkers(const RowWorkers&) = delete;
    RowWorkers& operator=(const RowWorkers&) = delete;

    // Runs job over rows 0 .. rows - 1, once the job before it has ended. Slices are
    // contiguous and in order of the threads; a thread whose slice is empty is not called.
    void Start(Job job, int rows);
    // Waits until the last job started has ended on every thread.
    void Wait();
    // Start, then Wait.
    void Run(Job job, int rows);

    int GetThreadCount() const { return mThreadCount; }

private:
    void RunThread(int index);

    const int mThreadCount;
    std::mutex mMutex;
    // One for each thread. Start wakes the first thread, which wakes the others: a wake-up costs
    // the waker a system call, which the caller then pays once.
    std::vector<std::condition_variable> mStarted;
    std::condition_variable mEnded;
    Job mJob;
    int mRows = 0;
    uint64_t mGeneration = 0;
    int mRunning = 0;
    bool mStopping = false;
    std::vector<std::thread> mThreads;
};
