// How many bytes a resource needs, with which alignment and in which texture layout: kept with every
// resource and answered to the runtime's allocation-info queries, in the newer 48-byte form and, for
// the oldest interfaces, the 56-byte form.
#pragma once

#include <cstddef>
#include <cstdint>

namespace VANTO {

struct alignas(8) AllocationInfoRecord {
    std::uint64_t resourceDataSize;
    std::uint64_t additionalHeaderSize;         // always 0
    std::uint64_t additionalDataSize;           // the separate auxiliary surfaces behind the main one
    std::uint32_t resourceDataAlignment;
    std::uint32_t additionalHeaderAlignment;    // always 1
    std::uint32_t additionalDataAlignment;
    std::uint32_t textureLayout;
    std::uint8_t swizzleTransition[7];          // all 0xFF for the driver layouts (0x100 and above)
    std::uint8_t reserved47;
};
static_assert(sizeof(AllocationInfoRecord) == 48);
static_assert(offsetof(AllocationInfoRecord, additionalDataSize) == 16);
static_assert(offsetof(AllocationInfoRecord, resourceDataAlignment) == 24);
static_assert(offsetof(AllocationInfoRecord, additionalDataAlignment) == 32);
static_assert(offsetof(AllocationInfoRecord, textureLayout) == 36);
static_assert(offsetof(AllocationInfoRecord, swizzleTransition) == 40);

struct alignas(8) LegacyAllocationInfoRecord {
    std::uint64_t resourceDataSize;
    std::uint64_t additionalHeaderSize;
    std::uint64_t additionalDataSize;
    std::uint64_t resourceDataAlignment;
    std::uint32_t additionalHeaderAlignment;
    std::uint8_t swizzleTransitionTail[4];      // swizzle bytes 1 to 4 of the newer form
    std::uint64_t additionalDataAlignment;
    std::uint32_t textureLayout;
    std::uint8_t swizzleTransitionHead;         // swizzle byte 0 of the newer form
    std::uint8_t reserved53[3];
};
static_assert(sizeof(LegacyAllocationInfoRecord) == 56);
static_assert(offsetof(LegacyAllocationInfoRecord, resourceDataAlignment) == 24);
static_assert(offsetof(LegacyAllocationInfoRecord, additionalHeaderAlignment) == 32);
static_assert(offsetof(LegacyAllocationInfoRecord, swizzleTransitionTail) == 36);
static_assert(offsetof(LegacyAllocationInfoRecord, additionalDataAlignment) == 40);
static_assert(offsetof(LegacyAllocationInfoRecord, textureLayout) == 48);
static_assert(offsetof(LegacyAllocationInfoRecord, swizzleTransitionHead) == 52);

constexpr LegacyAllocationInfoRecord ToLegacyRecord(const AllocationInfoRecord& r)
{
    return {r.resourceDataSize,
            r.additionalHeaderSize,
            r.additionalDataSize,
            r.resourceDataAlignment,
            r.additionalHeaderAlignment,
            {r.swizzleTransition[1], r.swizzleTransition[2], r.swizzleTransition[3], r.swizzleTransition[4]},
            r.additionalDataAlignment,
            r.textureLayout,
            r.swizzleTransition[0],
            {}};
}

}  // namespace VANTO
