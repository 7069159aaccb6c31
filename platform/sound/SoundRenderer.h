#pragma once

#include "platform/resource/ResourceReader.h"
#include "platform/sound/SoundSample.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// A point or direction in the sound world (the scene's coordinates: +y up, metres unless the
// distance factor says otherwise).
struct SoundVector {
    float x = 0, y = 0, z = 0;
};

// The sound system over OpenAL Soft: the device and its context, the listener, the distance
// model, the global volume, and the sample manager that loads samples in the background.
// Where no audio device opens, OpenAL's null backend (ALSOFT_DRIVERS=null) keeps every state
// observable; a loopback device renders what would be heard into memory, for tests and for
// recording. One renderer at a time (its context is the process's current one); every call but
// the background decoding runs on the thread that created it.
class SoundRenderer {
public:
    // Opens the default device; null after one logged error when none opens.
    static std::unique_ptr<SoundRenderer> Open(ResourceReader reader);
    // Opens a loopback device rendering 32-bit float stereo at the frequency (Hz); null after one
    // logged error when the OpenAL build lacks ALC_SOFT_loopback.
    static std::unique_ptr<SoundRenderer> OpenLoopback(ResourceReader reader, int frequency = 44100);
    ~SoundRenderer();
    SoundRenderer(const SoundRenderer&) = delete;
    SoundRenderer& operator=(const SoundRenderer&) = delete;

    // The renderer open now, or null. Objects that outlive renderers (scene graphs) bind to it.
    static SoundRenderer* GetCurrent();
    // A number no other renderer of the process had: tells a renderer from a later one opened
    // at the same address.
    uint64_t GetSerial() const { return mSerial; }

    // Loopback only: mixes the next frames into stereo (2 floats a frame); false on other devices.
    bool Render(float* stereo, int frames);

    // The listener: where it is, how fast it moves (units per second), where it looks and which
    // way is up.
    void SetListener(const SoundVector& position, const SoundVector& velocity,
                     const SoundVector& direction = {0, 0, -1}, const SoundVector& up = {0, 1, 0});
    // The three distance factors: metres per world unit (scales the speed of sound for the
    // Doppler shift), the Doppler factor and the roll-off factor (1: the level halves with each
    // doubling of the distance beyond a sample's minimum distance).
    void SetDistanceFactors(float distanceFactor, float dopplerFactor, float rolloffFactor);
    float GetRolloffFactor() const { return mRolloff; }
    // The global volume (0 to 1) over everything heard.
    void SetVolume(float volume);
    float GetVolume() const { return mVolume; }

    // The sample manager: reads the file through the resource reader now and decodes it in the
    // background (the sample's IsLoaded turns true when done). Null after one logged error when
    // the file cannot be read: a missing sound is absent, not fatal.
    SoundSamplePtr LoadSample(const String& fileName);
    // A sample this renderer loaded that is still held somewhere and that matches, or null:
    // copies of a scene share the samples of the original instead of decoding them again.
    SoundSamplePtr FindSample(const std::function<bool(const SoundSample&)>& matches) const;
    // Reads a data file through the renderer's resource reader (music of the installation).
    bool ReadResource(const String& fileName, std::vector<unsigned char>& bytes) const;

private:
    SoundRenderer() = default;
    // The device and context are held untyped: OpenAL versions name their structs differently.
    bool Start(void* device, const int* attributes);
    void RunDecoder();

    ResourceReader mReader;
    void* mpDevice = nullptr;
    void* mpContext = nullptr;
    bool mLoopback = false;
    float mVolume = 1.0f;
    float mRolloff = 1.0f;
    uint64_t mSerial = 0;
    std::vector<std::weak_ptr<SoundSample>> mSamples;

    struct Job {
        SoundSamplePtr sample;
        std::vector<unsigned char> bytes;
    };
    std::mutex mMutex;
    std::condition_variable mChanged;
    std::deque<Job> mJobs;
    bool mStopping = false;
    std::thread mDecoder;
};
