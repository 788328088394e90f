/*
 * Implements the ordered slot queue and its bucketed form. Each LRUEvictionQueue pairs a sorted
 * multiset with an index from key to multiset iterator, and both change together under its mutex.
 * LRUBucketedEvictionQueue picks the queue by slot size and uses mask_ to skip empty buckets.
 */
#include "shadercache/LRUEvictionQueue.h"

#include <iterator>

namespace ShaderCache {

namespace {

// Free slots all share the default key, so indexing them would pile them up under one key without
// making any of them findable.
bool IsFreeSlotKey(const Key& key)
{
    static const Key freeSlotKey;
    return key.Equals(freeSlotKey);
}

}  // namespace

void LRUEvictionQueue::Index(Entries::iterator it)
{
    if (!IsFreeSlotKey(it->GetKey())) {
        index_.emplace(it->GetKey(), it);
    }
}

// Several entries may share a key, so the iterator is compared to drop exactly this one. A free
// slot has no index entry and the loop finds nothing.
void LRUEvictionQueue::Unindex(Entries::iterator it)
{
    auto [first, last] = index_.equal_range(it->GetKey());
    for (auto i = first; i != last; ++i) {
        if (i->second == it) {
            index_.erase(i);
            return;
        }
    }
}

void LRUEvictionQueue::Push(const LRUEvictionEntry& entry)
{
    std::lock_guard lock(mutex_);
    Index(entries_.insert(entry));
}

std::optional<LRUEvictionEntry> LRUEvictionQueue::PopLeastRecent(std::uint32_t minSlotSize)
{
    std::lock_guard lock(mutex_);
    // The set runs from most to least recent, so the walk starts at the back. With last uses 9, 5,
    // 2 the entry with 2 is tried first, then 5 if that slot is too small.
    for (auto r = entries_.rbegin(); r != entries_.rend(); ++r) {
        if (r->GetSlotSize() >= minSlotSize) {
            // A reverse iterator's base points one element past the one it refers to, hence the
            // step back.
            auto it = std::prev(r.base());
            LRUEvictionEntry entry = *it;
            // Must come before the erase, since it reads the key through the iterator and compares
            // it with those in the index.
            Unindex(it);
            entries_.erase(it);
            return entry;
        }
    }
    return std::nullopt;
}

std::optional<LRUEvictionEntry> LRUEvictionQueue::Remove(const Key& key)
{
    std::lock_guard lock(mutex_);
    auto found = index_.find(key);
    if (found == index_.end()) {
        return std::nullopt;
    }
    auto it = found->second;
    LRUEvictionEntry entry = *it;
    index_.erase(found);
    entries_.erase(it);
    return entry;
}

bool LRUEvictionQueue::Update(const Key& key, std::uint32_t lastUse)
{
    std::lock_guard lock(mutex_);
    auto [first, last] = index_.equal_range(key);
    for (auto i = first; i != last; ++i) {
        // The node is taken out before its last use changes, because altering a sort value in
        // place would break the multiset's order. The index then stores the position returned by
        // the insert.
        auto node = entries_.extract(i->second);
        node.value().SetLastUse(lastUse);
        i->second = entries_.insert(std::move(node));
    }
    return first != last;
}

bool LRUEvictionQueue::IsEmpty() const
{
    std::lock_guard lock(mutex_);
    return entries_.empty();
}

void LRUEvictionQueue::Clear()
{
    std::lock_guard lock(mutex_);
    index_.clear();
    entries_.clear();
}

void LRUBucketedEvictionQueue::Push(const LRUEvictionEntry& entry)
{
    std::uint32_t bucket = EvictionPolicy::GetBucket(entry.GetSlotSize());
    Bucket(bucket).Push(entry);
    mask_ |= 1ull << bucket;
}

// Must follow each removal that may empty a bucket, or the mask would keep naming it as occupied.
void LRUBucketedEvictionQueue::NoteIfEmptied(std::uint32_t bucket)
{
    if (Bucket(bucket).IsEmpty()) {
        mask_ &= ~(1ull << bucket);
    }
}

template <typename Take>
std::optional<LRUEvictionEntry> LRUBucketedEvictionQueue::TakeFirst(std::uint32_t firstBucket, std::uint32_t count,
                                                                    Take take)
{
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t bucket = (firstBucket + i) % EvictionPolicy::kBucketCount;
        if ((mask_ >> bucket & 1) == 0) {
            continue;
        }
        // An occupied bucket can still give nothing, for want of a large enough slot or of the
        // key, and the search then moves on.
        if (auto entry = take(Bucket(bucket))) {
            NoteIfEmptied(bucket);
            return entry;
        }
    }
    return std::nullopt;
}

std::optional<LRUEvictionEntry> LRUBucketedEvictionQueue::PopLeastRecent(std::uint32_t firstBucket,
                                                                         std::uint32_t minSlotSize)
{
    // The count stops at the last bucket, so the search never wraps to smaller size classes: from
    // bucket 3 it visits 3, 4 and upward.
    return TakeFirst(firstBucket, EvictionPolicy::kBucketCount - firstBucket,
                     [&](LRUEvictionQueue& bucket) { return bucket.PopLeastRecent(minSlotSize); });
}

std::optional<LRUEvictionEntry> LRUBucketedEvictionQueue::Remove(const Key& key, std::uint32_t slotSize)
{
    return TakeFirst(EvictionPolicy::GetBucket(slotSize), EvictionPolicy::kBucketCount,
                     [&](LRUEvictionQueue& bucket) { return bucket.Remove(key); });
}

// The slot size is not known here, so each occupied bucket is asked; those without the key are
// left unchanged.
void LRUBucketedEvictionQueue::Update(const Key& key, std::uint32_t lastUse)
{
    for (std::uint32_t bucket = 0; bucket < EvictionPolicy::kBucketCount; ++bucket) {
        if ((mask_ >> bucket & 1) != 0) {
            Bucket(bucket).Update(key, lastUse);
        }
    }
}

void LRUBucketedEvictionQueue::Clear()
{
    for (auto& bucket : buckets_) {
        bucket.Clear();
    }
    mask_ = 0;
}

}  // namespace ShaderCache
