/*
 * Wraps one OpenAL source bound to a sample's buffer. Volume, looping and the positional flag are
 * kept in fields. ApplySampleParameters reapplies them when the sample or mode changes and when
 * Play starts, because the gain is the source volume times the sample's volume. The 3D settings
 * come from the sample and the renderer's rolloff factor. Position, velocity, pitch and offset go
 * straight to OpenAL and are not stored.
 */
#include "platform/sound/SoundSource.h"

#include <AL/al.h>

namespace {

// Clamps to OpenAL's 0 to 360 degree cone range; e.g. 2 pi radians gives 360.
float Degrees(float radians)
{
    const float degrees = radians * (180.0f / 3.14159265f);
    return degrees < 0 ? 0.0f : degrees > 360.0f ? 360.0f : degrees;
}

} // namespace

SoundSource::SoundSource(SoundRenderer& renderer) : mRenderer(renderer)
{
    alGenSources(1, &mSource);
    // Every source starts non-positional: relative to the listener, at the origin, with no
    // rolloff.
    SetPositional(false);
}

SoundSource::~SoundSource()
{
    if (mSource) {
        alSourceStop(mSource);
        // A buffer still attached to a source cannot be deleted, so it is detached first.
        alSourcei(mSource, AL_BUFFER, 0);
        alDeleteSources(1, &mSource);
    }
}

bool SoundSource::SetSample(const SoundSamplePtr& sample)
{
    // Stopping and detaching first releases the old buffer even when the new sample fails;
    // mspSample then still holds the failed sample.
    alSourceStop(mSource);
    alSourcei(mSource, AL_BUFFER, 0);
    mspSample = sample;
    if (!sample) {
        return false;
    }
    // Blocks the caller until the decoder has finished.
    sample->WaitLoaded();
    const unsigned buffer = sample->GetBuffer();
    if (!buffer) {
        return false;
    }
    alSourcei(mSource, AL_BUFFER, ALint(buffer));
    ApplySampleParameters();
    return true;
}

void SoundSource::ApplySampleParameters()
{
    const float sampleVolume = mspSample ? mspSample->GetVolume() : 1.0f;
    alSourcef(mSource, AL_GAIN, mVolume * sampleVolume);
    alSourcei(mSource, AL_LOOPING, mLooped ? AL_TRUE : AL_FALSE);
    // Non-positional sources keep the zero rolloff that SetPositional set, so distance never
    // lowers their level.
    if (mPositional && mspSample) {
        alSourcef(mSource, AL_REFERENCE_DISTANCE, mspSample->GetMinDistance());
        alSourcef(mSource, AL_MAX_DISTANCE, mspSample->GetMaxDistance());
        alSourcef(mSource, AL_ROLLOFF_FACTOR, mRenderer.GetRolloffFactor());
        alSourcef(mSource, AL_CONE_INNER_ANGLE, Degrees(mspSample->GetInsideConeAngle()));
        alSourcef(mSource, AL_CONE_OUTER_ANGLE, Degrees(mspSample->GetOutsideConeAngle()));
        alSourcef(mSource, AL_CONE_OUTER_GAIN, mspSample->GetOutsideVolume());
    }
}

void SoundSource::SetPositional(bool positional)
{
    mPositional = positional;
    // A relative source at the origin stays at the listener, wherever the listener moves.
    alSourcei(mSource, AL_SOURCE_RELATIVE, positional ? AL_FALSE : AL_TRUE);
    if (!positional) {
        alSource3f(mSource, AL_POSITION, 0, 0, 0);
        alSource3f(mSource, AL_VELOCITY, 0, 0, 0);
        alSourcef(mSource, AL_ROLLOFF_FACTOR, 0);
    }
    ApplySampleParameters();
}

void SoundSource::SetPosition(const SoundVector& position)
{
    alSource3f(mSource, AL_POSITION, position.x, position.y, position.z);
}

void SoundSource::SetVelocity(const SoundVector& velocity)
{
    alSource3f(mSource, AL_VELOCITY, velocity.x, velocity.y, velocity.z);
}

void SoundSource::SetLooped(bool looped)
{
    mLooped = looped;
    alSourcei(mSource, AL_LOOPING, looped ? AL_TRUE : AL_FALSE);
}

void SoundSource::SetVolume(float volume)
{
    mVolume = volume < 0 ? 0.0f : volume;
    alSourcef(mSource, AL_GAIN, mVolume * (mspSample ? mspSample->GetVolume() : 1.0f));
}

void SoundSource::SetPitch(float pitch)
{
    // A zero or negative pitch is ignored, and the previous pitch stays.
    if (pitch > 0) {
        alSourcef(mSource, AL_PITCH, pitch);
    }
}

void SoundSource::SetOffset(float seconds)
{
    alSourcef(mSource, AL_SEC_OFFSET, seconds < 0 ? 0.0f : seconds);
}

float SoundSource::GetOffset() const
{
    ALfloat seconds = 0;
    alGetSourcef(mSource, AL_SEC_OFFSET, &seconds);
    return seconds;
}

bool SoundSource::Play()
{
    // Parameters are reapplied here, so changes to the sample's volume or 3D values made since
    // SetSample take effect.
    if (!mspSample || !mspSample->GetBuffer()) {
        return false;
    }
    ApplySampleParameters();
    alSourcePlay(mSource);
    return true;
}

void SoundSource::Stop()
{
    alSourceStop(mSource);
}

bool SoundSource::IsPlaying() const
{
    ALint state = AL_STOPPED;
    alGetSourcei(mSource, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING;
}
