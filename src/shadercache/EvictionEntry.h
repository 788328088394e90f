// What an eviction queue knows of one slot of the cache file: where its record lies, how many bytes of
// compressed data the slot holds, and the key of the record living there (default for a free slot).
#pragma once

#include "shadercache/Key.h"

#include <cstdint>

namespace ShaderCache {

class IEvictionEntry {
public:
    IEvictionEntry() = default;
    IEvictionEntry(const Key& key, std::uint64_t offset, std::uint32_t slotSize)
        : slotSize_(slotSize), offset_(offset), key_(key)
    {
    }
    virtual ~IEvictionEntry() = default;
    IEvictionEntry(const IEvictionEntry&) = default;
    IEvictionEntry& operator=(const IEvictionEntry&) = default;

    // The compressed bytes (data and padding) a record written into the slot may take.
    std::uint32_t GetSlotSize() const { return slotSize_; }
    void SetSlotSize(std::uint32_t size) { slotSize_ = size; }
    std::uint64_t GetOffset() const { return offset_; }
    void SetOffset(std::uint64_t offset) { offset_ = offset; }
    const Key& GetKey() const { return key_; }
    void SetKey(const Key& key) { key_ = key; }

private:
    std::uint32_t slotSize_ = 0;
    std::uint64_t offset_ = 0;
    Key key_;
};

class IEvictionEntrySortable : public IEvictionEntry {
public:
    using IEvictionEntry::IEvictionEntry;
    virtual bool OrdersBefore(const IEvictionEntrySortable& other) const = 0;
};

class LRUEvictionEntry : public IEvictionEntrySortable {
public:
    LRUEvictionEntry() = default;
    LRUEvictionEntry(const Key& key, std::uint64_t offset, std::uint32_t slotSize, std::uint32_t lastUse)
        : IEvictionEntrySortable(key, offset, slotSize), lastUse_(lastUse)
    {
    }

    // The record's PolicyValue: larger is more recent.
    std::uint32_t GetLastUse() const { return lastUse_; }
    void SetLastUse(std::uint32_t value) { lastUse_ = value; }
    // More recent entries come first.
    bool OrdersBefore(const IEvictionEntrySortable& other) const override
    {
        return lastUse_ > static_cast<const LRUEvictionEntry&>(other).lastUse_;
    }

private:
    std::uint32_t lastUse_ = 0;
};

}  // namespace ShaderCache
