/*
 * Tests CollisionHashP2, a spatial hash that files each body's bounding box in the buckets of
 * every grid cell the box covers. Insert files a body and can collect candidates at the same time.
 * Query collects bodies whose boxes overlap without filing, and Remove and Clear take entries out.
 * HashFixture owns the bodies and sets their bounds by hand, so cell coverage can be worked out
 * exactly. The tests check overlap rules, excluded pairs, insertion order, single listing when
 * cells share a bucket, and boxes that are huge or not finite.
 */
#include "game/physics/CollisionHashP2.h"
#include "game/physics/CuboidShapeP2.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

namespace {

// Bodies whose boxes are set by hand (no shape).
struct HashFixture : testing::Test {
    // Bodies are created with no shape and mass 1; only mBounds matters to the hash. Keeping them
    // in unique_ptrs keeps each pointer stable as the vector grows.
    RigidBodyP2* Body(const Vector3& min, const Vector3& max)
    {
        bodies.push_back(std::make_unique<RigidBodyP2>(nullptr, Matrix3::Identity(), 1.0f, Vector3(), Matrix3(), false));
        bodies.back()->mBounds = {min, max};
        return bodies.back().get();
    }
    // This counts every occurrence across all buckets, so a body filed twice in the same bucket is
    // counted twice.
    int CountInBuckets(const CollisionHashP2& hash, const RigidBodyP2* body) const
    {
        int count = 0;
        for (unsigned b = 0; b < CollisionHashP2::kBucketCount; ++b) {
            const auto& bucket = hash.GetBucket(b);
            count += static_cast<int>(std::count(bucket.begin(), bucket.end(), body));
        }
        return count;
    }
    std::vector<std::unique_ptr<RigidBodyP2>> bodies;
};

TEST_F(HashFixture, CandidatesFollowOverlapExclusionAndOrder)
{
    // The cell side is 2, so every box in this test lies in the single cell spanning 0 to 2 on
    // each axis.
    CollisionHashP2 hash(2.0f);
    RigidBodyP2* query = Body({0, 0, 0}, {1, 1, 1});
    // Boxes that only share a face count as overlapping, so the test of box edges must include
    // equal coordinates.
    RigidBodyP2* touching = Body({1, 0, 0}, {2, 1, 1});   // shares the face x = 1
    RigidBodyP2* apart = Body({1.01f, 0, 0}, {1.5f, 1, 1});  // same cell, no overlap
    // This box lies fully inside the query box, yet ExcludeCollision keeps it out of the
    // candidates.
    RigidBodyP2* excluded = Body({0.5f, 0.5f, 0.5f}, {0.7f, 0.7f, 0.7f});
    RigidBodyP2* overlapping = Body({-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f});
    RigidBodyP2::ExcludeCollision(query, excluded);
    for (RigidBodyP2* body : {touching, apart, excluded, overlapping})
        hash.Insert(body, nullptr);

    std::vector<RigidBodyP2*> candidates;
    // The query body itself was never inserted; Query only reads the buckets.
    hash.Query(query, candidates);
    // The query covers one cell; its bucket lists the bodies in insertion order.
    ASSERT_EQ(candidates.size(), 2u);
    // overlapping was inserted after apart and excluded, which are dropped, so the surviving
    // candidates keep their insertion order.
    EXPECT_EQ(candidates[0], touching);
    EXPECT_EQ(candidates[1], overlapping);
}

TEST_F(HashFixture, ABodyOverManyCellsIsFiledAndFoundOnce)
{
    // With cell side 1, the box spans x from -3.5 to 3.5, which covers cells -4 to 3 (8 cells). It
    // covers y cells -1 to 2 (4) and z cells -3 to 2 (6), giving 192 cells in all.
    CollisionHashP2 hash(1.0f);
    RigidBodyP2* big = Body({-3.5f, -0.5f, -2.5f}, {3.5f, 2.5f, 2.5f});
    hash.Insert(big, nullptr);
    EXPECT_EQ(hash.GetOccupiedCount(), 8 * 4 * 6);
    EXPECT_EQ(CountInBuckets(hash, big), 8 * 4 * 6);

    RigidBodyP2* probe = Body({-4, -1, -3}, {4, 3, 3});
    std::vector<RigidBodyP2*> candidates;
    // Insert with a vector both files the probe and collects what it meets. big appears once even
    // though the two boxes share all 192 cells.
    hash.Insert(probe, &candidates);
    EXPECT_EQ(candidates, std::vector<RigidBodyP2*>{big});
    // The probe is never its own candidate, though it meets its own entries.
    EXPECT_EQ(std::count(candidates.begin(), candidates.end(), probe), 0);

    // After removal, no bucket refers to big, and every occupied bucket holds the probe exactly
    // once.
    hash.Remove(big);
    EXPECT_EQ(CountInBuckets(hash, big), 0);
    EXPECT_EQ(CountInBuckets(hash, probe), hash.GetOccupiedCount());
    hash.Clear();
    EXPECT_EQ(hash.GetOccupiedCount(), 0);
    EXPECT_EQ(CountInBuckets(hash, probe), 0);
}

TEST_F(HashFixture, CellsSharingABucketListTheBodyOnce)
{
    // Cells x = 0 and x = 32 at y = -1 share a bucket: 32 + (-1 << 5) = 0.
    EXPECT_EQ(CollisionHashP2::BucketOf(32, -1, 0), CollisionHashP2::BucketOf(0, 0, 0));
    CollisionHashP2 hash(1.0f);
    // The box covers x cells 0 to 32 and y cells -1 and 0, so it covers both (32, -1, 0) and (0,
    // 0, 0). These share one bucket, where the body must still appear only once.
    RigidBodyP2* wide = Body({0.5f, -0.5f, 0.5f}, {32.5f, 0.5f, 0.5f});
    hash.Insert(wide, nullptr);
    for (unsigned b = 0; b < CollisionHashP2::kBucketCount; ++b)
        ASSERT_LE(std::count(hash.GetBucket(b).begin(), hash.GetBucket(b).end(), wide), 1) << b;
    hash.Remove(wide);
    EXPECT_EQ(hash.GetOccupiedCount(), 0);
}

TEST_F(HashFixture, AHugeBoxVisitsEveryBucketOnce)
{
    CollisionHashP2 hash(1.0f);
    // Bounds of ±1e30 cover far more cells than there are buckets. The body is filed exactly once
    // in every bucket, and Remove must empty them all again.
    RigidBodyP2* huge = Body({-1e30f, -1e30f, -1e30f}, {1e30f, 1e30f, 1e30f});
    hash.Insert(huge, nullptr);
    EXPECT_EQ(hash.GetOccupiedCount(), static_cast<int>(CollisionHashP2::kBucketCount));
    EXPECT_EQ(CountInBuckets(hash, huge), static_cast<int>(CollisionHashP2::kBucketCount));
    RigidBodyP2* small = Body({5, 5, 5}, {5.5f, 5.5f, 5.5f});
    std::vector<RigidBodyP2*> candidates;
    hash.Query(small, candidates);
    // Any query meets the huge body, and the body is reported once.
    EXPECT_EQ(candidates, std::vector<RigidBodyP2*>{huge});
    hash.Remove(huge);
    EXPECT_EQ(hash.GetOccupiedCount(), 0);
}

TEST_F(HashFixture, NonFiniteBoundsAreNotFiled)
{
    CollisionHashP2 hash(2.0f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A NaN minimum and an infinite maximum both leave the body unfiled. Remove of an unfiled body
    // then changes nothing, and Query with infinite bounds collects nothing.
    RigidBodyP2* broken = Body({nan, 0, 0}, {1, 1, 1});
    RigidBodyP2* infinite = Body({0, 0, 0}, {std::numeric_limits<float>::infinity(), 1, 1});
    hash.Insert(broken, nullptr);
    hash.Insert(infinite, nullptr);
    EXPECT_EQ(hash.GetOccupiedCount(), 0);
    hash.Remove(broken);
    std::vector<RigidBodyP2*> candidates;
    hash.Query(infinite, candidates);
    EXPECT_TRUE(candidates.empty());
}

}  // namespace
