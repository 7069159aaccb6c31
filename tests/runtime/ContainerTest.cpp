/*
 * Tests TArray, String and THashTable. TArray indexing clamps into range, and an empty array hands
 * out a writable default element. TArray grows by the larger of growBy and ten percent, and Remove
 * closes the gap while ignoring indices out of range. THashTable keeps the first value for a
 * duplicate key, lists keys in the same order for two tables built alike, and spreads consecutive
 * integer keys over all buckets.
 */
#include "runtime/String.h"
#include "runtime/TArray.h"
#include "runtime/THashTable.h"

#include <gtest/gtest.h>

namespace {

TEST(TArrayTest, AccessIsClampedAndAnEmptyArrayYieldsADefault)
{
    TArray<int> empty;
    EXPECT_EQ(empty[0], 0);
    EXPECT_EQ(empty[-5], 0);
    EXPECT_EQ(empty[7], 0);
    empty[3] = 9; // writes the default element, not out of bounds
    EXPECT_EQ(empty.GetQuantity(), 0);
    EXPECT_EQ(empty[0], 0);

    TArray<int> values;
    for (int v : {10, 20, 30})
        values.Append(v);
    // Indices clamp to the ends: -1 reads the first element, while 3 and 1000 read the last.
    EXPECT_EQ(values[-1], 10);
    EXPECT_EQ(values[1], 20);
    EXPECT_EQ(values[3], 30);
    EXPECT_EQ(values[1000], 30);
}

TEST(TArrayTest, GrowsByTheLargerOfGrowByAndTenPercent)
{
    struct Case {
        int maximum, growBy, appends, expectedMaximum;
    };
    // In the last row ten percent of 0 is 0, so growBy alone gives room for one element.
    const Case cases[] = {
        {1, 1, 2, 2},        // max(1+1, 1)
        {10, 1, 11, 11},     // max(11, 11)
        {100, 1, 101, 110},  // max(101, 110)
        {100, 50, 101, 150}, // max(150, 110)
        {0, 1, 1, 1},
    };
    for (const auto& c : cases) {
        TArray<int> array(c.maximum, c.growBy);
        for (int i = 0; i < c.appends; ++i)
            array.Append(i);
        EXPECT_EQ(array.GetMaximum(), c.expectedMaximum) << c.maximum << "/" << c.growBy;
        EXPECT_EQ(array.GetQuantity(), c.appends);
    }
}

TEST(TArrayTest, RemoveKeepsOrder)
{
    TArray<String> names;
    for (const char* n : {"a", "b", "c"})
        names.Append(n);
    names.Remove(1);
    // Index 5 is past the end, so this Remove changes nothing.
    names.Remove(5);
    ASSERT_EQ(names.GetQuantity(), 2);
    EXPECT_EQ(names[0], "a");
    EXPECT_EQ(names[1], "c");
}

TEST(THashTableTest, KeepsTheFirstValueOfAKeyAndRemoves)
{
    THashTable<String, int> table(128);
    EXPECT_TRUE(table.Insert("one", 1));
    // A second Insert with an existing key returns false and leaves the value 1 in place.
    EXPECT_FALSE(table.Insert("one", 2));
    EXPECT_TRUE(table.Insert("two", 2));
    ASSERT_NE(table.Find("one"), nullptr);
    EXPECT_EQ(*table.Find("one"), 1);
    EXPECT_TRUE(table.Remove("one"));
    EXPECT_FALSE(table.Remove("one"));
    EXPECT_EQ(table.Find("one"), nullptr);
    EXPECT_EQ(table.GetQuantity(), 1);
}

TEST(THashTableTest, SpreadsIntegerKeysAndIteratesTheSameEveryTime)
{
    THashTable<int, int> a(8), b(8);
    for (int k = 0; k < 64; ++k) {
        a.Insert(k, k);
        b.Insert(k, k);
    }
    EXPECT_EQ(a.Keys(), b.Keys());
    std::vector<int> perBucket(8, 0);
    for (int k = 0; k < 64; ++k)
        ++perBucket[GoldenRatioBucket(HashKeyBits(k), 8)];
    for (int count : perBucket)
        EXPECT_GT(count, 4); // consecutive keys spread over every bucket
}

} // namespace
