#pragma once

#include "runtime/String.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// A decoded sound held in memory (mono or stereo, 16 bits), with the 3D parameters and volume
// that the sources playing it take over. Samples are loaded by SoundRenderer::LoadSample in the
// background: IsLoaded turns true when decoding ended, HasFailed tells whether it failed.
class SoundSample {
public:
    // The name starts as the file name; the file name stays when the name changes.
    explicit SoundSample(const String& fileName) : mName(fileName), mFileName(fileName) {}
    ~SoundSample();
    SoundSample(const SoundSample&) = delete;
    SoundSample& operator=(const SoundSample&) = delete;

    const String& GetName() const { return mName; }
    void SetName(const String& name) { mName = name; }
    const String& GetFileName() const { return mFileName; }

    // True once decoding has ended, whether or not it succeeded.
    bool IsLoaded() const { return mLoaded.load(std::memory_order_acquire); }
    bool HasFailed() const { return IsLoaded() && mFailed; }
    // Blocks until decoding has ended.
    void WaitLoaded();

    // 3D parameters: the distance up to which the level stays full, the distance beyond which it
    // falls no further, the inside and outside cone angles (radians; 2 pi is all round) and the
    // volume outside the outer cone (0 to 1).
    void Set3dParams(float minDistance, float maxDistance, float insideConeAngle, float outsideConeAngle,
                     float outsideVolume);
    float GetMinDistance() const { return mMinDistance; }
    float GetMaxDistance() const { return mMaxDistance; }
    float GetInsideConeAngle() const { return mInsideCone; }
    float GetOutsideConeAngle() const { return mOutsideCone; }
    float GetOutsideVolume() const { return mOutsideVolume; }
    // The sample's own volume (0 to 1), multiplied into every source that plays it.
    void SetVolume(float volume) { mVolume = volume; }
    float GetVolume() const { return mVolume; }

    int GetChannels() const { return mChannels; }
    int GetFrequency() const { return mFrequency; }
    // Length in seconds (0 until loaded).
    double GetDuration() const;
    // The OpenAL buffer, made from the decoded samples on first use (on the sound thread);
    // 0 while loading or after a failure.
    unsigned GetBuffer();
    // Called by the renderer before its device closes (which frees the buffers): the sample
    // forgets its buffer, so that a sample outliving the renderer never deletes a buffer of a
    // later device.
    void ForgetBuffer() { mBuffer = 0; }

    // Called by the decoder when it is done (samples empty on failure).
    void FinishLoading(std::vector<int16_t> samples, int channels, int frequency);

private:
    String mName;
    String mFileName;
    float mMinDistance = 1.0f, mMaxDistance = 1.0e9f;
    float mInsideCone = 6.2831853f, mOutsideCone = 6.2831853f, mOutsideVolume = 0.0f;
    float mVolume = 1.0f;
    std::vector<int16_t> mSamples;
    int mChannels = 0, mFrequency = 0;
    bool mFailed = false;
    std::atomic<bool> mLoaded{false};
    std::mutex mMutex;
    std::condition_variable mDone;
    unsigned mBuffer = 0;
};

using SoundSamplePtr = std::shared_ptr<SoundSample>;
