/*
 * Places a sound in the scene graph by keeping a shared sample, or only its settings when none is
 * held, and binding them to whichever renderer SoundRenderer::GetCurrent reports. Ready is the one
 * path that binds: it compares serials, rebinds on a change, finds or loads the sample, makes the
 * source and attaches the sample once it is loaded. Live guards later calls so a closed renderer's
 * source is never touched. UpdateWorldData advances the slides and pushes position, velocity,
 * volume and pitch; Load and Save stream the settings and slide targets.
 */
#include "platform/sound/SoundNode.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace Du3 {

DU3_IMPLEMENT_STREAM(SoundNode, "SoundNode", Node)

namespace {

// A cone angle a little above 2 pi still means all round (rounding of the written value).
constexpr float kMaxConeAngle = 6.2832f;

// True only for a finite value not below least, so NaN and infinities fail; Load rejects them and
// the setters turn them into 0.
bool IsFiniteAtLeast(float value, float least)
{
    return std::isfinite(value) && value >= least;
}

} // namespace

// Snapshots everything of the sample that the node streams, so the same sample can be found again
// or rebuilt from its file later.
SoundSampleSettings SoundSampleSettings::Of(const SoundSample& sample)
{
    SoundSampleSettings settings;
    settings.fileName = sample.GetFileName();
    settings.name = sample.GetName();
    settings.minDistance = sample.GetMinDistance();
    settings.maxDistance = sample.GetMaxDistance();
    settings.insideConeAngle = sample.GetInsideConeAngle();
    settings.outsideConeAngle = sample.GetOutsideConeAngle();
    settings.outsideVolume = sample.GetOutsideVolume();
    settings.volume = sample.GetVolume();
    return settings;
}

bool SoundSampleSettings::Matches(const SoundSample& sample) const
{
    // Every field must be equal, and a sample that failed to load never matches, so a node is not
    // handed a shared sample that cannot play.
    return sample.GetFileName() == fileName && sample.GetName() == name && sample.GetMinDistance() == minDistance &&
           sample.GetMaxDistance() == maxDistance && sample.GetInsideConeAngle() == insideConeAngle &&
           sample.GetOutsideConeAngle() == outsideConeAngle && sample.GetOutsideVolume() == outsideVolume &&
           sample.GetVolume() == volume && !sample.HasFailed();
}

// Leaves the file name alone: LoadSample already created the sample from it.
void SoundSampleSettings::ApplyTo(SoundSample& sample) const
{
    sample.SetName(name);
    sample.Set3dParams(minDistance, maxDistance, insideConeAngle, outsideConeAngle, outsideVolume);
    sample.SetVolume(volume);
}

void SoundNode::Slide::Set(float value, float seconds)
{
    // Restarts from the value reached now: with current 1, Set(0.5, 2) gives start 1, target 0.5
    // and duration 2. A zero or negative time jumps straight to the target, and IsSliding is then
    // false because elapsed 0 is not below duration 0.
    start = current;
    target = value;
    duration = seconds > 0.0f ? seconds : 0.0f;
    elapsed = 0.0f;
    if (duration == 0.0f)
        current = target;
}

bool SoundNode::Slide::Advance(float seconds)
{
    if (!IsSliding())
        return false;
    elapsed += seconds;
    if (elapsed >= duration) {
        current = target;
        return true;
    }
    // Linear in time: with start 1, target 0.5, duration 2 and elapsed 1, current is 1 + (-0.5) ×
    // 0.5 = 0.75; the next second reaches elapsed 2, sets 0.5 and returns true, after which
    // Advance returns false.
    current = start + (target - start) * (elapsed / duration);
    return false;
}

// Seeding with the node's id makes random offsets repeat per node until SetRandomSeed; the volume
// starts at 1 with no slide.
SoundNode::SoundNode() : mRandom(GetID())
{
    mVolume.Set(1.0f, 0.0f);
}

SoundNode::SoundNode(const SoundSamplePtr& sample, bool looped) : SoundNode()
{
    mLooped = looped;
    SetSample(sample);
}

SoundNode::~SoundNode()
{
    Release();
}

void SoundNode::SetSample(const SoundSamplePtr& sample)
{
    // The old source is let go first so it stops playing the old sample.
    Release();
    mspSample = sample;
    mSettings = sample ? SoundSampleSettings::Of(*sample) : SoundSampleSettings();
    // The sample belongs to the renderer open now; a later renderer finds it again or reloads.
    SoundRenderer* renderer = SoundRenderer::GetCurrent();
    // Serials start at 1, so 0 matches no renderer; without a renderer or sample the next Ready
    // treats its renderer as new.
    mRendererSerial = renderer && sample ? renderer->GetSerial() : 0;
    mBindFailed = false;
}

