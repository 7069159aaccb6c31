/*
 * Builds, samples and streams key-frame tracks. AddTrack and AddKey grow the tracks in time order.
 * Evaluate clamps to the end keys and otherwise interpolates between the two keys around a time.
 * Load checks stored tracks against the same ordering rule AddKey keeps. Save writes the fields in
 * the order Load reads them, and GetDiskUsed adds up that same layout.
 */
#include "platform/foundation/scene/Animation.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace Du3 {

DU3_IMPLEMENT_STREAM(Animation, "Animation", Object)

int Animation::AddTrack(const String& boneName)
{
    mTracks.push_back(Track{boneName, {}, {}, {}});
    return GetTrackQuantity() - 1;
}

bool Animation::AddKey(int track, float time, const Quaternion& rotation, const Vector3& translation)
{
    if (track < 0 || track >= GetTrackQuantity())
        return false;
    Track& keys = mTracks[static_cast<size_t>(track)];
    // The negated comparison also rejects equal and NaN times, keeping times strictly increasing
    // as Evaluate's binary search needs.
    if (!keys.times.empty() && !(time > keys.times.back()))
        return false;
    keys.times.push_back(time);
    keys.rotations.push_back(rotation);
    keys.translations.push_back(translation);
    return true;
}

int Animation::FindTrack(const String& boneName) const
{
    for (int i = 0; i < GetTrackQuantity(); ++i) {
        if (mTracks[static_cast<size_t>(i)].boneName == boneName)
            return i;
    }
    return -1;
}

bool Animation::Evaluate(int track, float time, Quaternion& rotation, Vector3& translation) const
{
    if (track < 0 || track >= GetTrackQuantity())
        return false;
    const Track& keys = mTracks[static_cast<size_t>(track)];
    if (keys.times.empty())
        return false;
    // Negated so that a NaN time takes the first key.
    if (!(time > keys.times.front())) {
        rotation = keys.rotations.front();
        translation = keys.translations.front();
        return true;
    }
    if (time >= keys.times.back()) {
        rotation = keys.rotations.back();
        translation = keys.translations.back();
        return true;
    }
    // The first key after time; the span runs from the key before it.
    auto after = std::upper_bound(keys.times.begin(), keys.times.end(), time);
    size_t i = static_cast<size_t>(after - keys.times.begin());
    // Both ends are handled above, so 1 <= i < size. With times 0, 1 and 3 and time 2, upper_bound
    // gives i = 2, t0 = 1 and f = (2 - 1) / (3 - 1) = 0.5.
    float t0 = keys.times[i - 1];
    float f = (time - t0) / (keys.times[i] - t0);
    rotation = Quaternion::Slerp(f, keys.rotations[i - 1], keys.rotations[i]);
    translation = keys.translations[i - 1] + (keys.translations[i] - keys.translations[i - 1]) * f;
    return true;
}

bool Animation::Load(Stream& stream, StreamLink* link)
{
    Object::Load(stream, link);
    // A failed read here is reported by the ReadCount below, which fails on an already failed
    // stream.
    stream.Read(mDuration);
    int32_t trackCount = 0;
    // Each track has at least its name's length and its key count.
    if (!stream.ReadCount(trackCount, 8))
        return false;
    // Duration is checked only after the count read succeeds. The negated >= also rejects NaN.
    if (!(mDuration >= 0.0f) || !std::isfinite(mDuration))
        return stream.Fail("animation duration out of range");
    // Sizing by trackCount is bounded: ReadCount has checked that trackCount * 8 bytes remain.
    mTracks.assign(static_cast<size_t>(trackCount), Track());
    for (Track& track : mTracks) {
        stream.Read(track.boneName);
        int32_t keyCount = 0;
        // KEY_SIZE bytes per key bound keyCount the same way before the three vectors are resized
        // to it.
        if (!stream.ReadCount(keyCount, KEY_SIZE))
            return false;
        if (keyCount == 0)
            return stream.Fail("animation track without keys");
        track.times.resize(static_cast<size_t>(keyCount));
        track.rotations.resize(static_cast<size_t>(keyCount));
        track.translations.resize(static_cast<size_t>(keyCount));
        for (size_t k = 0; k < track.times.size(); ++k) {
            stream.Read(track.times[k]);
            stream.Read(track.rotations[k]);
            stream.Read(track.translations[k]);
            if (!stream.IsOK())
                return false;
            // Key times must be finite and strictly increasing, the rule AddKey keeps, so
            // Evaluate's search holds for loaded tracks too.
            if (!std::isfinite(track.times[k]) || (k > 0 && !(track.times[k] > track.times[k - 1])))
                return stream.Fail("animation key times not increasing");
        }
    }
    return stream.IsOK();
}

bool Animation::Save(Stream& stream) const
{
    Object::Save(stream);
    stream.Write(mDuration);
    stream.Write(static_cast<int32_t>(mTracks.size()));
    for (const Track& track : mTracks) {
        stream.Write(track.boneName);
        stream.Write(static_cast<int32_t>(track.times.size()));
        for (size_t k = 0; k < track.times.size(); ++k) {
            stream.Write(track.times[k]);
            stream.Write(track.rotations[k]);
            stream.Write(track.translations[k]);
        }
    }
    return stream.IsOK();
}

std::unique_ptr<StringTree> Animation::SaveStrings() const
{
    auto tree = TypeTree(*this, TYPE, Object::SaveStrings());
    tree->Append(String("duration = " + std::to_string(mDuration)));
    tree->Append(String("tracks = " + std::to_string(mTracks.size())));
    return tree;
}

int Animation::GetMemoryUsed() const
{
    // Charges each reserved time slot KEY_SIZE bytes, the stream size of a key, for the three key
    // vectors together.
    size_t bytes = sizeof(Animation) - sizeof(Object);
    for (const Track& track : mTracks)
        bytes += sizeof(Track) + track.times.capacity() * static_cast<size_t>(KEY_SIZE);
    return Object::GetMemoryUsed() + static_cast<int>(bytes);
}

int Animation::GetDiskUsed() const
{
    // The Object part, then 4 for the duration and 4 for the track count. Per track the loop adds
    // the name's stored size, 4 for the key count and KEY_SIZE per key, so a track with 2 keys
    // adds its name plus 4 + 2 * KEY_SIZE.
    int bytes = Object::GetDiskUsed() + 4 + 4;
    for (const Track& track : mTracks)
        bytes += Stream::SizeOf(track.boneName) + 4 + KEY_SIZE * static_cast<int>(track.times.size());
    return bytes;
}

} // namespace Du3
