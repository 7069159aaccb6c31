#pragma once

#include "platform/sound/SoundSource.h"

#include <memory>

// Plays one sample at the listener: the click of the GUI, the menu music, the finish jingle.
// The player does nothing until it is bound to the sound renderer.
class SoundPlayer {
public:
    explicit SoundPlayer(SoundSamplePtr sample);
    ~SoundPlayer();

    // Binds the player to the sound renderer, which must outlive it.
    void Bind(SoundRenderer& renderer);
    // Starts from the beginning (waiting for a sample still loading); false when unbound or the
    // sample failed to load.
    bool Play();
    void Stop();
    bool IsPlaying() const;
    void SetLooped(bool looped);
    bool IsLooped() const { return mLooped; }
    // Volume 0 to 1, multiplied by the sample's own volume.
    void SetVolume(float volume);
    float GetVolume() const { return mVolume; }
    const SoundSamplePtr& GetSample() const { return mspSample; }

private:
    SoundSamplePtr mspSample;
    std::unique_ptr<SoundSource> mpSource;
    bool mLooped = false;
    float mVolume = 1.0f;
};
