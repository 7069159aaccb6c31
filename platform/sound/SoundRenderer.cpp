/*
 * Opens an OpenAL device, default or loopback into memory, makes its context current and records
 * the renderer as current under a new serial. LoadSample reads the file on the calling thread,
 * keeps the sample weakly and queues the bytes; one decoder thread, sharing mJobs and mStopping
 * under mMutex and woken by mChanged, decodes each job and finishes its sample. The destructor
 * stops that thread first, fails queued samples, calls ForgetBuffer on held ones, then destroys
 * the context and closes the device.
 */
#include "platform/sound/SoundRenderer.h"

#include "platform/sound/SoundStream.h"
#include "runtime/Log.h"

#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

namespace {

// The longest sample decoded into memory: about 12 minutes at 44.1 kHz. Longer sounds are music
// and stream through MusicPlayer instead.
constexpr int64_t kMaxSampleFrames = int64_t(1) << 25;

// gCurrent is what GetCurrent returns; gLastSerial only grows, so serials start at 1 and never
// repeat.
SoundRenderer* gCurrent = nullptr;
uint64_t gLastSerial = 0;

} // namespace

std::unique_ptr<SoundRenderer> SoundRenderer::Open(ResourceReader reader)
{
    ALCdevice* device = alcOpenDevice(nullptr);
    if (!device) {
        LogError("could not open a sound device");
        return nullptr;
    }
    std::unique_ptr<SoundRenderer> renderer(new SoundRenderer());
    renderer->mReader = std::move(reader);
    if (!renderer->Start(device, nullptr)) {
        return nullptr;
    }
    return renderer;
}

std::unique_ptr<SoundRenderer> SoundRenderer::OpenLoopback(ResourceReader reader, int frequency)
{
    if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) {
        LogError("could not open a sound loopback device");
        return nullptr;
    }
    ALCdevice* device = alcLoopbackOpenDeviceSOFT(nullptr);
    if (!device || !alcIsRenderFormatSupportedSOFT(device, frequency, ALC_STEREO_SOFT, ALC_FLOAT_SOFT)) {
        if (device) {
            alcCloseDevice(device);
        }
        LogError("could not open a sound loopback device");
        return nullptr;
    }
    // Stereo float at the requested rate, the format checked above, with HRTF off; the list ends
    // with 0.
    const int attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                              ALC_FREQUENCY, frequency, ALC_HRTF_SOFT, ALC_FALSE, 0};
    std::unique_ptr<SoundRenderer> renderer(new SoundRenderer());
    renderer->mReader = std::move(reader);
    renderer->mLoopback = true;
    if (!renderer->Start(device, attributes)) {
        return nullptr;
    }
    return renderer;
}

bool SoundRenderer::Start(void* device, const int* attributes)
{
    mpDevice = device;
    mpContext = alcCreateContext(static_cast<ALCdevice*>(device), attributes);
    if (!mpContext || !alcMakeContextCurrent(static_cast<ALCcontext*>(mpContext))) {
        LogError("could not create a sound context");
        return false; // the destructor closes the device
    }
    // Distance is clamped between each source's reference and maximum distance before the inverse
    // roll-off applies.
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    mSerial = ++gLastSerial;
    gCurrent = this;
    // Started last, once the renderer is fully set up, since the thread uses this.
    mDecoder = std::thread([this] { RunDecoder(); });
    return true;
}

SoundRenderer::~SoundRenderer()
{
    if (mDecoder.joinable()) {
        {
            // The flag is set under the lock so the decoder cannot miss the wake-up between its
            // check and its wait.
            std::lock_guard<std::mutex> lock(mMutex);
            mStopping = true;
        }
        mChanged.notify_all();
        mDecoder.join();
    }
    // Samples still queued are finished as failed, so that nobody waits on them for ever.
    for (Job& job : mJobs) {
        job.sample->FinishLoading({}, 0, 0);
    }
    for (const std::weak_ptr<SoundSample>& held : mSamples) {
        if (SoundSamplePtr sample = held.lock()) {
            // Samples still held elsewhere outlive the renderer, so each is told to forget its
            // buffer before the context goes.
            sample->ForgetBuffer();
        }
    }
    // Cleared only when this is still the current renderer.
    if (gCurrent == this) {
        gCurrent = nullptr;
    }
    if (mpContext) {
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(static_cast<ALCcontext*>(mpContext));
    }
    if (mpDevice) {
        alcCloseDevice(static_cast<ALCdevice*>(mpDevice));
    }
}

SoundRenderer* SoundRenderer::GetCurrent()
{
    return gCurrent;
}

