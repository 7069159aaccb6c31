#pragma once

#include "platform/sound/SoundRenderer.h"
#include "platform/sound/SoundSample.h"

// One voice of the sound renderer: an OpenAL source playing a sample, either at the listener
// (menu sounds, music) or placed in the world with the sample's 3D parameters. SoundPlayer uses
// it for the former; the scene graph's sound node places it in the world.
class SoundSource {
public:
    explicit SoundSource(SoundRenderer& renderer);
    ~SoundSource();
    SoundSource(const SoundSource&) = delete;
    SoundSource& operator=(const SoundSource&) = delete;

    // Sets the sample to play, waiting for it to finish loading; stops what was playing. False
    // when the sample failed to load (the source then stays silent).
    bool SetSample(const SoundSamplePtr& sample);
    const SoundSamplePtr& GetSample() const { return mspSample; }

    // Positional: placed in the world with the sample's 3D parameters; otherwise heard at the
    // listener at full level.
    void SetPositional(bool positional);
    void SetPosition(const SoundVector& position);
    void SetVelocity(const SoundVector& velocity);
    void SetLooped(bool looped);
    bool IsLooped() const { return mLooped; }
    // Volume 0 to 1, multiplied by the sample's volume.
    void SetVolume(float volume);
    float GetVolume() const { return mVolume; }
    // Playback rate: 2 plays an octave higher and twice as fast.
    void SetPitch(float pitch);
    // Where playback goes on, in seconds from the start of the sample.
    void SetOffset(float seconds);
    // Where playback is now, in seconds from the start of the sample.
    float GetOffset() const;
    // For a source whose renderer has closed (its context freed the OpenAL source): forgets the
    // source without touching OpenAL; the object is then silent and may only be destroyed.
    void Abandon() { mSource = 0; }

    bool Play();
    void Stop();
    bool IsPlaying() const;

private:
    void ApplySampleParameters();

    SoundRenderer& mRenderer;
    unsigned mSource = 0;
    SoundSamplePtr mspSample;
    bool mPositional = false;
    bool mLooped = false;
    float mVolume = 1.0f;
};
