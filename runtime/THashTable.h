#pragma once

#include "runtime/String.h"

#include <cstdint>
#include <utility>
#include <vector>

// Key hashing of THashTable: keys fold into an unsigned 64-bit value, which the golden-ratio
// multiplicative method spreads over the buckets. Nothing here depends on addresses.
inline uint64_t HashKeyBits(long long key) { return static_cast<uint64_t>(key); }
inline uint64_t HashKeyBits(int key) { return static_cast<uint64_t>(static_cast<int64_t>(key)); }
inline uint64_t HashKeyBits(unsigned key) { return key; }
inline uint64_t HashKeyBits(const String& key)
{
    uint64_t bits = 1469598103934665603ull; // FNV-1a
    for (unsigned char c : key.View())
        bits = (bits ^ c) * 1099511628211ull;
    return bits;
}

// Bucket of a key: floor(buckets * frac(bits * (sqrt(5) - 1) / 2)), in fixed point.
inline size_t GoldenRatioBucket(uint64_t bits, size_t bucketCount)
{
    constexpr uint64_t kGolden = 0x9E3779B97F4A7C15ull; // 2^64 * (sqrt(5) - 1) / 2
    uint64_t fraction = bits * kGolden;
    return static_cast<size_t>((static_cast<unsigned __int128>(fraction) * bucketCount) >> 64);
}

// Chained hash table with a fixed number of buckets. Iteration runs bucket by bucket and within a
// bucket in insertion order, so it is the same in every run for the same keys.
template <class TKey, class TValue>
class THashTable {
public:
    explicit THashTable(int bucketCount = 128) : mBuckets(static_cast<size_t>(bucketCount > 0 ? bucketCount : 1)) {}

    int GetQuantity() const { return mQuantity; }

    // Inserts key -> value; false (and the table unchanged) when the key is present already.
    bool Insert(const TKey& key, const TValue& value)
    {
        auto& chain = BucketOf(key);
        for (auto& entry : chain) {
            if (entry.first == key)
                return false;
        }
        chain.emplace_back(key, value);
        ++mQuantity;
        return true;
    }
    // The value stored under key, or null; valid until the table changes.
    TValue* Find(const TKey& key)
    {
        for (auto& entry : BucketOf(key)) {
            if (entry.first == key)
                return &entry.second;
        }
        return nullptr;
    }
    const TValue* Find(const TKey& key) const { return const_cast<THashTable*>(this)->Find(key); }
    // Removes the entry of key; false when there was none.
    bool Remove(const TKey& key)
    {
        auto& chain = BucketOf(key);
        for (auto it = chain.begin(); it != chain.end(); ++it) {
            if (it->first == key) {
                chain.erase(it);
                --mQuantity;
                return true;
            }
        }
        return false;
    }
    void RemoveAll()
    {
        for (auto& chain : mBuckets)
            chain.clear();
        mQuantity = 0;
    }

    // Calls visit(key, value) for every entry in iteration order. The visitor must not change
    // the table; collect first (Keys) to change it while walking.
    template <class F>
    void ForEach(F&& visit) const
    {
        for (const auto& chain : mBuckets) {
            for (const auto& entry : chain)
                visit(entry.first, entry.second);
        }
    }
    std::vector<TKey> Keys() const
    {
        std::vector<TKey> keys;
        keys.reserve(static_cast<size_t>(mQuantity));
        ForEach([&](const TKey& key, const TValue&) { keys.push_back(key); });
        return keys;
    }

private:
    std::vector<std::pair<TKey, TValue>>& BucketOf(const TKey& key)
    {
        return mBuckets[GoldenRatioBucket(HashKeyBits(key), mBuckets.size())];
    }

    std::vector<std::vector<std::pair<TKey, TValue>>> mBuckets;
    int mQuantity = 0;
};
