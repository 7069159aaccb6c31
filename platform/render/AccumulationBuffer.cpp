#include "platform/render/AccumulationBuffer.h"

#include "platform/image/PngWriter.h"
#include "platform/render/GlRenderer.h"
#include "runtime/Log.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

namespace {

// Pictures waiting for a writer; more would only pile up memory when the disk is slower than
// the renderer.
constexpr size_t kMaxQueuedPictures = 4;
// Frames whose bytes a 16-bit sum holds (257 x 255 = 65535).
constexpr int kRecentFrames = 257;

int AdderThreads()
{
    // Summing is bound by memory more than by arithmetic: a few threads are all it can use.
    return std::clamp(int(std::thread::hardware_concurrency()), 1, 4);
}

using Bytes16 = uint8_t __attribute__((vector_size(16)));
using Sums16 = uint16_t __attribute__((vector_size(32)));

// sums[i] += bytes[i] for i < count, sixteen at a time.
void AddBytes(uint16_t* __restrict sums, const unsigned char* __restrict bytes, size_t count)
{
    size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        Bytes16 in;
        Sums16 sum;
        std::memcpy(&in, bytes + i, sizeof in);
        std::memcpy(&sum, sums + i, sizeof sum);
        sum += __builtin_convertvector(in, Sums16);
        std::memcpy(sums + i, &sum, sizeof sum);
    }
    for (; i < count; ++i) {
        sums[i] = uint16_t(sums[i] + bytes[i]);
    }
}

// sums[i] = bytes[i] for i < count, sixteen at a time.
void StoreBytes(uint16_t* __restrict sums, const unsigned char* __restrict bytes, size_t count)
{
    size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        Bytes16 in;
        std::memcpy(&in, bytes + i, sizeof in);
        const Sums16 sum = __builtin_convertvector(in, Sums16);
        std::memcpy(sums + i, &sum, sizeof sum);
    }
    for (; i < count; ++i) {
        sums[i] = bytes[i];
    }
}

} // namespace

AccumulationBuffer::AccumulationBuffer(int writerThreads)
    : mAdders(AdderThreads())
{
    for (int i = 0; i < std::max(writerThreads, 1); ++i) {
        mWriters.emplace_back([this] { RunWriter(); });
    }
}

AccumulationBuffer::~AccumulationBuffer()
{
    Flush();
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mStopping = true;
    }
    mChanged.notify_all();
    for (std::thread& writer : mWriters) {
        writer.join();
    }
}

bool AccumulationBuffer::Init(GlRenderer& renderer)
{
    if (mPictureAwaitingFrame.picture) {
        FinishFrameRead(); // from the renderer it was drawn by
    }
    mpRenderer = &renderer;
    return Init(renderer.GetWidth(), renderer.GetHeight());
}

bool AccumulationBuffer::Init(int width, int height)
{
    if (width < 1 || height < 1 || width > 16384 || height > 16384) {
        LogError("could not initialise the accumulation buffer for %ix%i", width, height);
        return false;
    }
    if (mPictureAwaitingFrame.picture) {
        FinishFrameRead();
    }
    mAdders.Wait();
    mReadPending = false;
    mWidth = width;
    mHeight = height;
    mRecentSums.assign(size_t(width) * size_t(height) * 4, 0);
    mSums.clear();
    Clear();
    return true;
}

bool AccumulationBuffer::Add()
{
    if (!mpRenderer || mpRenderer->GetWidth() != mWidth || mpRenderer->GetHeight() != mHeight || !CanAdd()) {
        return false;
    }
    // The frame before this one has been copied by the GL while this one was drawn: it is summed
    // now, and this one is copied while the caller draws the next.
    if (!FinishFrameRead()) {
        return false;
    }
    mpRenderer->StartFrameRead();
    mReadPending = true;
    return true;
}

const unsigned char* AccumulationBuffer::MapPendingFrame()
{
    // Mapping this frame gives back the one mapped before, which the adders may still be summing.
    mAdders.Wait();
    const unsigned char* frame = mpRenderer->MapFrameRead();
    if (!frame) {
        LogError("could not read a frame back for the accumulation buffer");
    }
    return frame;
}

