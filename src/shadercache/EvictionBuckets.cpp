/*
 * Maps a slot size to its bucket and to the largest size of its class, both from one table of
 * ranges. Size 5000 gives bucket 4 and capacity 5119; 50000 gives bucket 32 and capacity 51199.
 */
#include "shadercache/EvictionBuckets.h"

namespace ShaderCache::EvictionPolicy {

namespace {

struct SizeClassRange {
    std::uint32_t end;  // sizes below this
    std::uint32_t step;
    std::uint32_t firstBucket;  // bucket of size 0 on this range's scale
};

// Buckets 30 and 38 stay unused: 30720 / 10240 + 28 = 31.
constexpr SizeClassRange kRanges[] = {
    {30720, 1024, 0},
    {102400, 10240, 28},
};
constexpr std::uint32_t kLargeBucket = 39;

const SizeClassRange* RangeOf(std::uint32_t slotSize)
{
    // The first match wins, so the ranges must stay in ascending order of end.
    for (const auto& range : kRanges) {
        if (slotSize < range.end) {
            return &range;
        }
    }
    return nullptr;
}

}  // namespace

std::uint32_t GetBucket(std::uint32_t slotSize)
{
    const SizeClassRange* range = RangeOf(slotSize);
    // Sizes from 102400 up share one bucket, so slots in it can differ widely in size.
    return range ? slotSize / range->step + range->firstBucket : kLargeBucket;
}

std::uint32_t GetClassCapacity(std::uint32_t slotSize)
{
    const SizeClassRange* range = RangeOf(slotSize);
    return range ? slotSize / range->step * range->step + range->step - 1 : slotSize;
}

}  // namespace ShaderCache::EvictionPolicy