bool SoundRenderer::Render(float* stereo, int frames)
{
    // A frame count of 0 is accepted and renders nothing.
    if (!mLoopback || !stereo || frames < 0) {
        return false;
    }
    alcRenderSamplesSOFT(static_cast<ALCdevice*>(mpDevice), stereo, frames);
    return true;
}

void SoundRenderer::SetListener(const SoundVector& position, const SoundVector& velocity,
                                const SoundVector& direction, const SoundVector& up)
{
    alListener3f(AL_POSITION, position.x, position.y, position.z);
    alListener3f(AL_VELOCITY, velocity.x, velocity.y, velocity.z);
    const float orientation[6] = {direction.x, direction.y, direction.z, up.x, up.y, up.z};
    alListenerfv(AL_ORIENTATION, orientation);
}

void SoundRenderer::SetDistanceFactors(float distanceFactor, float dopplerFactor, float rolloffFactor)
{
    if (distanceFactor > 0) {
        // The speed of sound in metres per second is scaled to world units: a factor of 2 gives
        // 171.65 units per second.
        alSpeedOfSound(343.3f / distanceFactor);
    }
    if (dopplerFactor >= 0) {
        alDopplerFactor(dopplerFactor);
    }
    // A negative roll-off becomes 1.
    mRolloff = rolloffFactor >= 0 ? rolloffFactor : 1.0f;
}

void SoundRenderer::SetVolume(float volume)
{
    mVolume = volume < 0 ? 0.0f : volume;
    alListenerf(AL_GAIN, mVolume);
}

bool SoundRenderer::ReadResource(const String& fileName, std::vector<unsigned char>& bytes) const
{
    // An empty reader reads nothing.
    return mReader && mReader(fileName, bytes);
}

SoundSamplePtr SoundRenderer::LoadSample(const String& fileName)
{
    std::vector<unsigned char> bytes;
    if (!ReadResource(fileName, bytes)) {
        LogError("could not read sound file %s", fileName.c_str());
        return nullptr;
    }
    auto sample = std::make_shared<SoundSample>(fileName);
    // Expired entries are pruned here, so mSamples holds only samples alive at the last load plus
    // the new one.
    std::erase_if(mSamples, [](const std::weak_ptr<SoundSample>& held) { return held.expired(); });
    mSamples.push_back(sample);
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mJobs.push_back(Job{sample, std::move(bytes)});
    }
    mChanged.notify_all();
    return sample;
}

SoundSamplePtr SoundRenderer::FindSample(const std::function<bool(const SoundSample&)>& matches) const
{
    // A linear search that returns the first live sample that matches.
    for (const std::weak_ptr<SoundSample>& held : mSamples) {
        SoundSamplePtr sample = held.lock();
        if (sample && matches(*sample)) {
            return sample;
        }
    }
    return nullptr;
}

void SoundRenderer::RunDecoder()
{
    std::unique_lock<std::mutex> lock(mMutex);
    for (;;) {
        // Stopping wins over queued jobs; the destructor finishes those.
        mChanged.wait(lock, [this] { return mStopping || !mJobs.empty(); });
        if (mStopping) {
            return;
        }
        Job job = std::move(mJobs.front());
        mJobs.pop_front();
        // Unlocked while decoding, so the main thread can queue more jobs meanwhile.
        lock.unlock();
        std::vector<int16_t> samples;
        int channels = 0, frequency = 0;
        // The file name, never the sample's name: the main thread may rename the sample meanwhile.
        const String& fileName = job.sample->GetFileName();
        if (auto stream = SoundStream::FromMemory(std::move(job.bytes), fileName)) {
            channels = stream->GetChannels();
            frequency = stream->GetFrequency();
            int16_t chunk[8192];
            // Frames per chunk: 8192 values over 2 channels give 4096 frames.
            const int chunkFrames = int(sizeof chunk / sizeof chunk[0]) / channels;
            for (int got; (got = stream->Read(chunk, chunkFrames)) > 0;) {
                samples.insert(samples.end(), chunk, chunk + got * channels);
                if (int64_t(samples.size() / size_t(channels)) > kMaxSampleFrames) {
                    LogError("could not load sound %s: longer than a sample may be", fileName.c_str());
                    samples.clear();
                    break;
                }
            }
            if (samples.empty()) {
                LogError("could not decode sound %s", fileName.c_str());
            }
        }
        // A failed decode passes no samples, so nobody waits on this sample for ever.
        job.sample->FinishLoading(std::move(samples), channels, frequency);
        lock.lock();
    }
}