void SoundNode::SetSampleSettings(const SoundSampleSettings& settings)
{
    Release();
    // With no sample and serial 0, the next Ready searches the renderer for a sample matching
    // these settings or loads the file.
    mspSample = nullptr;
    mSettings = settings;
    mRendererSerial = 0;
    mBindFailed = false;
}

SoundSampleSettings SoundNode::GetSampleSettings() const
{
    // The held sample's live values win over the stored copy, since its name or parameters may
    // have changed since it was set.
    return mspSample ? SoundSampleSettings::Of(*mspSample) : mSettings;
}

void SoundNode::Bind(SoundRenderer& renderer)
{
    mBindFailed = false; // an explicit binding tries the file again
    Ready(&renderer, false);
}

void SoundNode::BindAll(Spatial* root, SoundRenderer& renderer)
{
    // A sound node is itself a Node, so after binding it its children are visited too.
    if (auto* sound = DynamicCast<SoundNode>(root))
        sound->Bind(renderer);
    if (auto* node = DynamicCast<Node>(root)) {
        for (int i = 0; i < node->GetQuantity(); ++i)
            BindAll(node->GetChild(i), renderer);
    }
}

void SoundNode::Release()
{
    if (mpSource) {
        // A closed renderer's context took its sources with it.
        SoundRenderer* current = SoundRenderer::GetCurrent();
        // A source whose renderer is not the open one is abandoned before the reset instead of
        // being deleted against a live context.
        if (!current || current->GetSerial() != mRendererSerial)
            mpSource->Abandon();
        mpSource.reset();
    }
    // Cleared so the next Ready attaches the sample to its new source.
    mSampleAttached = false;
}

SoundSource* SoundNode::Ready(SoundRenderer* renderer, bool wait)
{
    if (!renderer) {
        Release();
        return nullptr;
    }
    if (renderer->GetSerial() != mRendererSerial) {
        // The settings are refreshed from the held sample before releasing, so they survive when
        // the new renderer does not know it.
        if (mspSample)
            mSettings = SoundSampleSettings::Of(*mspSample);
        Release();
        mRendererSerial = renderer->GetSerial();
        mBindFailed = false;
        const SoundSample* held = mspSample.get();
        // The held sample stays only if the new renderer lists that very object; otherwise
        // mspSample becomes null and the settings path below finds or loads a match.
        mspSample = held ? renderer->FindSample([held](const SoundSample& sample) { return &sample == held; }) : nullptr;
    }
    // mBindFailed keeps a missing or unreadable file from being read again on every update; Bind
    // and a renderer change clear it.
    if (!mspSample && !mBindFailed && !mSettings.fileName.IsEmpty()) {
        mspSample = renderer->FindSample([this](const SoundSample& sample) { return mSettings.Matches(sample); });
        if (!mspSample) {
            mspSample = renderer->LoadSample(mSettings.fileName); // logs a missing file
            if (mspSample)
                mSettings.ApplyTo(*mspSample);
        }
        mBindFailed = !mspSample;
    }
    if (!mspSample)
        return nullptr;
    if (!mpSource) {
        mpSource = std::make_unique<SoundSource>(*renderer);
        mpSource->SetPositional(true);
        mpSource->SetLooped(mLooped);
    }
    // Without wait the sample is attached only once decoded, so updates never block; Play passes
    // wait to attach at once.
    if (!mSampleAttached && (wait || mspSample->IsLoaded())) {
        mSampleAttached = true;
        const bool attached = mpSource->SetSample(mspSample); // waits for a sample still loading
        // A slide set while the sample was loading started at "the sample's own rate", 0; the rate
        // is known only now.
        if (mFrequency.IsSliding() && mFrequency.start == 0.0f)
            mFrequency.start = float(mspSample->GetFrequency());
        if (attached) {
            ApplyVolume();
            ApplyFrequency();
        }
    }
    return mpSource.get();
}

// These three run outside the update too: a source of a closed renderer must not be touched, its
// name may belong to another node's source of the renderer open now.
void SoundNode::ApplyVolume()
{
    if (SoundSource* source = Live())
        source->SetVolume(mVolume.current);
}

