#pragma once

#include "platform/foundation/scene/Animation.h"

#include <vector>

namespace Du3 {

class Bone;
class Spatial;

// Plays animations on one skeleton (the root bone that holds the mixer). Registered animations
// are numbered in registration order. Each may be playing, with a weight, a start time, a speed,
// a loop flag and a fade-in time; evaluating at a time blends the playing animations of each
// bone by their weights (times their fade-in factor, rising linearly from 0 to 1 over the
// fade-in time; 1 without one): rotations are summed as quaternions on one hemisphere and
// normalised, translations averaged. A bone that no playing animation moves keeps its pose.
// Evaluating writes every bone's pose (Bone::GetPoseRotate and the skeleton-space pose), never
// the nodes' transformations.
class Mixer : public Object {
    DU3_DECLARE_STREAM
public:
    Mixer() = default;
    ~Mixer() override;

    // Appends the animation (stopped); its index, or -1 for null.
    int RegisterAnimation(Animation* animation);
    int GetNumAnimations() const { return static_cast<int>(mAnimations.size()); }
    Animation* GetAnimation(int i) const;
    // The first animation of that name, or -1.
    int FindAnimation(const String& name) const;

    // Starts (or restarts) animation index: looped or not, with the weight, starting at
    // startTime in seconds of the evaluation clock (0: at the next evaluation), played at speed
    // (1 is its own pace), fading in over fadeInTime seconds (0: at once). False for an unknown
    // index. A non-looped animation holds its last pose once it has run its duration.
    bool StartAnimation(int index, bool loop, float weight, double startTime, float speed, float fadeInTime);
    bool StartAnimation(const String& name, bool loop, float weight, double startTime, float speed, float fadeInTime);
    bool StopAnimation(int index);
    bool StopAnimation(const String& name);
    bool IsPlaying(int index) const;
    bool SetAnimationWeight(int index, float weight);
    float GetAnimationWeight(int index) const;

    // The root bone animated, or null; not a reference (the bone holds the mixer).
    Bone* GetSkeleton() const { return mpSkeleton; }

    // Computes the pose of every bone of the skeleton at time (seconds).
    void Evaluate(double time);
    // Evaluates unless the last evaluation was at this time and nothing changed since; the
    // mixer controllers of a skeleton call it, so that it runs once per update.
    void Update(double time);

    // Stream part after the Object part: the animation links, then per animation its play
    // state: playing and loop flags, weight, start time (8), a start-pending flag, speed and
    // fade-in time.
    bool Load(Stream& stream, StreamLink* link) override;
    bool Link(Stream& stream, StreamLink* link) override;
    bool Register(Stream& stream) const override;
    bool Save(Stream& stream) const override;
    std::unique_ptr<StringTree> SaveStrings() const override;
    int GetMemoryUsed() const override;
    int GetDiskUsed() const override;

private:
    friend class Bone;

    struct PlayState {
        bool playing = false;
        bool loop = false;
        float weight = 0.0f;
        double startTime = 0.0;
        bool startPending = false;
        float speed = 1.0f;
        float fadeIn = 0.0f;
    };
    static constexpr int PLAY_STATE_SIZE = 1 + 1 + 4 + 8 + 1 + 4 + 4;

    void CollectBones();
    void CollectBelow(Spatial* spatial);
    void PropagatePose(Spatial* spatial, const Matrix3& rotate, const Vector3& translate);

    std::vector<Pointer<Animation>> mAnimations;
    std::vector<PlayState> mStates;
    Bone* mpSkeleton = nullptr;

    // The skeleton's bones (depth first) and, per animation, the track of each bone (-1 none);
    // rebuilt when the bones or the animations change. Reused, so evaluation allocates nothing.
    std::vector<Bone*> mBones;
    std::vector<Bone*> mCollected;
    std::vector<int> mTrackOfBone;
    bool mBindingDirty = true;
    bool mChanged = true;
    double mLastTime = 0.0;
};

} // namespace Du3
