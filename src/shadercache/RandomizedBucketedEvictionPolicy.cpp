/*
 * Tracks occupied slots in live_ and reusable ones in free_ and lets the queues choose among them
 * at random. MarkForEviction moves a slot from live_ to free_ and notes its offset in dead_, which
 * ApplyUpdates passes on for writing. FindSpace takes a slot from either queue and files it in
 * live_ again.
 */
#include "shadercache/RandomizedBucketedEvictionPolicy.h"

namespace ShaderCache::EvictionPolicy {

bool RandomizedBucketedEvictionPolicy::AddEntry(const Key& key, std::uint64_t offset, std::uint32_t slotSize,
                                                std::uint32_t)
{
    live_.Push(IEvictionEntry(key, offset, slotSize));
    return true;
}

bool RandomizedBucketedEvictionPolicy::AddFreeSpace(std::uint64_t offset, std::uint32_t slotSize)
{
    free_.Push(IEvictionEntry(Key(), offset, slotSize));
    return true;
}

void RandomizedBucketedEvictionPolicy::MarkForEviction(const Key& key, std::uint32_t size)
{
    if (auto entry = live_.Remove(key, size)) {
        // The entry's own slot size is kept, so the whole slot becomes reusable even if the record
        // was smaller.
        free_.Push(IEvictionEntry(Key(), entry->GetOffset(), entry->GetSlotSize()));
        dead_.insert(entry->GetOffset());
    }
}

void RandomizedBucketedEvictionPolicy::ApplyUpdates(CacheEntryMap&, CacheFile& file)
{
    WriteDeadFlags(dead_, file);
}

bool RandomizedBucketedEvictionPolicy::FindSpace(const Key& key, std::uint32_t room, std::uint64_t& offset,
                                                 std::uint32_t& slotSize, CacheEntryMap& entries,
                                                 std::mutex& entriesMutex)
{
    // TakeSlot receives one way to pop a free slot and one to evict a live one, plus dead_ and the
    // entry map with its mutex.
    auto slot = TakeSlot(
        key, room, offset, slotSize, [&](auto bucket, auto needed) { return free_.PopRandom(bucket, needed); },
        [&](auto bucket, auto needed) { return live_.PopRandom(bucket, needed); }, dead_, entries, entriesMutex);
    if (!slot) {
        return false;
    }
    // The slot must go back into live_, or the new record could later be neither evicted nor
    // marked.
    live_.Push(*slot);
    return true;
}

void RandomizedBucketedEvictionPolicy::ForgetSlots()
{
    live_.Clear();
    free_.Clear();
    dead_.clear();
}

}  // namespace ShaderCache::EvictionPolicy
