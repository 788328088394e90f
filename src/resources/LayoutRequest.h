// The record from which the memory-layout library creates a layout object: zero-filled, then the
// fields the requester sets.
#pragma once

#include <cstddef>
#include <cstdint>

namespace VANTO {

enum class LayoutResourceType : std::uint32_t {
    OneD = 1,
    TwoD = 2,
    ThreeD = 3,
    Buffer = 6,
};

struct LayoutRequest {
    std::uint32_t type = 0;            // 1, 2, 3 dimensions; 6 buffer
    std::uint32_t format = 0;          // library format code
    std::uint32_t flags[4] = {};       // flag words 0..3
    std::uint32_t reserved24 = 0;
    std::uint32_t samplePattern = 0;
    std::uint32_t sampleCount = 0;
    std::uint32_t usage = 0;           // library usage code
    std::uint32_t protection = 0;
    std::uint32_t reserved44 = 0;
    std::uint64_t width = 0;           // texels, bytes for buffers
    std::uint32_t height = 0;
    std::uint32_t depth = 0;
    std::uint32_t highestMip = 0;
    std::uint32_t arraySize = 0;
    std::uint32_t baseAlignment = 0;   // 0: the library's choice
    std::uint32_t reserved76 = 0;
    std::uint32_t primaryHeapValue = 0;
    std::uint32_t primaryHeap = 0;
    std::uint32_t flags2Copy = 0;      // bit 7 copies bit 24 of flag word 2
    std::uint32_t legacyFormat = 0;
    std::uint32_t reserved96[2] = {};
    std::uint64_t systemMemoryAddress = 0;   // a layout over existing CPU pages
    std::uint64_t systemMemorySize = 0;
    std::uint32_t reserved120[3] = {};
    std::uint8_t fromDescription = 0;        // byte 132
    std::uint8_t reserved133[59] = {};
};

static_assert(sizeof(LayoutRequest) == 192);
static_assert(offsetof(LayoutRequest, usage) == 36);
static_assert(offsetof(LayoutRequest, width) == 48);
static_assert(offsetof(LayoutRequest, baseAlignment) == 72);
static_assert(offsetof(LayoutRequest, legacyFormat) == 92);
static_assert(offsetof(LayoutRequest, systemMemoryAddress) == 104);
static_assert(offsetof(LayoutRequest, systemMemorySize) == 112);
static_assert(offsetof(LayoutRequest, fromDescription) == 132);

// Values that more than one requester stores.
constexpr std::uint32_t kLayoutFlag2Linear = 0x80000;            // flag word 2: row-major layout
constexpr std::uint32_t kLayoutUsageUnorderedAccess = 241;

}  // namespace VANTO
