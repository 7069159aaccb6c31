#pragma once

#include "platform/foundation/math/Quaternion.h"
#include "platform/foundation/object/Object.h"
#include "platform/foundation/scene/SceneStream.h"

#include <vector>

namespace Du3 {

// Key frames per bone: each track names a bone and holds keys (time in seconds, strictly
// increasing; a rotation as a unit quaternion; a translation), which give the bone's local pose.
// Between keys the rotation is interpolated spherically and the translation linearly; before
// the first key and after the last the end key holds.
class Animation : public Object {
    DU3_DECLARE_STREAM
public:
    struct Track {
        String boneName;
        std::vector<float> times;
        std::vector<Quaternion> rotations;
        std::vector<Vector3> translations;
    };

    Animation() = default;

    // The playing length in seconds (a looped animation starts over after it).
    float GetDuration() const { return mDuration; }
    void SetDuration(float seconds) { mDuration = seconds; }

    // Appends a track for the bone; its index.
    int AddTrack(const String& boneName);
    // Appends a key to a track; false for an unknown track or a time not after the last key's.
    bool AddKey(int track, float time, const Quaternion& rotation, const Vector3& translation);
    int GetTrackQuantity() const { return static_cast<int>(mTracks.size()); }
    const Track& GetTrack(int i) const { return mTracks[static_cast<size_t>(i)]; }
    // The track of the bone, or -1.
    int FindTrack(const String& boneName) const;

    // The pose of a track at time (seconds from the animation's start); false for an unknown track
    // or one without keys (nothing written).
    bool Evaluate(int track, float time, Quaternion& rotation, Vector3& translation) const;

    // Stream part after the Object part: the duration, the track count, and per track the bone
    // name, the key count and the keys (time, rotation w x y z, translation). Loading refuses a
    // negative or non-finite duration, a track without keys, and key times that are not finite
    // and strictly increasing.
    bool Load(Stream& stream, StreamLink* link) override;
    bool Save(Stream& stream) const override;
    std::unique_ptr<StringTree> SaveStrings() const override;
    int GetMemoryUsed() const override;
    int GetDiskUsed() const override;

private:
    static constexpr int KEY_SIZE = 4 + Stream::QUATERNION_SIZE + Stream::VECTOR3_SIZE;

    float mDuration = 0.0f;
    std::vector<Track> mTracks;
};

} // namespace Du3
