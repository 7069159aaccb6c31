/*
 * Runs one job at a time on a fixed set of threads under a single mutex. Start publishes the job,
 * the row count and a new generation, and sets the running count to the thread count. Each thread
 * wakes on a generation it has not yet seen, runs its slice outside the lock and decrements the
 * count; the last one wakes Wait. The destructor first waits for the current job, then sets the
 * stop flag and joins every thread.
 */
#include "platform/render/RowWorkers.h"

#include <algorithm>

RowWorkers::RowWorkers(int threads)
    : mThreadCount(std::max(threads, 1)), mStarted(size_t(mThreadCount))
{
    mThreads.reserve(size_t(mThreadCount));
    for (int i = 0; i < mThreadCount; ++i) {
        mThreads.emplace_back([this, i] { RunThread(i); });
    }
}

RowWorkers::~RowWorkers()
{
    Wait();
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mStopping = true;
    }
    for (std::condition_variable& started : mStarted) {
        started.notify_one();
    }
    for (std::thread& thread : mThreads) {
        thread.join();
    }
}

void RowWorkers::Start(Job job, int rows)
{
    std::unique_lock<std::mutex> lock(mMutex);
    mEnded.wait(lock, [this] { return mRunning == 0; });
    mJob = std::move(job);
    mRows = std::max(rows, 0);
    mRunning = mThreadCount;
    ++mGeneration;
    lock.unlock();
    mStarted[0].notify_one();
}

void RowWorkers::Wait()
{
    std::unique_lock<std::mutex> lock(mMutex);
    mEnded.wait(lock, [this] { return mRunning == 0; });
}

void RowWorkers::Run(Job job, int rows)
{
    Start(std::move(job), rows);
    Wait();
}

void RowWorkers::RunThread(int index)
{
    uint64_t seen = 0;
    std::unique_lock<std::mutex> lock(mMutex);
    for (;;) {
        mStarted[size_t(index)].wait(lock, [&] { return mStopping || mGeneration != seen; });
        if (mStopping) {
            return;
        }
        seen = mGeneration;
        // Computed in 64 bits to avoid overflow. For example, 10 rows over 4 threads give the
        // slices 0-2, 2-5, 5-7 and 7-10.
        const int first = int(int64_t(mRows) * index / mThreadCount);
        const int end = int(int64_t(mRows) * (index + 1) / mThreadCount);
        // The reference stays valid because Start replaces mJob only once every thread has
        // decremented mRunning.
        const Job& job = mJob;
        lock.unlock();
        if (index == 0) {
            for (size_t other = 1; other < mStarted.size(); ++other) {
                mStarted[other].notify_one();
            }
        }
        if (end > first) {
            job(first, end - first);
        }
        lock.lock();
        // A thread with an empty slice still decrements, so Wait ends only after all threads have
        // taken the generation.
        if (--mRunning == 0) {
            mEnded.notify_all();
        }
    }
}
