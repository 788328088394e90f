// How a cache file's space is reused. Records are never moved; a removed record stays in the file as a
// dead record whose slot a later record may take. A policy tracks the live records and the free slots
// by size bucket, says where a new record goes, and writes its bookkeeping (dead flags, last-use
// values) into the record headers. The cache calls it under its entries mutex, except QueueForUpdate.
#pragma once

#include "shadercache/CacheEntryMap.h"
#include "shadercache/EvictionBuckets.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

namespace ShaderCache {

class CacheFile;

namespace EvictionPolicy {

inline constexpr std::uint8_t kNoEviction = 0;
inline constexpr std::uint8_t kLRUBucketed = 1;
inline constexpr std::uint8_t kRandomizedBucketed = 2;

class IEvictionPolicy {
public:
    explicit IEvictionPolicy(std::uint8_t kind) : kind_(kind) {}
    virtual ~IEvictionPolicy() = default;
    IEvictionPolicy(const IEvictionPolicy&) = delete;
    IEvictionPolicy& operator=(const IEvictionPolicy&) = delete;

    // A live record read from the file, or one just appended (last use 0). slotSize is the compressed
    // bytes a record written there may take.
    virtual bool AddEntry(const Key& key, std::uint64_t offset, std::uint32_t slotSize, std::uint32_t lastUse) = 0;
    // A dead record read from the file.
    virtual bool AddFreeSpace(std::uint64_t offset, std::uint32_t slotSize) = 0;
    virtual bool HasPendingUpdates() = 0;
    // A record removed from the cache; size is its entry's stored size.
    virtual void MarkForEviction(const Key& key, std::uint32_t size) = 0;
    // A record that was used.
    virtual void QueueForUpdate(Key key) = 0;
    virtual void QueueForUpdateLocked(Key key) = 0;
    // Writes the dead flags and last-use values into the file.
    virtual void ApplyUpdates(CacheEntryMap& entries, CacheFile& file) = 0;
    // Where a record of slotSize compressed bytes goes when room bytes are left for appending. True with
    // offset and the slot's size (at least the request) when a slot was found; false tells the caller
    // to append, with slotSize the size to pad the record to. entriesMutex guards entries.
    virtual bool FindSpace(const Key& key, std::uint32_t room, std::uint64_t& offset, std::uint32_t& slotSize,
                           CacheEntryMap& entries, std::mutex& entriesMutex) = 0;
    // Forgets every slot it was told of and the dead marks not yet written: the file's records are
    // about to be read again, or the file was emptied. Last-use bookkeeping stays.
    virtual void ForgetSlots() = 0;

    std::uint8_t GetKind() const { return kind_; }
    bool Evicts() const { return kind_ != kNoEviction; }

protected:
    // Writes the dead flag of the record at each offset, then empties the set.
    static void WriteDeadFlags(std::set<std::uint64_t>& offsets, CacheFile& file);

    // FindSpace's common part. The request is rounded up to its class capacity (the size an appended
    // record is padded to) and may evict when that is at least the room left. Takes a free slot that
    // holds the record, which then needs no dead mark, or else a live record's slot, whose entry
    // leaves the cache; the slot gets the new key and gives its offset and size.
    template <typename PopFree, typename PopLive>
    static auto TakeSlot(const Key& key, std::uint32_t room, std::uint64_t& offset, std::uint32_t& slotSize,
                         PopFree popFree, PopLive popLive, std::set<std::uint64_t>& dead, CacheEntryMap& entries,
                         std::mutex& entriesMutex) -> decltype(popFree(0u, 0u))
    {
        const std::uint32_t needed = slotSize;
        slotSize = GetClassCapacity(slotSize);
        const std::uint32_t bucket = GetBucket(slotSize);
        auto slot = popFree(bucket, needed);
        if (slot) {
            dead.erase(slot->GetOffset());
        } else if (slotSize >= room && (slot = popLive(bucket, needed))) {
            std::lock_guard lock(entriesMutex);
            // A victim with the new key is the new record's own entry; one that only shares its 64-bit
            // hash is another key's and leaves the cache with its record.
            if (!KeyEqual()(slot->GetKey(), key)) {
                entries.erase(slot->GetKey());
            }
        }
        if (slot) {
            // The record fills the slot, so the reader steps from it straight to the next one.
            offset = slot->GetOffset();
            slotSize = slot->GetSlotSize();
            slot->SetKey(key);
        }
        return slot;
    }

private:
    std::uint8_t kind_;
};

// Every new record is appended until the file is full.
class NoEvictionPolicy final : public IEvictionPolicy {
public:
    NoEvictionPolicy() : IEvictionPolicy(kNoEviction) {}

    bool AddEntry(const Key&, std::uint64_t, std::uint32_t, std::uint32_t) override { return false; }
    bool AddFreeSpace(std::uint64_t, std::uint32_t) override { return false; }
    bool HasPendingUpdates() override { return false; }
    void MarkForEviction(const Key&, std::uint32_t) override {}
    void QueueForUpdate(Key) override {}
    void QueueForUpdateLocked(Key) override {}
    void ApplyUpdates(CacheEntryMap&, CacheFile&) override {}
    bool FindSpace(const Key&, std::uint32_t, std::uint64_t&, std::uint32_t&, CacheEntryMap&, std::mutex&) override
    {
        return false;
    }
    void ForgetSlots() override {}
};

// kind is the configuration's EvictionPolicy: 0, 1 or 2; any other value gets the driver's own choice,
// no eviction.
std::unique_ptr<IEvictionPolicy> CreateEvictionPolicy(std::uint8_t kind);

}  // namespace EvictionPolicy
}  // namespace ShaderCache