void SoundNode::ApplyFrequency()
{
    SoundSource* source = Live();
    if (!source || !mspSample || !mspSample->IsLoaded()) // the rate is the decoder's until then
        return;
    const int rate = mspSample->GetFrequency();
    // Pitch is the wanted rate over the sample's: 22050 Hz on a 44100 Hz sample gives 0.5; a
    // frequency of 0 or an unknown rate plays at pitch 1.
    source->SetPitch(mFrequency.current > 0.0f && rate > 0 ? mFrequency.current / float(rate) : 1.0f);
}

void SoundNode::SetLooped(bool looped)
{
    mLooped = looped;
    if (SoundSource* source = Live())
        source->SetLooped(looped);
}

bool SoundNode::Play(bool randomOffset)
{
    SoundSource* source = Ready(SoundRenderer::GetCurrent(), true);
    if (!source || !source->GetSample())
        return false;
    // The position is the world translation from the last geometric update.
    const Vector3& position = mWorld.GetTranslate();
    source->SetPosition({position.x, position.y, position.z});
    source->SetVelocity({mVelocity.x, mVelocity.y, mVelocity.z});
    ApplyVolume();
    ApplyFrequency();
    if (!source->Play())
        return false;
    // Set after Play starts: a value from the node's generator times the sample's duration.
    if (randomOffset)
        source->SetOffset(float(mRandom.GetDouble() * mspSample->GetDuration()));
    return true;
}

SoundSource* SoundNode::Live() const
{
    const SoundRenderer* current = SoundRenderer::GetCurrent();
    // Serials are compared rather than pointers, since a later renderer may live at the same
    // address.
    return current && current->GetSerial() == mRendererSerial ? mpSource.get() : nullptr;
}

void SoundNode::Stop()
{
    // Clearing the flag keeps a slide still running from stopping the sound again.
    mFadeOut = false;
    if (SoundSource* source = Live())
        source->Stop();
}

bool SoundNode::IsPlaying() const
{
    const SoundSource* source = Live();
    return source && source->IsPlaying();
}

float SoundNode::GetOffset() const
{
    const SoundSource* source = Live();
    return source ? source->GetOffset() : 0.0f;
}

void SoundNode::SetVolume(float volume, float slideSeconds, bool fadeOut)
{
    // Negative or non-finite volumes become 0, and a non-finite slide time becomes an immediate
    // change.
    mVolume.Set(IsFiniteAtLeast(volume, 0.0f) ? volume : 0.0f, std::isfinite(slideSeconds) ? slideSeconds : 0.0f);
    mFadeOut = fadeOut;
    // A fade-out with nothing left to slide stops at once, since no later Advance would report its
    // end.
    if (fadeOut && !mVolume.IsSliding())
        Stop();
    ApplyVolume();
}

void SoundNode::SetFrequency(float hertz, float slideSeconds)
{
    // A slide away from "the sample's own rate" starts at that rate.
    if (mFrequency.current == 0.0f && mspSample && mspSample->IsLoaded())
        mFrequency.current = float(mspSample->GetFrequency());
    mFrequency.Set(IsFiniteAtLeast(hertz, 0.0f) ? hertz : 0.0f, std::isfinite(slideSeconds) ? slideSeconds : 0.0f);
    ApplyFrequency();
}

void SoundNode::SetVelocity(const Vector3& velocity)
{
    mVelocity = velocity;
    mVelocitySet = true;
}

void SoundNode::UpdateWorldData(double appTime)
{
    Node::UpdateWorldData(appTime);
    const Vector3& position = mWorld.GetTranslate();
    float seconds = 0.0f;
    // -MAX_REAL marks an update without a time: the slides advance by 0 and neither the time nor
    // the position is recorded.
    if (appTime != -static_cast<double>(Math::MAX_REAL)) {
        // Time standing still or running backwards gives a step of 0.
        if (mHasLastTime && appTime > mLastTime)
            seconds = static_cast<float>(appTime - mLastTime);
        mLastTime = appTime;
        mHasLastTime = true;
        if (!mVelocitySet) {
            if (mHasLastPosition && seconds > 0.0f)
                mVelocity = (position - mLastPosition) / seconds;
            mLastPosition = position;
            mHasLastPosition = true;
        }
    }
    mFrequency.Advance(seconds);
    // Advance is true only in the step that reaches the target, so a fade-out stops the sound
    // once.
    if (mVolume.Advance(seconds) && mFadeOut)
        Stop();
    // No wait here, so an update never blocks on a sample still decoding.
    if (SoundSource* source = Ready(SoundRenderer::GetCurrent(), false)) {
        source->SetPosition({position.x, position.y, position.z});
        source->SetVelocity({mVelocity.x, mVelocity.y, mVelocity.z});
        ApplyVolume();
        ApplyFrequency();
    }
}

