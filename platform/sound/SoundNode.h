#pragma once

#include "platform/foundation/scene/Node.h"
#include "platform/sound/SoundSource.h"
#include "platform/utility/Random.h"

#include <cstdint>
#include <memory>

namespace Du3 {

// What a sound node keeps of its sample, so that a streamed or copied node can load it again:
// the file, the sample's name, its 3D parameters (SoundSample::Set3dParams) and its volume.
struct SoundSampleSettings {
    String fileName;
    String name;
    float minDistance = 1.0f;
    float maxDistance = 1.0e9f;
    float insideConeAngle = 6.2831853f;
    float outsideConeAngle = 6.2831853f;
    float outsideVolume = 0.0f;
    float volume = 1.0f;

    static SoundSampleSettings Of(const SoundSample& sample);
    bool Matches(const SoundSample& sample) const;
    void ApplyTo(SoundSample& sample) const;
};

// A sound placed in the scene graph: it plays its sample at its world translation, with the
// sample's 3D parameters, looped or once. Volume and frequency changes may slide over a time,
// which the node's geometric update advances by the application time it is given; a volume
// slide with the fade-out flag stops the sound when it ends. Without an explicit velocity the
// node's velocity is its world translation's change between two timed updates.
//
// The node needs no binding to be heard: it uses the sound renderer open at the time
// (SoundRenderer::GetCurrent), and when that renderer closes the node lets go of everything of
// it. A node loaded from a stream (or made by Object::Copy) knows its sample by its settings; it
// shares a sample of the renderer with the same settings that is still held, or loads the file.
// A sample that cannot be read leaves the node silent (logged once per binding).
class SoundNode : public Node {
    DU3_DECLARE_STREAM
public:
    SoundNode();
    explicit SoundNode(const SoundSamplePtr& sample, bool looped = false);
    ~SoundNode() override;

    // The sample to play (stops what was playing); its settings are what the node streams.
    void SetSample(const SoundSamplePtr& sample);
    // A sample known only by its settings, loaded when the node is bound or first used.
    void SetSampleSettings(const SoundSampleSettings& settings);
    // The sample in use: null until a node that knows only the settings is bound.
    const SoundSamplePtr& GetSample() const { return mspSample; }
    SoundSampleSettings GetSampleSettings() const;

    // Binds the node to the renderer now (loading its sample in the background), rather than at
    // its first use; BindAll binds every sound node of a subtree.
    void Bind(SoundRenderer& renderer);
    static void BindAll(Spatial* root, SoundRenderer& renderer);

    void SetLooped(bool looped);
    bool IsLooped() const { return mLooped; }
    // Starts from the beginning, or at a random point of the sample drawn from the node's own
    // generator (waiting for a sample still loading); false when there is nothing to play.
    bool Play(bool randomOffset = false);
    void Stop();
    bool IsPlaying() const;
    // Where playback is now (seconds into the sample); 0 when not bound.
    float GetOffset() const;

    // Volume 0 and above, multiplied by the sample's; over slideSeconds (0: at once) from the
    // volume reached now. With fadeOut the sound stops when the slide ends.
    void SetVolume(float volume, float slideSeconds = 0.0f, bool fadeOut = false);
    // The volume reached now, and the one a slide ends at.
    float GetVolume() const { return mVolume.current; }
    float GetTargetVolume() const { return mVolume.target; }
    // Playback frequency in Hz (the sample's own rate plays it unchanged; 0 = the sample's own
    // rate), sliding as the volume does.
    void SetFrequency(float hertz, float slideSeconds = 0.0f);
    float GetFrequency() const { return mFrequency.current; }
    float GetTargetFrequency() const { return mFrequency.target; }

    // An explicit velocity (units per second), used from now on instead of the derived one.
    void SetVelocity(const Vector3& velocity);
    const Vector3& GetVelocity() const { return mVelocity; }
    // The node's random generator starts with its id as seed; this restarts it.
    void SetRandomSeed(uint64_t seed) { mRandom.SetSeed(seed); }

    // Stream part after the Node part: the sample settings (file name, name, minimum and maximum
    // distance, inside and outside cone angles, outside volume, sample volume), the looped flag,
    // the volume and the frequency (targets of any slide). Playing state is not streamed.
    bool Load(Stream& stream, StreamLink* link) override;
    bool Save(Stream& stream) const override;
    std::unique_ptr<StringTree> SaveStrings() const override;
    int GetMemoryUsed() const override;
    int GetDiskUsed() const override;

protected:
    void UpdateWorldData(double appTime) override;

private:
    // A value on its way to a target.
    struct Slide {
        float current = 0.0f, start = 0.0f, target = 0.0f;
        float duration = 0.0f, elapsed = 0.0f;
        void Set(float value, float seconds);
        // Advances; true when it reached its target in this step.
        bool Advance(float seconds);
        bool IsSliding() const { return elapsed < duration; }
    };

    // The source on the renderer, made when needed (its sample attached once loaded, or at once
    // with wait); null when no renderer is open or the node has no sample.
    SoundSource* Ready(SoundRenderer* renderer, bool wait);
    // The source when it belongs to the renderer open now, else null.
    SoundSource* Live() const;
    void Release();
    void ApplyVolume();
    void ApplyFrequency();

    SoundSampleSettings mSettings;
    SoundSamplePtr mspSample;
    bool mLooped = false;
    Slide mVolume;
    Slide mFrequency;
    bool mFadeOut = false;
    Vector3 mVelocity;
    bool mVelocitySet = false;
    bool mHasLastPosition = false;
    Vector3 mLastPosition;
    double mLastTime = 0.0;
    bool mHasLastTime = false;
    Random mRandom;

    uint64_t mRendererSerial = 0;
    bool mBindFailed = false;
    bool mSampleAttached = false;
    std::unique_ptr<SoundSource> mpSource;
};

} // namespace Du3
