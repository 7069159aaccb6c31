/*
 * Blends animations into a skeleton's bone poses. Animations and their play states sit in parallel
 * vectors indexed alike. CollectBones gathers the bones below the skeleton and binds each one to
 * its track in every animation. Evaluate blends the playing tracks into each bone's local pose,
 * then PropagatePose composes those poses down the tree into skeleton-space poses. Setters and
 * Link set a changed flag, and Update evaluates only when that flag is set or the time differs.
 */
#include "platform/foundation/scene/Mixer.h"

#include "platform/foundation/scene/Bone.h"

#include <cmath>
#include <string>

namespace Du3 {

DU3_IMPLEMENT_STREAM(Mixer, "Mixer", Object)

Mixer::~Mixer()
{
    // The skeleton's link is cleared only while it still names this mixer, so a bone that already
    // holds another mixer keeps it.
    if (mpSkeleton && mpSkeleton->mspMixer.Get() == this)
        mpSkeleton->mspMixer = nullptr;
}

int Mixer::RegisterAnimation(Animation* animation)
{
    if (!animation)
        return -1;
    // mStates grows in step so that an animation's index also indexes its play state, which starts
    // out stopped.
    mAnimations.emplace_back(animation);
    mStates.emplace_back();
    // The track table needs a row for the new animation before the next evaluation.
    mBindingDirty = true;
    mChanged = true;
    return GetNumAnimations() - 1;
}

Animation* Mixer::GetAnimation(int i) const
{
    return i >= 0 && i < GetNumAnimations() ? mAnimations[static_cast<size_t>(i)].Get() : nullptr;
}

int Mixer::FindAnimation(const String& name) const
{
    for (int i = 0; i < GetNumAnimations(); ++i) {
        if (mAnimations[static_cast<size_t>(i)]->GetName() == name)
            return i;
    }
    return -1;
}

bool Mixer::StartAnimation(int index, bool loop, float weight, double startTime, float speed, float fadeInTime)
{
    if (index < 0 || index >= GetNumAnimations())
        return false;
    PlayState& state = mStates[static_cast<size_t>(index)];
    state.playing = true;
    state.loop = loop;
    state.weight = weight;
    state.startTime = startTime;
    // A start time of exactly 0 defers the start. If the next evaluation is at 12.5, Evaluate sets
    // startTime to 12.5, so elapsed time starts at 0 there.
    state.startPending = startTime == 0.0;
    state.speed = speed;
    state.fadeIn = fadeInTime;
    mChanged = true;
    return true;
}

bool Mixer::StartAnimation(const String& name, bool loop, float weight, double startTime, float speed, float fadeInTime)
{
    // An unknown name gives -1, which the index overload rejects.
    return StartAnimation(FindAnimation(name), loop, weight, startTime, speed, fadeInTime);
}

bool Mixer::StopAnimation(int index)
{
    if (index < 0 || index >= GetNumAnimations())
        return false;
    mStates[static_cast<size_t>(index)].playing = false;
    mChanged = true;
    return true;
}

bool Mixer::StopAnimation(const String& name)
{
    return StopAnimation(FindAnimation(name));
}

bool Mixer::IsPlaying(int index) const
{
    return index >= 0 && index < GetNumAnimations() && mStates[static_cast<size_t>(index)].playing;
}

bool Mixer::SetAnimationWeight(int index, float weight)
{
    if (index < 0 || index >= GetNumAnimations())
        return false;
    mStates[static_cast<size_t>(index)].weight = weight;
    mChanged = true;
    return true;
}

float Mixer::GetAnimationWeight(int index) const
{
    return index >= 0 && index < GetNumAnimations() ? mStates[static_cast<size_t>(index)].weight : 0.0f;
}

void Mixer::CollectBelow(Spatial* spatial)
{
    // Bones are gathered in pre-order, parent before children; the search continues below a bone
    // that is also a node.
    if (auto* bone = DynamicCast<Bone>(spatial))
        mCollected.push_back(bone);
    if (auto* node = DynamicCast<Node>(spatial)) {
        for (int i = 0; i < node->GetQuantity(); ++i)
            CollectBelow(node->GetChild(i));
    }
}

void Mixer::CollectBones()
{
    // The skeleton may change between evaluations (parts attached and detached); the binding is
    // rebuilt only when the bones found differ.
    mCollected.clear();
    if (mpSkeleton)
        CollectBelow(mpSkeleton);
    // The lists are compared in order, so any added, removed or reordered bone triggers a rebuild.
    if (!mBindingDirty && mCollected == mBones)
        return;
    // swap keeps both vectors' storage for reuse; mCollected takes the old list and is cleared at
    // the next call.
    mBones.swap(mCollected);
    // Row a holds animation a's track for each bone. With 2 animations and 3 bones there are 6
    // entries, and animation 1's track for bone 1 sits at index 4.
    mTrackOfBone.assign(mAnimations.size() * mBones.size(), -1);
    for (size_t a = 0; a < mAnimations.size(); ++a) {
        for (size_t b = 0; b < mBones.size(); ++b)
            mTrackOfBone[a * mBones.size() + b] = mAnimations[a]->FindTrack(mBones[b]->GetName());
    }
    mBindingDirty = false;
}

void Mixer::Evaluate(double time)
{
    // Recorded first so that Update skips further calls at this same time.
    mLastTime = time;
    mChanged = false;
    CollectBones();
    for (PlayState& state : mStates) {
        // Deferred starts are fixed before blending, so their elapsed time is 0 at this
        // evaluation.
        if (state.playing && state.startPending) {
            state.startTime = time;
            state.startPending = false;
        }
    }
    for (size_t b = 0; b < mBones.size(); ++b) {
        Quaternion sum(0, 0, 0, 0);
        Vector3 translation;
        float total = 0.0f;
        for (size_t a = 0; a < mAnimations.size(); ++a) {
            const PlayState& state = mStates[a];
            int track = mTrackOfBone[a * mBones.size() + b];
            // !(weight > 0) also skips a NaN weight.
            if (!state.playing || track < 0 || !(state.weight > 0.0f))
                continue;
            double elapsed = time - state.startTime;
            float weight = state.weight;
            // With a fade-in of 0.5 and an elapsed time of 0.25, the weight is halved. Before the
            // start time, elapsed is negative and the factor is 0.
            if (state.fadeIn > 0.0f && elapsed < state.fadeIn)
                weight *= elapsed > 0.0 ? static_cast<float>(elapsed / state.fadeIn) : 0.0f;
            if (!(weight > 0.0f))
                continue;
            const Animation& animation = *mAnimations[a];
            auto local = static_cast<float>(elapsed * state.speed);
            float duration = animation.GetDuration();
            // Looped time wraps with fmod, and a negative result (before the start, or with a
            // negative speed) is shifted into 0..duration. Unlooped time is held at the duration.
            if (state.loop && duration > 0.0f) {
                local = std::fmod(local, duration);
                if (local < 0.0f)
                    local += duration;
            } else if (local > duration) {
                local = duration;
            }
            Quaternion rotation;
            Vector3 offset;
            animation.Evaluate(track, local, rotation, offset);
            // One hemisphere, so that q and -q (the same rotation) do not cancel.
            if (total > 0.0f && sum.Dot(rotation) < 0.0f)
                rotation = -rotation;
            // Rotations are summed by weight and normalised below; translations are summed by
            // weight and averaged below.
            sum = sum + rotation * weight;
            translation += offset * weight;
            total += weight;
        }
        // A bone with no contributing animation keeps its previous pose.
        if (total > 0.0f) {
            float length = sum.Length();
            // A near-zero sum falls back to a default-constructed Quaternion instead of dividing
            // by almost nothing.
            Quaternion rotation = length > Math::ZERO_TOLERANCE ? sum * (1.0f / length) : Quaternion();
            // A weighted average: offsets 0 and 2 with weights 1 and 3 give (0 + 6) / 4 = 1.5.
            mBones[b]->SetPose(rotation.ToRotationMatrix(), translation / total);
        }
    }
    if (mpSkeleton)
        PropagatePose(mpSkeleton, mpSkeleton->GetPoseRotate(), mpSkeleton->GetPoseTranslate());
}

void Mixer::PropagatePose(Spatial* spatial, const Matrix3& rotate, const Vector3& translate)
{
    if (auto* bone = DynamicCast<Bone>(spatial))
        bone->SetPoseWorld(rotate, translate);
    auto* node = DynamicCast<Node>(spatial);
    if (!node)
        return;
    for (int i = 0; i < node->GetQuantity(); ++i) {
        Spatial* child = node->GetChild(i);
        auto* bone = DynamicCast<Bone>(child);
        // A bone contributes its animated pose and any other spatial its local transformation, so
        // bones below plain nodes still follow those nodes.
        const Matrix3& localRotate = bone ? bone->GetPoseRotate() : child->GetLocalRotate();
        const Vector3& localTranslate = bone ? bone->GetPoseTranslate() : child->GetLocalTranslate();
        // The child's rotation is composed onto the parent's, and its translation is rotated into
        // the parent's frame and offset by the parent's translation.
        PropagatePose(child, rotate * localRotate, rotate * localTranslate + translate);
    }
}

void Mixer::Update(double time)
{
    // The exact comparison lets several controllers that pass the same time share one evaluation.
    if (mChanged || time != mLastTime)
        Evaluate(time);
}

bool Mixer::Load(Stream& stream, StreamLink* link)
{
    Object::Load(stream, link);
    // The animation links come first; the play states follow in the order Save writes them.
    if (!ReadLinks(stream, link, mAnimations))
        return false;
    mStates.assign(mAnimations.size(), PlayState());
    // The stream is asked for count times PLAY_STATE_SIZE bytes before any state is read.
    if (!stream.HasBytes(mStates.size(), PLAY_STATE_SIZE))
        return false;
    for (PlayState& state : mStates) {
        stream.Read(state.playing);
        stream.Read(state.loop);
        stream.Read(state.weight);
        stream.Read(state.startTime);
        stream.Read(state.startPending);
        stream.Read(state.speed);
        stream.Read(state.fadeIn);
    }
    return stream.IsOK();
}

bool Mixer::Link(Stream& stream, StreamLink* link)
{
    if (!Object::Link(stream, link) || !ResolveLinks(stream, link, mAnimations))
        return false;
    // An unresolved animation fails the link because Evaluate dereferences every entry.
    for (const Pointer<Animation>& animation : mAnimations) {
        if (!animation)
            return stream.Fail("mixer animation missing");
    }
    // Newly linked animations need a fresh bone binding and an evaluation.
    mBindingDirty = true;
    mChanged = true;
    return true;
}

bool Mixer::Register(Stream& stream) const
{
    if (!Object::Register(stream))
        return false;
    RegisterLinks(stream, mAnimations);
    return true;
}

bool Mixer::Save(Stream& stream) const
{
    Object::Save(stream);
    WriteLinks(stream, mAnimations);
    for (const PlayState& state : mStates) {
        stream.Write(state.playing);
        stream.Write(state.loop);
        stream.Write(state.weight);
        stream.Write(state.startTime);
        stream.Write(state.startPending);
        stream.Write(state.speed);
        stream.Write(state.fadeIn);
    }
    return stream.IsOK();
}

std::unique_ptr<StringTree> Mixer::SaveStrings() const
{
    auto tree = TypeTree(*this, TYPE, Object::SaveStrings());
    tree->Append(String("animations = " + std::to_string(mAnimations.size())));
    return tree;
}

int Mixer::GetMemoryUsed() const
{
    return Object::GetMemoryUsed() +
           static_cast<int>(sizeof(Mixer) - sizeof(Object) + mStates.capacity() * sizeof(PlayState) +
                            mAnimations.capacity() * sizeof(Pointer<Animation>));
}

int Mixer::GetDiskUsed() const
{
    // 4 for the link count, then a 4-byte link and one play state per animation.
    return Object::GetDiskUsed() + 4 + static_cast<int>(mAnimations.size()) * (4 + PLAY_STATE_SIZE);
}

} // namespace Du3
