// What the descriptor heaps, views and samplers read of their adapter: the adapter switches, the
// library's cache values per usage code and the layout-library client.
#pragma once

#include "resources/LayoutLibrary.h"

#include <cstdint>

namespace VANTO {

class LayoutClient;

// The adapter switches of the descriptor code; every one is off (0) unless set. The last two come from
// the control-panel values at adapter open.
struct ViewSwitches {
    bool prefillNullDescriptors = false;   // every free slot of a CBV/SRV/UAV heap reads as a null surface
    bool formatChannelDefaults = false;    // channels a format lacks read its defaults (zero or one)
    bool bcSurfaceBit9 = false;            // dword 0 bit 9 for BC2, BC3, BC5 and BC7 views
    bool uav3DExtentAsDepth = false;       // a 3D unordered-access view of mip 0 programs its extent as depth
    std::uint32_t forcedAnisotropy = 0;    // 0 none; else the maximum anisotropy of every linear sampler
    std::uint32_t lodBiasClampMode = 0;    // 1: negative level-of-detail biases are raised to 0
};

// Positions in the adapter's UsageCacheValues that the descriptors read, each named by its usage code.
namespace CacheSlot {
inline constexpr unsigned kUsage49 = 6;    // constant buffers
inline constexpr unsigned kUsage52 = 7;    // shader resources
inline constexpr unsigned kUsage78 = 8;    // unordered access
inline constexpr unsigned kUsage51 = 10;   // render targets
inline constexpr unsigned kUsage32 = 11;   // layouts with F0 bits 0x100080 or F3 bit 0x40
inline constexpr unsigned kUsage31 = 12;   // depth buffers
inline constexpr unsigned kUsage54 = 13;   // separate stencil
inline constexpr unsigned kUsage72 = 18;   // reserved layouts
inline constexpr unsigned kUsage43 = 21;   // hierarchical depth
inline constexpr unsigned kUsage79 = 39;   // resources with flags 0x10 and 0x1
}  // namespace CacheSlot

static_assert(kUsageCodeTable[CacheSlot::kUsage49] == 49 && kUsageCodeTable[CacheSlot::kUsage52] == 52 &&
              kUsageCodeTable[CacheSlot::kUsage78] == 78 && kUsageCodeTable[CacheSlot::kUsage51] == 51 &&
              kUsageCodeTable[CacheSlot::kUsage32] == 32 && kUsageCodeTable[CacheSlot::kUsage31] == 31 &&
              kUsageCodeTable[CacheSlot::kUsage54] == 54 && kUsageCodeTable[CacheSlot::kUsage72] == 72 &&
              kUsageCodeTable[CacheSlot::kUsage43] == 43 && kUsageCodeTable[CacheSlot::kUsage79] == 79);

struct ViewSettings {
    const UsageCacheValues* cacheValues = nullptr;
    LayoutClient* layoutClient = nullptr;
    ViewSwitches switches;

    // The 7-bit cache-policy index of a slot.
    std::uint32_t CachePolicy(unsigned slot) const { return cacheValues != nullptr ? (*cacheValues)[slot] & 0x7F : 0; }
};

}  // namespace VANTO
