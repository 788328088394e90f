// Slots ordered by their last use, one queue per size bucket. The least recent slot goes first; among
// equal last-use values the one inserted last.
#pragma once

#include "shadercache/CacheEntryMap.h"
#include "shadercache/EvictionBuckets.h"
#include "shadercache/EvictionEntry.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <unordered_map>

namespace ShaderCache {

class LRUEvictionQueue {
public:
    // An entry equal in last use to others goes after them.
    void Push(const LRUEvictionEntry& entry);
    // The least recent entry whose slot holds at least minSlotSize bytes.
    std::optional<LRUEvictionEntry> PopLeastRecent(std::uint32_t minSlotSize);
    std::optional<LRUEvictionEntry> Remove(const Key& key);
    // Gives the key's entries the value and their new place in the order; false when it has none.
    bool Update(const Key& key, std::uint32_t lastUse);
    bool IsEmpty() const;
    void Clear();

private:
    struct MoreRecentFirst {
        bool operator()(const LRUEvictionEntry& a, const LRUEvictionEntry& b) const { return a.OrdersBefore(b); }
    };
    using Entries = std::multiset<LRUEvictionEntry, MoreRecentFirst>;

    void Index(Entries::iterator it);
    void Unindex(Entries::iterator it);

    mutable std::mutex mutex_;
    Entries entries_;
    // Live slots by key; free slots carry the default key and are not indexed.
    std::unordered_multimap<Key, Entries::iterator, KeyHasher, KeyEqual> index_;
};

class LRUBucketedEvictionQueue {
public:
    void Push(const LRUEvictionEntry& entry);
    // The least recent fitting entry of the first bucket, from firstBucket up, that has one.
    std::optional<LRUEvictionEntry> PopLeastRecent(std::uint32_t firstBucket, std::uint32_t minSlotSize);
    // Looks in the bucket of slotSize first: a record placed in a larger free slot sits in that
    // slot's bucket, so the other buckets are searched as well.
    std::optional<LRUEvictionEntry> Remove(const Key& key, std::uint32_t slotSize);
    void Update(const Key& key, std::uint32_t lastUse);
    bool IsEmpty() const { return mask_ == 0; }
    void Clear();

private:
    LRUEvictionQueue& Bucket(std::uint32_t bucket) { return buckets_.at(bucket); }
    void NoteIfEmptied(std::uint32_t bucket);
    // The first entry take gives from the occupied buckets among count buckets from firstBucket on
    // (wrapping around).
    template <typename Take>
    std::optional<LRUEvictionEntry> TakeFirst(std::uint32_t firstBucket, std::uint32_t count, Take take);

    std::array<LRUEvictionQueue, EvictionPolicy::kBucketCount> buckets_;
    std::uint64_t mask_ = 0;  // bit b set while bucket b holds entries
};

}  // namespace ShaderCache
