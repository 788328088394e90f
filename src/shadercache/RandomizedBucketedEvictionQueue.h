// Slots kept per size bucket in no order; a pop draws one at random. The generator is seeded once,
// from the system's non-deterministic source.
#pragma once

#include "shadercache/EvictionBuckets.h"
#include "shadercache/EvictionEntry.h"

#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <vector>

namespace ShaderCache {

class RandomizedBucketedEvictionQueue {
public:
    // std::random_device's exception ends construction when the source fails.
    RandomizedBucketedEvictionQueue();

    void Push(const IEvictionEntry& entry);
    // An entry drawn uniformly among those of the bucket whose slot holds at least minSlotSize bytes;
    // the others keep their order.
    std::optional<IEvictionEntry> PopRandom(std::uint32_t bucket, std::uint32_t minSlotSize);
    // Looks in the bucket of slotSize first, then in the others.
    std::optional<IEvictionEntry> Remove(const Key& key, std::uint32_t slotSize);
    bool IsEmpty() const { return mask_ == 0; }
    void Clear();

private:
    std::vector<IEvictionEntry>& Bucket(std::uint32_t bucket) { return buckets_.at(bucket); }
    IEvictionEntry Take(std::uint32_t bucket, std::size_t index);

    std::array<std::vector<IEvictionEntry>, EvictionPolicy::kBucketCount> buckets_;
    std::uint64_t mask_ = 0;  // bit b set while bucket b holds entries
    std::mt19937 generator_;
};

}  // namespace ShaderCache
