#pragma once

#include "platform/render/RowWorkers.h"
#include "runtime/String.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class GlRenderer;

// Sums rendered frames and saves their average as a picture: the motion blur of the TV mode,
// which blends several sub-frames into each video frame. Saving writes "<name>.png" (RGB, zlib
// level 1, SUB filter) on worker threads so that recording keeps up with the frames; at most a few
// pictures wait at a time (Save blocks while the queue is full), and every pending write is
// finished by Flush and by the destructor. Frames are summed, and a saved picture averaged, on a
// few threads of its own while the caller draws the next frame. Used from one thread.
class AccumulationBuffer {
public:
    explicit AccumulationBuffer(int writerThreads = 2);
    ~AccumulationBuffer();
    AccumulationBuffer(const AccumulationBuffer&) = delete;
    AccumulationBuffer& operator=(const AccumulationBuffer&) = delete;

    // Sizes the buffer to the renderer's frame and clears it; Add() then reads that renderer,
    // which must outlive the buffer or its next Init.
    bool Init(GlRenderer& renderer);
    // Sizes the buffer for frames of width x height and clears it.
    bool Init(int width, int height);
    // Adds the renderer's current frame: the GL copies it while the caller draws the next frame,
    // and it is summed on the adders from the next Add or Save on. False without a renderer, when
    // its frame is not the buffer's size, or when the frame before could not be read back.
    bool Add();
    // Adds a frame of RGBA rows from the top; false when its size is not the buffer's.
    bool Add(const unsigned char* rgba, int width, int height);
    // Queues the average of the frames added since the last Clear as "<name>.png"; false (after a
    // logged error) when nothing was added. The adders average it while the caller goes on, and a
    // writer writes it then. Write failures are logged by the writer.
    bool Save(const String& name);
    // Forgets the added frames.
    void Clear();
    // Waits until every queued picture is written and the adders are done with the renderer's
    // frame.
    void Flush();

    int GetFrameCount() const { return mFrameCount + (mReadPending && !mPictureAwaitingFrame.picture ? 1 : 0); }
    int GetWidth() const { return mWidth; }
    int GetHeight() const { return mHeight; }
    // Pictures that could not be written since construction.
    int GetFailedWrites();

private:
    // A picture queued by Save: its rows are averaged by the adders, then a writer takes it.
    struct Picture {
        std::string path;
        int width = 0, height = 0;
        std::vector<unsigned char> rgb;
        int rowsToAverage = 0; // guarded by mMutex; the picture is ready at 0
    };
    // One job of the adders: a frame to sum (null for none), then the picture to average (null
    // for none), with the state of the sums it works on.
    struct Step {
        const unsigned char* frame = nullptr;
        bool bottomFirst = false; // the GL's order of the rows
        bool store = false;     // the frame replaces the recent sums instead of adding to them
        bool fold = false;      // the recent sums go into the 32-bit sums before the frame comes
        bool foldStores = false; // and replace them
        Picture* picture = nullptr;
        uint32_t frames = 0;     // the frames the picture averages
        bool withOlder = false;  // the 32-bit sums hold some of them
    };
    void RunStep(const Step& step, int firstRow, int rowCount);
    void SumRow(const Step& step, int y);
    void AverageRow(const Step& step, int y) const;
    bool CanAdd() const;
    // Maps the frame whose copy Add started, once the adders are done with the one before; null
    // after a logged error.
    const unsigned char* MapPendingFrame();
    // Sums the frame whose copy Add started, if any.
    bool FinishFrameRead();
    // Counts the frame that comes, if one does, and says how the adders treat it and the picture
    // (null for none); the step's frame is the caller's to fill in.
    Step PrepareStep(bool frameComes, Picture* picture);
    // Starts the adders on a step (its frame must stay as it is until they are done with it).
    void StartStep(const Step& step);
    // Forgets a queued picture whose last frame was lost, and the frames it had: a failed write.
    void DropPicture(Picture* picture);
    void RunWriter();

    GlRenderer* mpRenderer = nullptr;
    int mWidth = 0, mHeight = 0;
    int mFrameCount = 0;
    // Sums of the frames' bytes: those of the last frames in 16 bits for each byte of the frame
    // (alpha is summed with the rest, since whole rows add faster, and never saved); folded into
    // 32-bit sums of red, green and blue before a 16-bit sum could overflow. They are not zeroed:
    // the first frame after a Clear or a fold replaces the recent sums, the first fold replaces
    // the 32-bit ones.
    std::vector<uint16_t> mRecentSums;
    int mRecentFrames = 0;
    std::vector<uint32_t> mSums;
    bool mHasOlderSums = false;
    // Add started a copy of the renderer's frame that is not summed yet.
    bool mReadPending = false;
    // The step of the picture Save queued while that copy was pending: the copy's frame is its
    // last (no picture when none waits).
    Step mPictureAwaitingFrame;

    std::mutex mMutex;
    std::condition_variable mChanged;
    std::deque<std::unique_ptr<Picture>> mPictures;
    std::vector<std::unique_ptr<Picture>> mSparePictures;
    int mBusyWriters = 0;
    int mFailedWrites = 0;
    bool mStopping = false;
    std::vector<std::thread> mWriters;
    // Last, so that it stops before the buffers it works on go.
    RowWorkers mAdders;
};
