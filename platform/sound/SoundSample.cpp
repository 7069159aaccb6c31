/*
 * Carries a decoded sample from the decoder thread to OpenAL. FinishLoading stores the samples
 * under the mutex, publishes mLoaded and wakes every WaitLoaded caller. GetBuffer later copies the
 * samples into an OpenAL buffer, which the destructor deletes.
 */
#include "platform/sound/SoundSample.h"

#include <AL/al.h>

SoundSample::~SoundSample()
{
    if (mBuffer) {
        alDeleteBuffers(1, &mBuffer);
    }
}

void SoundSample::WaitLoaded()
{
    std::unique_lock<std::mutex> lock(mMutex);
    // The predicate returns at once when loading already ended, and it also covers spurious
    // wakeups.
    mDone.wait(lock, [this] { return IsLoaded(); });
}

void SoundSample::Set3dParams(float minDistance, float maxDistance, float insideConeAngle, float outsideConeAngle,
                              float outsideVolume)
{
    // E.g. (0, 0.5) gives min 1 and max 1, so max never falls below min.
    mMinDistance = minDistance > 0 ? minDistance : 1.0f;
    mMaxDistance = maxDistance >= mMinDistance ? maxDistance : mMinDistance;
    mInsideCone = insideConeAngle;
    mOutsideCone = outsideConeAngle;
    mOutsideVolume = outsideVolume;
}

double SoundSample::GetDuration() const
{
    if (!IsLoaded() || mFailed || mChannels == 0) {
        return 0.0;
    }
    // E.g. 88200 stereo samples at 44100 Hz are 44100 frames, which is 1.0 s.
    return double(mSamples.size() / size_t(mChannels)) / double(mFrequency);
}

void SoundSample::FinishLoading(std::vector<int16_t> samples, int channels, int frequency)
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mFailed = samples.empty();
        mSamples = std::move(samples);
        mChannels = channels;
        mFrequency = frequency;
        // Stored last and with release order, so a reader whose acquire load sees true also sees
        // the fields written above.
        mLoaded.store(true, std::memory_order_release);
    }
    mDone.notify_all();
}

unsigned SoundSample::GetBuffer()
{
    if (!IsLoaded() || mFailed) {
        return 0;
    }
    if (!mBuffer) {
        alGetError(); // an earlier call's error must not be taken for this one
        alGenBuffers(1, &mBuffer);
        alBufferData(mBuffer, mChannels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, mSamples.data(),
                     ALsizei(mSamples.size() * sizeof(int16_t)), mFrequency);
        // On failure the buffer is deleted and mBuffer left at 0, so the next call tries again.
        if (alGetError() != AL_NO_ERROR) {
            alDeleteBuffers(1, &mBuffer);
            mBuffer = 0;
        }
    }
    return mBuffer;
}
