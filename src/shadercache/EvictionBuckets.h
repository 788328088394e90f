// Size classes of record slots: every slot size falls into one of 40 buckets, whose class capacity is
// the largest size of the class. A request is rounded up to its class capacity, so records written by
// an evicting policy fill their class and any later record of that class fits their slot.
#pragma once

#include <cstdint>

namespace ShaderCache::EvictionPolicy {

inline constexpr std::uint32_t kBucketCount = 40;

// 0..29 in steps of 1 KiB below 30 KiB, 31..37 in steps of 10 KiB below 100 KiB, 39 above.
std::uint32_t GetBucket(std::uint32_t slotSize);
// 1023, 2047, ... 30719; 40959, ... 102399; from 102400 the size itself.
std::uint32_t GetClassCapacity(std::uint32_t slotSize);

}  // namespace ShaderCache::EvictionPolicy