bool AccumulationBuffer::FinishFrameRead()
{
    if (!mReadPending) {
        return true;
    }
    mReadPending = false;
    const unsigned char* frame = MapPendingFrame();
    // A picture that Save queued while this frame was being copied has it for its last;
    // otherwise the frame counts now.
    Step step;
    if (mPictureAwaitingFrame.picture) {
        step = std::exchange(mPictureAwaitingFrame, Step());
    } else if (frame) {
        step = PrepareStep(true, nullptr);
    }
    if (!frame) {
        if (step.picture) {
            DropPicture(step.picture);
        }
        return false;
    }
    step.frame = frame;
    step.bottomFirst = true;
    StartStep(step);
    return true;
}

bool AccumulationBuffer::Add(const unsigned char* rgba, int width, int height)
{
    if (!rgba || width != mWidth || height != mHeight || !FinishFrameRead() || !CanAdd()) {
        return false;
    }
    Step step = PrepareStep(true, nullptr);
    step.frame = rgba;
    StartStep(step);
    mAdders.Wait(); // the caller's frame is only lent for the call
    return true;
}

bool AccumulationBuffer::CanAdd() const
{
    // 2^24 frames of 255 are as much as a 32-bit sum holds.
    return !mRecentSums.empty() && GetFrameCount() < (1 << 24);
}

AccumulationBuffer::Step AccumulationBuffer::PrepareStep(bool frameComes, Picture* picture)
{
    Step step;
    if (frameComes) {
        if (mRecentFrames == kRecentFrames) {
            if (mSums.empty()) {
                mAdders.Wait();
                mSums.resize(size_t(mWidth) * size_t(mHeight) * 3);
            }
            step.fold = true;
            step.foldStores = !mHasOlderSums;
            mHasOlderSums = true;
            mRecentFrames = 0;
        }
        step.store = mRecentFrames == 0;
        ++mRecentFrames;
        ++mFrameCount;
    }
    if (picture) {
        step.picture = picture;
        step.frames = uint32_t(mFrameCount);
        step.withOlder = mHasOlderSums;
    }
    return step;
}

void AccumulationBuffer::StartStep(const Step& step)
{
    // Starts once the adders' last step has ended: steps change the sums in the order given.
    mAdders.Start([this, step](int firstRow, int rowCount) { RunStep(step, firstRow, rowCount); }, mHeight);
}

void AccumulationBuffer::RunStep(const Step& step, int firstRow, int rowCount)
{
    // Row by row, so that a picture's row is averaged while the last frame's sums of it are at hand.
    for (int y = firstRow; y < firstRow + rowCount; ++y) {
        if (step.frame) {
            SumRow(step, y);
        }
        if (step.picture) {
            AverageRow(step, y);
        }
    }
    if (step.picture) {
        bool ready;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            step.picture->rowsToAverage -= rowCount;
            ready = step.picture->rowsToAverage == 0;
        }
        if (ready) {
            mChanged.notify_all();
        }
    }
}

void AccumulationBuffer::SumRow(const Step& step, int y)
{
    const size_t stride = size_t(mWidth) * 4;
    uint16_t* recent = mRecentSums.data() + size_t(y) * stride;
    if (step.fold) {
        uint32_t* sums = mSums.data() + size_t(y) * size_t(mWidth) * 3;
        for (int x = 0; x < mWidth; ++x) {
            for (int c = 0; c < 3; ++c)
                sums[3 * x + c] = (step.foldStores ? 0u : sums[3 * x + c]) + recent[4 * x + c];
        }
    }
    const int row = step.bottomFirst ? mHeight - 1 - y : y;
    const unsigned char* bytes = step.frame + size_t(row) * stride;
    if (step.store) {
        StoreBytes(recent, bytes, stride);
    } else {
        AddBytes(recent, bytes, stride);
    }
}

void AccumulationBuffer::AverageRow(const Step& step, int y) const
{
    // Rounded to the nearest value, so that equal frames average to themselves. The TV mode's 16
    // frames make a power of two, which a shift divides by.
    const uint32_t count = step.frames, half = count / 2;
    const size_t first = size_t(y) * size_t(mWidth);
    const uint16_t* recent = mRecentSums.data() + 4 * first;
    unsigned char* out = step.picture->rgb.data() + 3 * first;
    if (step.withOlder) {
        const uint32_t* older = mSums.data() + 3 * first;
        for (int x = 0; x < mWidth; ++x, older += 3, recent += 4, out += 3) {
            for (int c = 0; c < 3; ++c)
                out[c] = static_cast<unsigned char>((older[c] + recent[c] + half) / count);
        }
    } else if ((count & (count - 1)) == 0) {
        const int shift = std::countr_zero(count);
        for (int x = 0; x < mWidth; ++x, recent += 4, out += 3) {
            for (int c = 0; c < 3; ++c)
                out[c] = static_cast<unsigned char>((recent[c] + half) >> shift);
        }
    } else {
        for (int x = 0; x < mWidth; ++x, recent += 4, out += 3) {
            for (int c = 0; c < 3; ++c)
                out[c] = static_cast<unsigned char>((recent[c] + half) / count);
        }
    }
}

