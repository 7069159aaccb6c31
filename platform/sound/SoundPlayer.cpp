/*
 * Plays one sample through its own source; the looped flag and volume are kept so Bind, which
 * replaces any earlier source, applies them.
 */
#include "platform/sound/SoundPlayer.h"

SoundPlayer::SoundPlayer(SoundSamplePtr sample) : mspSample(std::move(sample)) {}

SoundPlayer::~SoundPlayer() = default;

void SoundPlayer::Bind(SoundRenderer& renderer)
{
    mpSource = std::make_unique<SoundSource>(renderer);
    mpSource->SetLooped(mLooped);
    mpSource->SetVolume(mVolume);
}

bool SoundPlayer::Play()
{
    if (!mpSource) {
        return false;
    }
    // The sample is attached only when the source does not hold it yet.
    if (mpSource->GetSample() != mspSample && !mpSource->SetSample(mspSample)) {
        return false;
    }
    mpSource->Stop();
    mpSource->SetOffset(0);
    return mpSource->Play();
}

void SoundPlayer::Stop()
{
    if (mpSource) {
        mpSource->Stop();
    }
}

bool SoundPlayer::IsPlaying() const
{
    return mpSource && mpSource->IsPlaying();
}

void SoundPlayer::SetLooped(bool looped)
{
    mLooped = looped;
    if (mpSource) {
        mpSource->SetLooped(looped);
    }
}

void SoundPlayer::SetVolume(float volume)
{
    mVolume = volume;
    if (mpSource) {
        mpSource->SetVolume(volume);
    }
}
