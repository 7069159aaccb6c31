#pragma once

#include "platform/render/RowWorkers.h"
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
// finished by Flush and by the destructor. A frame of the renderer is summed on a few threads of
// its own while the caller draws the next one. Used from one thread.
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
    // Adds the renderer's current frame: the GL copies it while the caller draws the next frame,
    // and it is summed on the adders at the next Add or Save. False without a renderer, when its
    // frame is not the buffer's size, or when the frame before could not be read back.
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

    int GetFrameCount() const { return mFrameCount + (mReadPending ? 1 : 0); }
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
    // Sums a frame's rows firstRow .. firstRow + rowCount - 1 (counted from the top); a frame read
    // from the GL has its rows from the bottom. When fold is set, the rows' recent sums are first
    // moved into the 32-bit sums.
    void SumRows(const unsigned char* rgba, bool bottomFirst, bool fold, int firstRow, int rowCount);
    bool CanAdd() const;
    // Sums the frame whose read-back Add started, if any.
    bool FinishFrameRead();
    // Starts summing a frame once the one before it is summed; the frame must stay as it is
    // until the adders are done with it.
    bool StartSum(const unsigned char* rgba, bool bottomFirst);
    void AverageRows(unsigned char* rgb, int firstRow, int rowCount) const;
    void RunWriter();

    GlRenderer* mpRenderer = nullptr;
    int mWidth = 0, mHeight = 0;
    int mFrameCount = 0;
    // Sums of the frames' bytes: those of the last frames in 16 bits for each byte of the frame
    // (alpha is summed with the rest, since whole rows add faster, and never saved); folded into
    // 32-bit sums of red, green and blue before a 16-bit sum could overflow.
    std::vector<uint16_t> mRecentSums;
    int mRecentFrames = 0;
    std::vector<uint32_t> mSums;
    // The renderer's frames, read into one while the other is being summed.
    std::vector<unsigned char> mFrames[2];
    int mNextFrame = 0;
    // Add started a read-back of the renderer's frame that is not summed yet.
    bool mReadPending = false;

    std::mutex mMutex;
    std::condition_variable mChanged;
    std::deque<Job> mJobs;
    std::vector<std::vector<unsigned char>> mSpareBuffers;
    int mBusyWriters = 0;
    int mFailedWrites = 0;
    bool mStopping = false;
    std::vector<std::thread> mWriters;
    // Last, so that it stops before the buffers it works on go.
    RowWorkers mAdders;
};
