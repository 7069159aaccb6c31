#include "platform/render/AccumulationBuffer.h"

#include "platform/image/PngWriter.h"
#include "platform/render/GlRenderer.h"
#include "runtime/Log.h"

#include <algorithm>

namespace {

// Pictures waiting for a writer; more would only pile up memory when the disk is slower than
// the renderer.
constexpr size_t kMaxQueuedPictures = 4;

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
    mSums.assign(size_t(width) * size_t(height) * 3, 0);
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
    if (!rgba || width != mWidth || height != mHeight || mSums.empty() || mFrameCount >= (1 << 24)) {
        return false;
    }
    const size_t pixels = size_t(width) * size_t(height);
    uint32_t* sum = mSums.data();
    for (size_t i = 0; i < pixels; ++i, rgba += 4, sum += 3) {
        sum[0] += rgba[0];
        sum[1] += rgba[1];
        sum[2] += rgba[2];
    }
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
    rgb.resize(mSums.size());
    // Rounded to the nearest value, so that equal frames average to themselves.
    const uint32_t count = uint32_t(mFrameCount), half = count / 2;
    for (size_t i = 0; i < mSums.size(); ++i) {
        rgb[i] = static_cast<unsigned char>((mSums[i] + half) / count);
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
    std::fill(mSums.begin(), mSums.end(), 0u);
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
