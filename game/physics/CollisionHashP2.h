#pragma once

#include "game/physics/RigidBodyP2.h"

#include <vector>

// A spatial hash of body boxes: 32768 buckets keyed by grid cell, used to find the bodies whose
// boxes overlap a body's box. Candidates come out in a fixed order (cells x outermost, then y,
// then z; bucket order within a bucket), never in an address-dependent one.
class CollisionHashP2 {
public:
    explicit CollisionHashP2(float cellSize);
    CollisionHashP2(const CollisionHashP2&) = delete;
    CollisionHashP2& operator=(const CollisionHashP2&) = delete;

    // Empties every occupied bucket.
    void Clear();
    // Files the body under its current bounds (recorded as its hashed bounds). With candidates,
    // first collects the bodies already in its cells that overlap it. A body whose bounds are not
    // finite is not filed.
    void Insert(RigidBodyP2* body, std::vector<RigidBodyP2*>* candidates);
    // Appends the filed bodies overlapping the body's current bounds to candidates.
    void Query(const RigidBodyP2* body, std::vector<RigidBodyP2*>& candidates) const;
    // Takes the body out of the cells of its hashed bounds.
    void Remove(RigidBodyP2* body);

    // The bucket of cell (x, y, z).
    static unsigned BucketOf(long long x, long long y, long long z)
    {
        return (static_cast<unsigned>(x) + (static_cast<unsigned>(y) << kShiftY) + (static_cast<unsigned>(z) << kShiftZ))
             & kKeyMask;
    }
    // Number of occupied buckets.
    int GetOccupiedCount() const { return static_cast<int>(mOccupied.size()); }
    const std::vector<RigidBodyP2*>& GetBucket(unsigned bucket) const { return mBuckets[bucket & kKeyMask]; }

    static constexpr int kShiftX = 0;
    static constexpr int kShiftY = 5;
    static constexpr int kShiftZ = 10;
    static constexpr unsigned kBucketCount = 32768;
    static constexpr unsigned kKeyMask = 0x7fff;

private:
    // Calls visit(bucket) for every cell the box covers, in cell order; a box covering more cells
    // than there are buckets visits every bucket once instead.
    template <class Visit>
    void ForEachBucket(const AlignedBoxP2& box, Visit visit) const;
    void Collect(unsigned bucket, const RigidBodyP2* body, std::vector<RigidBodyP2*>& candidates) const;
    void WarnNonFinite() const;

    float mInverseCellSize;
    // The occupied buckets in no particular order, and each bucket's position in that list (-1:
    // not occupied), so that marking and unmarking cost the same for every bucket.
    std::vector<unsigned> mOccupied;
    std::vector<int> mOccupiedPosition;
    std::vector<std::vector<RigidBodyP2*>> mBuckets;
    mutable bool mWarnedNonFinite = false;
};
