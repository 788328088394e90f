// Reuses a free slot of the request's size class, and when the file has no room left evicts a record
// of that class drawn at random. It keeps no last-use values.
#pragma once

#include "shadercache/EvictionPolicy.h"
#include "shadercache/RandomizedBucketedEvictionQueue.h"

namespace ShaderCache::EvictionPolicy {

class RandomizedBucketedEvictionPolicy final : public IEvictionPolicy {
public:
    RandomizedBucketedEvictionPolicy() : IEvictionPolicy(kRandomizedBucketed) {}

    bool AddEntry(const Key& key, std::uint64_t offset, std::uint32_t slotSize, std::uint32_t lastUse) override;
    bool AddFreeSpace(std::uint64_t offset, std::uint32_t slotSize) override;
    bool HasPendingUpdates() override { return !dead_.empty(); }
    void MarkForEviction(const Key& key, std::uint32_t size) override;
    void QueueForUpdate(Key) override {}
    void QueueForUpdateLocked(Key) override {}
    void ApplyUpdates(CacheEntryMap& entries, CacheFile& file) override;
    bool FindSpace(const Key& key, std::uint32_t room, std::uint64_t& offset, std::uint32_t& slotSize,
                   CacheEntryMap& entries, std::mutex& entriesMutex) override;
    void ForgetSlots() override;

private:
    RandomizedBucketedEvictionQueue live_;
    RandomizedBucketedEvictionQueue free_;
    std::set<std::uint64_t> dead_;
};

}  // namespace ShaderCache::EvictionPolicy
