// What a resource keeps of the description it was created from: the description in the layout of its
// interface version, and the fields as the resource finally uses them; and the facts of the heap and
// resource DDIs that the resource code reads beyond planning's.
#pragma once

#include "platform/ddi/AdapterInfo.h"
#include "platform/ddi/ResourceArgs.h"
#include "resources/SurfaceRequests.h"

#include <cstddef>
#include <cstdint>

namespace VANTO {

// The three description layouts by interface version.
enum class DescriptionLayout : std::uint8_t {
    Bytes88,   // 0xC0050 from build 8
    Bytes80,   // 0xC0046 and the earlier 0xC0050 builds
    Bytes72,   // 0xC0014 to 0xC003C, and the oldest tables
};

constexpr std::size_t DescriptionBytes(DescriptionLayout layout)
{
    return layout == DescriptionLayout::Bytes88   ? platform::ddi::kResourceArgsSize88
           : layout == DescriptionLayout::Bytes80 ? platform::ddi::kResourceArgsSize80
                                                  : platform::ddi::kResourceArgsSize72;
}

// The acceleration-structure flag: resource flag 0x2000 in the newest layout, initial-state bit
// 0x400000 in the older ones.
inline constexpr std::uint32_t kFlagAccelerationStructure = 0x2000;
inline constexpr std::uint32_t kInitialStateAccelerationStructure = 0x400000;

constexpr bool DescribesAccelerationStructure(DescriptionLayout layout, const ResourceArgs& desc)
{
    return layout == DescriptionLayout::Bytes88 ? (desc.flags & kFlagAccelerationStructure) != 0
                                                : (desc.initialState & kInitialStateAccelerationStructure) != 0;
}

// The caller's bytes of one layout in the 88-byte form (zero behind a shorter layout).
ResourceArgs CopyDescription(const void* caller, DescriptionLayout layout);

// Resource flags added to a swap-chain resource of a device that runs a post-processing pass.
inline constexpr std::uint32_t kFlagsPostProcessed = 0x90;

// Auxiliary-mask bit of compression the layout library keeps by itself.
inline constexpr std::uint32_t kAuxLibraryCompression = 0x80;
inline constexpr std::uint32_t kAuxColourCompressionKinds =
    kAuxMultisampleControl | kAuxRenderTargetCompression | kAuxSurfaceCompression | kAuxLibraryCompression;

// The description as the resource finally uses it.
struct StoredDescription {
    std::uint32_t type = 0;
    std::uint64_t width = 0;   // the extension-heap marker cleared
    std::uint32_t height = 0;
    std::uint16_t depthOrArraySize = 0;
    std::uint16_t mipLevels = 0;
    std::uint32_t format = 0;
    std::uint32_t sampleCount = 0;
    std::uint32_t sampleQuality = 0;
    std::uint32_t layout = 0;
};

}  // namespace VANTO
