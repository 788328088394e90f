// The 192-byte request from which the memory-layout library creates a layout object. Requesters
// zero-fill it, set the fields they need and set createSwitch just before handing it over.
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

struct alignas(8) LayoutRequest {
    std::uint32_t resourceType;       // LayoutResourceType
    std::uint32_t formatCode;         // library format code (FormatInfoTable, or fixed for auxiliary surfaces)
    std::uint32_t flags[4];           // flag words 0 to 3
    std::uint32_t reserved24;
    std::uint32_t samplePattern;      // 2 for sample quality 0xFFFFFFFE, else 1
    std::uint32_t sampleCount;
    std::uint32_t usageCode;          // 0 = default
    std::uint32_t protectionValue;
    std::uint32_t reserved44;
    std::uint64_t width;              // texels; bytes for buffers
    std::uint32_t height;
    std::uint32_t depth;              // 1 unless three-dimensional
    std::uint32_t maxLod;             // mip count - 1 (0 for a count of 0)
    std::uint32_t arraySize;          // 1 for three-dimensional textures
    std::uint32_t baseAlignment;      // bytes; 0 = the library's choice
    std::uint32_t reserved76;
    std::uint32_t displayWord0;       // 60 for primary-heap resources
    std::uint32_t displayWord1;       // 1 for primary-heap resources
    std::uint32_t flagWord2Copy;      // bit 7 copies flag word 2 bit 24
    std::uint32_t legacyFormatCode;   // FormatInfoTable word 2
    std::uint32_t reserved96[2];
    std::uint64_t systemMemoryAddress;  // a layout over existing CPU pages (sign-extended CPU address)
    std::uint64_t systemMemorySize;
    std::uint32_t reserved120[3];
    std::uint8_t createSwitch;        // 1 for requests made from resource descriptions
    std::uint8_t reserved133[59];
};
static_assert(sizeof(LayoutRequest) == 192);
static_assert(offsetof(LayoutRequest, formatCode) == 4);
static_assert(offsetof(LayoutRequest, flags) == 8);
static_assert(offsetof(LayoutRequest, samplePattern) == 28);
static_assert(offsetof(LayoutRequest, sampleCount) == 32);
static_assert(offsetof(LayoutRequest, usageCode) == 36);
static_assert(offsetof(LayoutRequest, protectionValue) == 40);
static_assert(offsetof(LayoutRequest, width) == 48);
static_assert(offsetof(LayoutRequest, height) == 56);
static_assert(offsetof(LayoutRequest, depth) == 60);
static_assert(offsetof(LayoutRequest, maxLod) == 64);
static_assert(offsetof(LayoutRequest, arraySize) == 68);
static_assert(offsetof(LayoutRequest, baseAlignment) == 72);
static_assert(offsetof(LayoutRequest, displayWord0) == 80);
static_assert(offsetof(LayoutRequest, displayWord1) == 84);
static_assert(offsetof(LayoutRequest, flagWord2Copy) == 88);
static_assert(offsetof(LayoutRequest, legacyFormatCode) == 92);
static_assert(offsetof(LayoutRequest, systemMemoryAddress) == 104);
static_assert(offsetof(LayoutRequest, systemMemorySize) == 112);
static_assert(offsetof(LayoutRequest, createSwitch) == 132);

// Values that more than one requester stores.
constexpr std::uint32_t kLayoutFlag2Linear = 0x80000;            // flag word 2: row-major layout
constexpr std::uint32_t kLayoutUsageUnorderedAccess = 241;

}  // namespace VANTO
