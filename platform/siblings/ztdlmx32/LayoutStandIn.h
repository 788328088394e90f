// What the memory-layout library stand-in answers, shared with the tests that check the driver against
// it: a fixed cache value per usage code and a platform record of fixed values.
#pragma once

#include <cstdint>

namespace platform::siblings::layout {

// The platform record of client operation 16: product code at 0, render-core code at 12 (as the
// library was initialised with them), and a fixed value at 14144.
inline constexpr std::uint32_t kPlatformRecordBytes = 14160;
inline constexpr std::uint32_t kPlatformValueOffset = 14144;
inline constexpr std::uint32_t kPlatformValue = 0x00000003;

struct UsageCacheValue {
    std::uint32_t usage;
    std::uint32_t value;
};

// One value per usage code the driver asks for; its low 7 bits are the cache-policy index.
inline constexpr UsageCacheValue kUsageCacheValues[] = {
    {1, 0x5A01},   {6, 0x5A02},   {28, 0x5A03},  {29, 0x5A04},  {31, 0x5A05},  {32, 0x5A06},  {35, 0x5A07},
    {36, 0x5A08},  {37, 0x5A09},  {38, 0x5A0A},  {40, 0x5A0B},  {41, 0x5A0C},  {42, 0x5A0D},  {43, 0x5A0E},
    {44, 0x5A0F},  {45, 0x5A10},  {46, 0x5A11},  {47, 0x5A12},  {48, 0x5A13},  {49, 0x5A14},  {50, 0x5A15},
    {51, 0x5A16},  {52, 0x5A17},  {54, 0x5A18},  {55, 0x5A19},  {56, 0x5A1A},  {62, 0x5A1B},  {65, 0x5A1C},
    {66, 0x5A1D},  {67, 0x5A1E},  {68, 0x5A1F},  {69, 0x5A20},  {71, 0x5A21},  {72, 0x5A22},  {73, 0x5A23},
    {74, 0x5A24},  {75, 0x5A25},  {78, 0x5A26},  {79, 0x5A27},  {81, 0x5A28},  {242, 0x5A29}, {243, 0x5A2A},
};
// Any other usage code.
inline constexpr std::uint32_t kDefaultCacheValue = 0x5A00;

constexpr std::uint32_t CacheValueFor(std::uint32_t usage)
{
    for (const UsageCacheValue& row : kUsageCacheValues) {
        if (row.usage == usage) {
            return row.value;
        }
    }
    return kDefaultCacheValue;
}

}  // namespace platform::siblings::layout
