#include "platform/render/AccumulationBuffer.h"

#include "platform/image/PngWriter.h"
#include "platform/render/GlRenderer.h"
#include "runtime/Log.h"

#include <algorithm>
#include <bit>
#include <cstring>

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
    mAdders.Wait();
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
    mpRenderer = &renderer;
    return Init(renderer.GetWidth(), renderer.GetHeight());
}

bool AccumulationBuffer::Init(int width, int height)
{
    if (width < 1 || height < 1 || width > 16384 || height > 16384) {
        LogError("could not initialise the accumulation buffer for %ix%i", width, height);
        return false;
    }
    mAdders.Wait();
    mReadPending = false;
    mWidth = width;
    mHeight = height;
    mRecentSums.assign(size_t(width) * size_t(height) * 4, 0);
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

bool AccumulationBuffer::FinishFrameRead()
{
    if (!mReadPending) {
        return true;
    }
    mReadPending = false;
    // The frame before this one may still be summed from the other buffer.
    std::vector<unsigned char>& frame = mFrames[mNextFrame];
    mNextFrame ^= 1;
    if (!mpRenderer->FinishFrameRead(frame)) {
        LogError("could not read a frame back for the accumulation buffer");
        return false;
    }
    return StartSum(frame.data(), true);
}

bool AccumulationBuffer::Add(const unsigned char* rgba, int width, int height)
{
    if (!rgba || width != mWidth || height != mHeight || !FinishFrameRead()) {
        return false;
    }
    const bool started = StartSum(rgba, false);
    mAdders.Wait(); // the caller's frame is only lent for the call
    return started;
}

bool AccumulationBuffer::CanAdd() const
{
    // 2^24 frames of 255 are as much as a 32-bit sum holds.
    return !mRecentSums.empty() && GetFrameCount() < (1 << 24);
}

bool AccumulationBuffer::StartSum(const unsigned char* rgba, bool bottomFirst)
{
    if (!CanAdd()) {
        return false;
    }
    mAdders.Wait();
    const bool fold = mRecentFrames == kRecentFrames;
    if (fold) {
        mSums.resize(size_t(mWidth) * size_t(mHeight) * 3, 0u);
        mRecentFrames = 0;
    }
    mAdders.Start([this, rgba, bottomFirst, fold](int firstRow, int rowCount) {
        SumRows(rgba, bottomFirst, fold, firstRow, rowCount);
    }, mHeight);
    ++mRecentFrames;
    ++mFrameCount;
    return true;
}

void AccumulationBuffer::SumRows(const unsigned char* rgba, bool bottomFirst, bool fold, int firstRow, int rowCount)
{
    const size_t stride = size_t(mWidth) * 4;
    for (int y = firstRow; y < firstRow + rowCount; ++y) {
        uint16_t* recent = mRecentSums.data() + size_t(y) * stride;
        if (fold) {
            uint32_t* sums = mSums.data() + size_t(y) * size_t(mWidth) * 3;
            for (int x = 0; x < mWidth; ++x) {
                for (int c = 0; c < 3; ++c)
                    sums[3 * x + c] += recent[4 * x + c];
            }
            std::fill(recent, recent + stride, uint16_t(0));
        }
        const int row = bottomFirst ? mHeight - 1 - y : y;
        AddBytes(recent, rgba + size_t(row) * stride, stride);
    }
}

bool AccumulationBuffer::Save(const String& name)
{
    if (!FinishFrameRead()) {
        return false;
    }
    if (mFrameCount == 0) {
        LogError("could not save %s: no frames accumulated", name.c_str());
        return false;
    }
    std::vector<unsigned char> rgb;
    {
        std::unique_lock<std::mutex> lock(mMutex);
        mChanged.wait(lock, [this] { return mJobs.size() < kMaxQueuedPictures; });
        if (!mSpareBuffers.empty()) {
            rgb = std::move(mSpareBuffers.back());
            mSpareBuffers.pop_back();
        }
    }
    rgb.resize(size_t(mWidth) * size_t(mHeight) * 3);
    unsigned char* out = rgb.data();
    mAdders.Run([this, out](int firstRow, int rowCount) { AverageRows(out, firstRow, rowCount); }, mHeight);
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mJobs.push_back(Job{name.Std() + ".png", mWidth, mHeight, std::move(rgb)});
    }
    mChanged.notify_all();
    return true;
}

void AccumulationBuffer::AverageRows(unsigned char* rgb, int firstRow, int rowCount) const
{
    // Rounded to the nearest value, so that equal frames average to themselves. The TV mode's 16
    // frames make a power of two, which a shift divides by.
    const uint32_t count = uint32_t(mFrameCount), half = count / 2;
    const size_t first = size_t(firstRow) * size_t(mWidth), pixels = size_t(rowCount) * size_t(mWidth);
    const uint16_t* recent = mRecentSums.data() + 4 * first;
    unsigned char* out = rgb + 3 * first;
    if (!mSums.empty()) {
        const uint32_t* older = mSums.data() + 3 * first;
        for (size_t i = 0; i < pixels; ++i, older += 3, recent += 4, out += 3) {
            for (int c = 0; c < 3; ++c)
                out[c] = static_cast<unsigned char>((older[c] + recent[c] + half) / count);
        }
    } else if ((count & (count - 1)) == 0) {
        const int shift = std::countr_zero(count);
        for (size_t i = 0; i < pixels; ++i, recent += 4, out += 3) {
            for (int c = 0; c < 3; ++c)
                out[c] = static_cast<unsigned char>((recent[c] + half) >> shift);
        }
    } else {
        for (size_t i = 0; i < pixels; ++i, recent += 4, out += 3) {
            for (int c = 0; c < 3; ++c)
                out[c] = static_cast<unsigned char>((recent[c] + half) / count);
        }
    }
}

void AccumulationBuffer::Clear()
{
    mAdders.Wait();
    // Zeroed by the adders while the caller draws on; the next sum waits for them.
    if (!mRecentSums.empty()) {
        mAdders.Start([this](int firstRow, int rowCount) {
            const size_t stride = size_t(mWidth) * 4;
            std::fill(mRecentSums.begin() + ptrdiff_t(size_t(firstRow) * stride),
                      mRecentSums.begin() + ptrdiff_t(size_t(firstRow + rowCount) * stride), uint16_t(0));
        }, mHeight);
    }
    mSums.clear();
    mRecentFrames = 0;
    mFrameCount = 0;
    mReadPending = false;
}

void AccumulationBuffer::Flush()
{
    std::unique_lock<std::mutex> lock(mMutex);
    mChanged.wait(lock, [this] { return mJobs.empty() && mBusyWriters == 0; });
}

int AccumulationBuffer::GetFailedWrites()
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mFailedWrites;
}

void AccumulationBuffer::RunWriter()
{
    std::unique_lock<std::mutex> lock(mMutex);
    for (;;) {
        mChanged.wait(lock, [this] { return mStopping || !mJobs.empty(); });
        if (mJobs.empty()) {
            return; // stopping, and nothing is left to write
        }
        Job job = std::move(mJobs.front());
        mJobs.pop_front();
        ++mBusyWriters;
        lock.unlock();
        mChanged.notify_all();
        const bool written = WritePng(job.path.c_str(), job.width, job.height, 3, job.rgb.data(), 1);
        lock.lock();
        --mBusyWriters;
        if (!written) {
            ++mFailedWrites;
        }
        mSpareBuffers.push_back(std::move(job.rgb));
        mChanged.notify_all();
    }
}
