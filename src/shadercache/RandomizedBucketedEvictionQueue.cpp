/*
 * Stores slots in one vector per size bucket, with mask_ recording which vectors hold entries.
 * PopRandom and Remove only locate an entry; both leave the removal to Take, which keeps the mask
 * right.
 */
#include "shadercache/RandomizedBucketedEvictionQueue.h"

namespace ShaderCache {

namespace {

std::uint32_t SeedFromSystem()
{
    std::random_device source;
    return source();
}

}  // namespace

RandomizedBucketedEvictionQueue::RandomizedBucketedEvictionQueue() : generator_(SeedFromSystem()) {}

void RandomizedBucketedEvictionQueue::Push(const IEvictionEntry& entry)
{
    std::uint32_t bucket = EvictionPolicy::GetBucket(entry.GetSlotSize());
    Bucket(bucket).push_back(entry);
    mask_ |= 1ull << bucket;
}

// The index must be valid for the bucket. The entry is copied out first because the erase shifts
// later ones down.
IEvictionEntry RandomizedBucketedEvictionQueue::Take(std::uint32_t bucket, std::size_t index)
{
    auto& entries = Bucket(bucket);
    IEvictionEntry entry = entries[index];
    entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(index));
    if (entries.empty()) {
        mask_ &= ~(1ull << bucket);
    }
    return entry;
}

std::optional<IEvictionEntry> RandomizedBucketedEvictionQueue::PopRandom(std::uint32_t bucket,
                                                                         std::uint32_t minSlotSize)
{
    auto& entries = Bucket(bucket);
    // Collects positions, not entries: if positions 1 and 4 fit, pick yields 0 or 1 and Take
    // removes position 1 or 4. Other buckets are not searched.
    std::vector<std::size_t> fitting;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].GetSlotSize() >= minSlotSize) {
            fitting.push_back(i);
        }
    }
    if (fitting.empty()) {
        return std::nullopt;
    }
    // The distribution includes both ends, and the empty case has to be handled before, as size()
    // - 1 would wrap around.
    std::uniform_int_distribution<std::size_t> pick(0, fitting.size() - 1);
    return Take(bucket, fitting[pick(generator_)]);
}

std::optional<IEvictionEntry> RandomizedBucketedEvictionQueue::Remove(const Key& key, std::uint32_t slotSize)
{
    std::uint32_t home = EvictionPolicy::GetBucket(slotSize);
    for (std::uint32_t i = 0; i < EvictionPolicy::kBucketCount; ++i) {
        // The search wraps, so with home at the last bucket the second one tried is bucket 0.
        std::uint32_t bucket = (home + i) % EvictionPolicy::kBucketCount;
        auto& entries = Bucket(bucket);
        for (std::size_t j = 0; j < entries.size(); ++j) {
            if (entries[j].GetKey().Equals(key)) {
                return Take(bucket, j);
            }
        }
    }
    return std::nullopt;
}

void RandomizedBucketedEvictionQueue::Clear()
{
    for (auto& bucket : buckets_) {
        bucket.clear();
    }
    // Reset along with the vectors, since IsEmpty looks at the mask alone.
    mask_ = 0;
}

}  // namespace ShaderCache
