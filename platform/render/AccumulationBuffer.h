#pragma once

#include "runtime/String.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

class GlRenderer;

// Sums rendered frames and saves their average as a picture: the motion blur of the TV mode,
// which blends several sub-frames into each video frame. Saving writes "<name>.png" (RGB, zlib
// level 1, SUB filter) on worker threads so that recording keeps up with the frames; at most a few
// pictures wait at a time (Save blocks while the queue is full), and every pending write is
// finished by Flush and by the destructor. Used from one thread; the workers only write files.
class AccumulationBuffer {
public:
    explicit AccumulationBuffer(int writerThreads = 2);
    ~AccumulationBuffer();
    AccumulationBuffer(const AccumulationBuffer&) = delete;
    AccumulationBuffer& operator=(const AccumulationBuffer&) = delete;

    // Sizes the buffer to the renderer's frame and clears it; Add() then reads that renderer.
    bool Init(GlRenderer& renderer);
    // Sizes the buffer for frames of width x height and clears it.
    bool Init(int width, int height);
    // Adds the renderer's current frame (read back into a reused buffer); false without a renderer.
    bool Add();
    // Adds a frame of RGBA rows from the top; false when its size is not the buffer's.
    bool Add(const unsigned char* rgba, int width, int height);
    // Queues the average of the frames added since the last Clear as "<name>.png"; false (after a
    // logged error) when nothing was added. Write failures are logged by the worker.
    bool Save(const String& name);
    // Forgets the added frames.
    void Clear();
    // Waits until every queued picture is written.
    void Flush();

    int GetFrameCount() const { return mFrameCount; }
    int GetWidth() const { return mWidth; }
    int GetHeight() const { return mHeight; }
    // Pictures that could not be written since construction.
    int GetFailedWrites();

private:
    struct Job {
        std::string path;
        int width, height;
        std::vector<unsigned char> rgb;
    };
    void RunWriter();

    GlRenderer* mpRenderer = nullptr;
    int mWidth = 0, mHeight = 0;
    int mFrameCount = 0;
    // Sums of the frames' bytes: those of the last frames in four 16-bit lanes per pixel (red in
    // the lowest; alpha is summed and never saved), added to a pixel in one 64-bit add; folded
    // into 32-bit sums per byte before a lane could overflow.
    std::vector<uint64_t> mRecentSums;
    int mRecentFrames = 0;
    std::vector<uint32_t> mSums;
    std::vector<unsigned char> mFrame;

    std::mutex mMutex;
    std::condition_variable mChanged;
    std::deque<Job> mJobs;
    std::vector<std::vector<unsigned char>> mSpareBuffers;
    int mBusyWriters = 0;
    int mFailedWrites = 0;
    bool mStopping = false;
    std::vector<std::thread> mWriters;
};
