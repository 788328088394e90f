// Reuses free slots first, and when the file has no room left evicts the least recently used record of
// the request's size class or above. Each record's last-use value is raised at most once in the life
// of the policy, when it is first queued for update.
#pragma once

#include "shadercache/EvictionPolicy.h"
#include "shadercache/LRUEvictionQueue.h"

#include <unordered_set>

namespace ShaderCache::EvictionPolicy {

class LRUBucketedEvictionPolicy final : public IEvictionPolicy {
public:
    LRUBucketedEvictionPolicy() : IEvictionPolicy(kLRUBucketed) {}

    bool AddEntry(const Key& key, std::uint64_t offset, std::uint32_t slotSize, std::uint32_t lastUse) override;
    bool AddFreeSpace(std::uint64_t offset, std::uint32_t slotSize) override;
    bool HasPendingUpdates() override;
    void MarkForEviction(const Key& key, std::uint32_t size) override;
    void QueueForUpdate(Key key) override;
    void QueueForUpdateLocked(Key key) override;
    void ApplyUpdates(CacheEntryMap& entries, CacheFile& file) override;
    bool FindSpace(const Key& key, std::uint32_t room, std::uint64_t& offset, std::uint32_t& slotSize,
                   CacheEntryMap& entries, std::mutex& entriesMutex) override;
    void ForgetSlots() override;

private:
    using KeySet = std::unordered_set<Key, KeyHasher, KeyEqual>;

    LRUBucketedEvictionQueue live_;
    LRUBucketedEvictionQueue free_;
    // Both key sets are guarded by the process-wide update mutex: queueing runs without the cache's
    // entries mutex, applying under it.
    KeySet queued_;
    KeySet everQueued_;
    std::set<std::uint64_t> dead_;
    std::uint32_t counter_ = 0;
};

}  // namespace ShaderCache::EvictionPolicy
