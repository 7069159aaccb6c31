/*
 * Files rigid bodies under the grid cells their axis-aligned boxes cover, and finds overlapping
 * pairs through those cells. ForEachBucket turns a box into bucket indices and drives Insert,
 * Query and Remove, while Collect filters each bucket's bodies into a candidate list. mOccupied
 * and mOccupiedPosition track which buckets hold entries, so Clear touches only those. Remove must
 * see the same bounds Insert used, which is why Insert records mHashedBounds.
 */
#include "game/physics/CollisionHashP2.h"

#include "game/physics/PhysicsLog.h"
#include "runtime/Log.h"

#include <algorithm>

namespace {

// Cell coordinates stay far inside long long, so that the range arithmetic cannot overflow.
long long CellOf(float value, float inverseCellSize)
{
    // Floor rather than truncation gives negative coordinates their own cells: with cell size 0.5
    // (inverse 2), 1.3 maps to cell 2 and -0.2 to cell -1.
    float f = Math::Floor(value * inverseCellSize);
    const float limit = 1073741824.0f;  // 2^30
    f = std::min(std::max(f, -limit), limit);
    return static_cast<long long>(f);
}

}  // namespace

CollisionHashP2::CollisionHashP2(float cellSize)
    : mInverseCellSize(1.0f / cellSize), mOccupiedPosition(kBucketCount, -1), mBuckets(kBucketCount)
{
}

template <class Visit>
void CollisionHashP2::ForEachBucket(const AlignedBoxP2& box, Visit visit) const
{
    long long lo[3], hi[3];
    for (int axis = 0; axis < 3; ++axis) {
        lo[axis] = CellOf(box.min[axis], mInverseCellSize);
        hi[axis] = CellOf(box.max[axis], mInverseCellSize);
        if (hi[axis] < lo[axis])
            return;
    }
    long long nx = hi[0] - lo[0] + 1, ny = hi[1] - lo[1] + 1, nz = hi[2] - lo[2] + 1;
    // The per-axis tests come first, so the product is formed only from counts of at most 32768
    // each and cannot overflow. A box 40 cells wide on every axis covers 64000 cells, so it visits
    // all 32768 buckets once.
    if (nx > kBucketCount || ny > kBucketCount || nz > kBucketCount || nx * ny * nz > kBucketCount) {
        // Every bucket would be visited anyway, most of them many times over.
        for (unsigned bucket = 0; bucket < kBucketCount; ++bucket)
            visit(bucket);
        return;
    }
    // Distinct cells can map to the same bucket, so visit may see a bucket more than once here;
    // Insert, Collect and Remove each tolerate repeats.
    for (long long x = lo[0]; x <= hi[0]; ++x) {
        for (long long y = lo[1]; y <= hi[1]; ++y) {
            for (long long z = lo[2]; z <= hi[2]; ++z)
                visit(BucketOf(x, y, z));
        }
    }
}

void CollisionHashP2::WarnNonFinite() const
{
    // Warns once for the life of the hash; Clear does not reset the flag.
    if (!mWarnedNonFinite) {
        mWarnedNonFinite = true;
        LogWarning(PhysicsLog(), "collision hash: body with non-finite bounds left out");
    }
}

void CollisionHashP2::Clear()
{
    // Walks only the occupied list, so the cost follows the number of filled buckets rather than
    // all 32768.
    for (unsigned bucket : mOccupied) {
        mBuckets[bucket].clear();
        mOccupiedPosition[bucket] = -1;
    }
    mOccupied.clear();
}

void CollisionHashP2::Collect(unsigned bucket, const RigidBodyP2* body, std::vector<RigidBodyP2*>& candidates) const
{
    for (RigidBodyP2* other : mBuckets[bucket]) {
        // A bucket mixes bodies from different cells, so the box overlap test drops bodies that
        // only share a bucket.
        if (other == body || body->IsExcluded(other) || !other->mBounds.Overlaps(body->mBounds))
            continue;
        // A linear search keeps each body once, in the order it was first met.
        if (std::find(candidates.begin(), candidates.end(), other) == candidates.end())
            candidates.push_back(other);
    }
}

void CollisionHashP2::Insert(RigidBodyP2* body, std::vector<RigidBodyP2*>* candidates)
{
    // Recorded before the finiteness check: a body left out has non-finite hashed bounds, so a
    // later Remove returns at once.
    body->mHashedBounds = body->mBounds;
    if (!body->mBounds.IsFinite()) {
        WarnNonFinite();
        return;
    }
    ForEachBucket(body->mBounds, [&](unsigned bucket) {
        // Collecting before the body is filed means it pairs only with bodies filed before it.
        if (candidates)
            Collect(bucket, body, *candidates);
        std::vector<RigidBodyP2*>& entries = mBuckets[bucket];
        // Several cells of one box can share a bucket; the body is listed there once.
        if (entries.empty() || entries.back() != body)
            entries.push_back(body);
        // A bucket is marked occupied once, on its first entry, and its position indexes
        // mOccupied.
        if (mOccupiedPosition[bucket] < 0) {
            mOccupiedPosition[bucket] = static_cast<int>(mOccupied.size());
            mOccupied.push_back(bucket);
        }
    });
}

void CollisionHashP2::Query(const RigidBodyP2* body, std::vector<RigidBodyP2*>& candidates) const
{
    if (!body->mBounds.IsFinite()) {
        WarnNonFinite();
        return;
    }
    ForEachBucket(body->mBounds, [&](unsigned bucket) { Collect(bucket, body, candidates); });
}

void CollisionHashP2::Remove(RigidBodyP2* body)
{
    if (!body->mHashedBounds.IsFinite())
        return;
    // Uses the bounds recorded at Insert, because mBounds may have changed since then; a bucket
    // visited again finds no entry and returns.
    ForEachBucket(body->mHashedBounds, [&](unsigned bucket) {
        std::vector<RigidBodyP2*>& entries = mBuckets[bucket];
        auto it = std::find(entries.begin(), entries.end(), body);
        if (it == entries.end())
            return;
        entries.erase(it);
        int position = mOccupiedPosition[bucket];
        // Swap-remove: the last occupied bucket takes the vacated slot. When the emptied bucket is
        // itself last, last equals bucket, and the -1 written after pop_back leaves it unmarked.
        if (entries.empty() && position >= 0) {
            unsigned last = mOccupied.back();
            mOccupied[static_cast<size_t>(position)] = last;
            mOccupiedPosition[last] = position;
            mOccupied.pop_back();
            mOccupiedPosition[bucket] = -1;
        }
    });
}
