#include "platform/render/AccumulationBuffer.h"

#include "platform/image/PngWriter.h"
#include "platform/render/GlRenderer.h"
#include "runtime/Log.h"

#include <algorithm>
#include <bit>

namespace {

// Pictures waiting for a writer; more would only pile up memory when the disk is slower than
// the renderer.
constexpr size_t kMaxQueuedPictures = 4;
// Frames whose bytes a 16-bit sum holds (257 x 255 = 65535).
constexpr int kRecentFrames = 257;

uint32_t Lane(uint64_t sums, int channel)
{
    return uint32_t(sums >> (16 * channel)) & 0xFFFFu;
}

} // namespace

AccumulationBuffer::AccumulationBuffer(int writerThreads)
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
    mpRenderer = &renderer;
    return Init(renderer.GetWidth(), renderer.GetHeight());
}

bool AccumulationBuffer::Init(int width, int height)
{
    if (width < 1 || height < 1 || width > 16384 || height > 16384) {
        LogError("could not initialise the accumulation buffer for %ix%i", width, height);
        return false;
    }
    mWidth = width;
    mHeight = height;
    mRecentSums.assign(size_t(width) * size_t(height), 0);
    Clear();
    return true;
}

bool AccumulationBuffer::Add()
{
    if (!mpRenderer) {
        return false;
    }
    mpRenderer->ReadFrame(mFrame);
    return Add(mFrame.data(), mpRenderer->GetWidth(), mpRenderer->GetHeight());
}

bool AccumulationBuffer::Add(const unsigned char* rgba, int width, int height)
{
    // 2^24 frames of 255 are as much as a 32-bit sum holds.
    if (!rgba || width != mWidth || height != mHeight || mRecentSums.empty() || mFrameCount >= (1 << 24)) {
        return false;
    }
    if (mRecentFrames == kRecentFrames) {
        mSums.resize(mRecentSums.size() * 3, 0u);
        for (size_t i = 0; i < mRecentSums.size(); ++i) {
            for (int c = 0; c < 3; ++c)
                mSums[3 * i + size_t(c)] += Lane(mRecentSums[i], c);
        }
        std::fill(mRecentSums.begin(), mRecentSums.end(), uint64_t(0));
        mRecentFrames = 0;
    }
    uint64_t* sum = mRecentSums.data();
    for (size_t i = 0; i < mRecentSums.size(); ++i, rgba += 4) {
        sum[i] += uint64_t(rgba[0]) | uint64_t(rgba[1]) << 16 | uint64_t(rgba[2]) << 32 | uint64_t(rgba[3]) << 48;
    }
    ++mRecentFrames;
    ++mFrameCount;
    return true;
}

bool AccumulationBuffer::Save(const String& name)
{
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
    const size_t pixels = size_t(mWidth) * size_t(mHeight);
    rgb.resize(pixels * 3);
    // Rounded to the nearest value, so that equal frames average to themselves. The TV mode's 16
    // frames make a power of two, which a shift divides by.
    const uint32_t count = uint32_t(mFrameCount), half = count / 2;
    const uint64_t* recent = mRecentSums.data();
    unsigned char* out = rgb.data();
    if (!mSums.empty()) {
        const uint32_t* older = mSums.data();
        for (size_t i = 0; i < pixels; ++i, older += 3, out += 3) {
            for (int c = 0; c < 3; ++c)
                out[c] = static_cast<unsigned char>((older[c] + Lane(recent[i], c) + half) / count);
        }
    } else if ((count & (count - 1)) == 0) {
        const int shift = std::countr_zero(count);
        for (size_t i = 0; i < pixels; ++i, out += 3) {
            for (int c = 0; c < 3; ++c)
                out[c] = static_cast<unsigned char>((Lane(recent[i], c) + half) >> shift);
        }
    } else {
        for (size_t i = 0; i < pixels; ++i, out += 3) {
            for (int c = 0; c < 3; ++c)
                out[c] = static_cast<unsigned char>((Lane(recent[i], c) + half) / count);
        }
    }
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mJobs.push_back(Job{name.Std() + ".png", mWidth, mHeight, std::move(rgb)});
    }
    mChanged.notify_all();
    return true;
}

void AccumulationBuffer::Clear()
{
    std::fill(mRecentSums.begin(), mRecentSums.end(), uint64_t(0));
    mSums.clear();
    mRecentFrames = 0;
    mFrameCount = 0;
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