bool SoundNode::Load(Stream& stream, StreamLink* link)
{
    Node::Load(stream, link);
    SoundSampleSettings settings;
    stream.Read(settings.fileName);
    stream.Read(settings.name);
    stream.Read(settings.minDistance);
    stream.Read(settings.maxDistance);
    stream.Read(settings.insideConeAngle);
    stream.Read(settings.outsideConeAngle);
    stream.Read(settings.outsideVolume);
    stream.Read(settings.volume);
    bool looped = false;
    float volume = 0.0f, frequency = 0.0f;
    stream.Read(looped);
    stream.Read(volume);
    stream.Read(frequency);
    // Everything is read before anything is checked; on a failed stream or bad value the node is
    // left unchanged.
    if (!stream.IsOK())
        return false;
    const bool coneOK = IsFiniteAtLeast(settings.insideConeAngle, 0.0f) && settings.insideConeAngle <= kMaxConeAngle &&
                        IsFiniteAtLeast(settings.outsideConeAngle, 0.0f) && settings.outsideConeAngle <= kMaxConeAngle;
    // Accepted: minimum distance above 0, maximum not below it, both cone angles from 0 to
    // kMaxConeAngle, outside volume 0 to 1, and non-negative volumes and frequency.
    if (!(IsFiniteAtLeast(settings.minDistance, 0.0f) && settings.minDistance > 0.0f) ||
        !IsFiniteAtLeast(settings.maxDistance, settings.minDistance) || !coneOK ||
        !IsFiniteAtLeast(settings.outsideVolume, 0.0f) || settings.outsideVolume > 1.0f ||
        !IsFiniteAtLeast(settings.volume, 0.0f) || !IsFiniteAtLeast(volume, 0.0f) || !IsFiniteAtLeast(frequency, 0.0f))
        return stream.Fail("sound node value out of range");
    SetSampleSettings(settings);
    mLooped = looped;
    // Loaded values take effect with no slide, since Save wrote the targets.
    mVolume.current = mVolume.target = volume;
    mFrequency.current = mFrequency.target = frequency;
    return true;
}

bool SoundNode::Save(Stream& stream) const
{
    Node::Save(stream);
    // Targets are written rather than current values, so a reload lands where a running slide
    // would end.
    const SoundSampleSettings settings = GetSampleSettings();
    stream.Write(settings.fileName);
    stream.Write(settings.name);
    stream.Write(settings.minDistance);
    stream.Write(settings.maxDistance);
    stream.Write(settings.insideConeAngle);
    stream.Write(settings.outsideConeAngle);
    stream.Write(settings.outsideVolume);
    stream.Write(settings.volume);
    stream.Write(mLooped);
    stream.Write(mVolume.target);
    stream.Write(mFrequency.target);
    return stream.IsOK();
}

std::unique_ptr<StringTree> SoundNode::SaveStrings() const
{
    auto tree = TypeTree(*this, TYPE, Node::SaveStrings());
    const SoundSampleSettings settings = GetSampleSettings();
    tree->Append(String("sample = " + settings.fileName.Std() + " (" + settings.name.Std() + ")"));
    tree->Append(String("distances = " + std::to_string(settings.minDistance) + " " + std::to_string(settings.maxDistance)));
    tree->Append(String(std::string("looped = ") + (mLooped ? "true" : "false")));
    tree->Append(String("volume = " + std::to_string(mVolume.target)));
    tree->Append(String("frequency = " + std::to_string(mFrequency.target)));
    return tree;
}

int SoundNode::GetMemoryUsed() const
{
    // Adds only the bytes SoundNode has beyond Node.
    return Node::GetMemoryUsed() + static_cast<int>(sizeof(SoundNode) - sizeof(Node));
}

int SoundNode::GetDiskUsed() const
{
    const SoundSampleSettings settings = GetSampleSettings();
    // Follows Save's order after the two strings: six settings floats at 4 bytes, 1 for the looped
    // flag, and 4 each for volume and frequency.
    return Node::GetDiskUsed() + Stream::SizeOf(settings.fileName) + Stream::SizeOf(settings.name) + 6 * 4 + 1 + 4 + 4;
}

} // namespace Du3
