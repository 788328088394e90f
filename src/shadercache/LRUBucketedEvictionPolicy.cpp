/*
 * Keeps occupied slots in live_ and reusable ones in free_, both ordered by last use, and stamps
 * uses from counter_. Loading fills the queues through AddEntry and AddFreeSpace, FindSpace moves
 * a slot to a new key, and MarkForEviction moves one from live_ to free_. Offsets gathered in
 * dead_ and keys gathered in queued_ wait in memory until ApplyUpdates takes them to the file.
 */
#include "shadercache/LRUBucketedEvictionPolicy.h"

#include "shadercache/ByteOrder.h"
#include "shadercache/CacheFile.h"
#include "shadercache/ShaderHeader.h"

namespace ShaderCache::EvictionPolicy {

namespace {

// Shared by every policy object of the process.
std::mutex& UpdateMutex()
{
    static std::mutex mutex;
    return mutex;
}

}  // namespace

bool LRUBucketedEvictionPolicy::AddEntry(const Key& key, std::uint64_t offset, std::uint32_t slotSize,
                                         std::uint32_t lastUse)
{
    // Keeps new stamps above the loaded ones: with counter_ at 0, a lastUse of 41 sets it to 42,
    // and the next FindSpace stamps 43.
    if (counter_ < lastUse) {
        counter_ = lastUse + 1;
    }
    live_.Push(LRUEvictionEntry(key, offset, slotSize, lastUse));
    return true;
}

bool LRUBucketedEvictionPolicy::AddFreeSpace(std::uint64_t offset, std::uint32_t slotSize)
{
    free_.Push(LRUEvictionEntry(Key(), offset, slotSize, 0));
    return true;
}

bool LRUBucketedEvictionPolicy::HasPendingUpdates()
{
    std::lock_guard lock(UpdateMutex());
    return !queued_.empty() || !dead_.empty();
}

void LRUBucketedEvictionPolicy::MarkForEviction(const Key& key, std::uint32_t size)
{
    if (auto entry = live_.Remove(key, size)) {
        // Offset and size come from the removed entry, not from the size argument, since the
        // record may occupy a larger slot than it needs.
        free_.Push(LRUEvictionEntry(Key(), entry->GetOffset(), entry->GetSlotSize(), 0));
        dead_.insert(entry->GetOffset());
    }
}

void LRUBucketedEvictionPolicy::QueueForUpdate(Key key)
{
    QueueForUpdateLocked(std::move(key));
}

void LRUBucketedEvictionPolicy::QueueForUpdateLocked(Key key)
{
    std::lock_guard lock(UpdateMutex());
    // everQueued_ is not emptied by ApplyUpdates, so queueing a key a second time does nothing.
    if (everQueued_.insert(key).second) {
        queued_.insert(std::move(key));
    }
}

void LRUBucketedEvictionPolicy::ApplyUpdates(CacheEntryMap& entries, CacheFile& file)
{
    // One stamp serves the whole batch: with counter_ at 7, each key updated here gets 8.
    std::uint32_t now = ++counter_;
    WriteDeadFlags(dead_, file);

    std::vector<std::uint8_t> value(sizeof(now));
    Bytes::Store(value.data(), now);
    std::lock_guard lock(UpdateMutex());
    for (const Key& key : queued_) {
        auto found = entries.find(key);
        // An entry without a record (offset 0) has nothing in the file to update.
        if (found == entries.end() || found->second.GetFileOffset() == 0) {
            continue;
        }
        // The seek places the file at the record's policy value, so the write replaces just those
        // four bytes. The in-memory order follows in live_.Update.
        file.Seek(CacheFile::kOriginOffset, found->second.GetFileOffset() + ShaderHeader::GetPolicyValueOffset());
        file.Write(value, CacheFile::kOriginCurrent);
        live_.Update(key, now);
    }
    // Skipped keys are dropped here too.
    queued_.clear();
}

bool LRUBucketedEvictionPolicy::FindSpace(const Key& key, std::uint32_t room, std::uint64_t& offset,
                                          std::uint32_t& slotSize, CacheEntryMap& entries, std::mutex& entriesMutex)
{
    auto slot = TakeSlot(
        key, room, offset, slotSize, [&](auto bucket, auto needed) { return free_.PopLeastRecent(bucket, needed); },
        [&](auto bucket, auto needed) { return live_.PopLeastRecent(bucket, needed); }, dead_, entries, entriesMutex);
    if (!slot) {
        return false;
    }
    // The new record becomes the most recent one before it enters live_, which sorts by this
    // value. The entry map then gets the same stamp, under entriesMutex.
    slot->SetLastUse(++counter_);
    live_.Push(*slot);
    std::lock_guard lock(entriesMutex);
    entries[key].SetPolicyValue(slot->GetLastUse());
    return true;
}

// counter_ and both key sets survive, so later stamps keep rising and keys queued before stay
// known.
void LRUBucketedEvictionPolicy::ForgetSlots()
{
    live_.Clear();
    free_.Clear();
    dead_.clear();
}

}  // namespace ShaderCache::EvictionPolicy