bool AccumulationBuffer::Save(const String& name)
{
    // A picture saved before still waits for its last frame: it goes to the adders first.
    if (mPictureAwaitingFrame.picture && !FinishFrameRead()) {
        return false;
    }
    if (GetFrameCount() == 0) {
        LogError("could not save %s: no frames accumulated", name.c_str());
        return false;
    }
    Picture* picture = nullptr;
    {
        std::unique_lock<std::mutex> lock(mMutex);
        mChanged.wait(lock, [this] { return mPictures.size() < kMaxQueuedPictures; });
        std::unique_ptr<Picture> queued;
        if (!mSparePictures.empty()) {
            queued = std::move(mSparePictures.back());
            mSparePictures.pop_back();
        } else {
            queued = std::make_unique<Picture>();
        }
        queued->path = name.Std() + ".png";
        queued->width = mWidth;
        queued->height = mHeight;
        queued->rgb.resize(size_t(mWidth) * size_t(mHeight) * 3);
        queued->rowsToAverage = mHeight;
        picture = queued.get();
        mPictures.push_back(std::move(queued));
    }
    if (mReadPending) {
        // The last frame is still being copied, and the adders may still be summing the one
        // before: at the next Add (or Save, Flush, Init) one step sums it and averages the
        // picture, while the caller draws on.
        mPictureAwaitingFrame = PrepareStep(true, picture);
    } else {
        StartStep(PrepareStep(false, picture));
    }
    return true;
}

void AccumulationBuffer::DropPicture(Picture* picture)
{
    std::lock_guard<std::mutex> lock(mMutex);
    LogError("could not save %s: its last frame could not be read back", picture->path.c_str());
    ++mFailedWrites;
    auto queued = std::find_if(mPictures.begin(), mPictures.end(),
                               [picture](const std::unique_ptr<Picture>& p) { return p.get() == picture; });
    mSparePictures.push_back(std::move(*queued));
    mPictures.erase(queued);
    // The sums miss a frame that their count holds.
    mFrameCount = 0;
    mRecentFrames = 0;
    mHasOlderSums = false;
}

void AccumulationBuffer::Clear()
{
    // Nothing to wait for or zero: the next frame replaces the sums, after the steps before it.
    mHasOlderSums = false;
    mRecentFrames = 0;
    mFrameCount = 0;
    // A copy of a frame that a saved picture waits for is kept; any other is forgotten.
    mReadPending = mPictureAwaitingFrame.picture != nullptr;
}

void AccumulationBuffer::Flush()
{
    if (mPictureAwaitingFrame.picture) {
        FinishFrameRead();
    }
    mAdders.Wait();
    std::unique_lock<std::mutex> lock(mMutex);
    mChanged.wait(lock, [this] { return mPictures.empty() && mBusyWriters == 0; });
}

int AccumulationBuffer::GetFailedWrites()
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mFailedWrites;
}

void AccumulationBuffer::RunWriter()
{
    // One picture at a time, its bands one after another: the writers have the time of a
    // picture's frames for it, and the rasterizer keeps the processors the writers leave.
    PngWriter png;
    std::unique_lock<std::mutex> lock(mMutex);
    for (;;) {
        // Pictures are averaged in the order they were queued, so the first is the next ready.
        mChanged.wait(lock, [this] {
            return mPictures.empty() ? mStopping : mPictures.front()->rowsToAverage == 0;
        });
        if (mPictures.empty()) {
            return; // stopping, and nothing is left to write
        }
        std::unique_ptr<Picture> picture = std::move(mPictures.front());
        mPictures.pop_front();
        ++mBusyWriters;
        lock.unlock();
        mChanged.notify_all();
        const bool written =
            png.Write(picture->path.c_str(), picture->width, picture->height, 3, picture->rgb.data(), 1);
        lock.lock();
        --mBusyWriters;
        if (!written) {
            ++mFailedWrites;
        }
        mSparePictures.push_back(std::move(picture));
        mChanged.notify_all();
    }
}
