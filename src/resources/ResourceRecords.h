// The records a resource is made of: the description it was created from (in the layout of its
// interface version), its surfaces (each a chunk record and an offset in the resource's memory), and
// the allocation information its planning produced.
#pragma once

#include "platform/ddi/AdapterInfo.h"
#include "platform/ddi/ResourceArgs.h"
#include "resources/memory/BufferChunk.h"

#include <cstddef>
#include <cstdint>

namespace VANTO {

// The runtime's create-resource record, copied into the 88-byte form (zero behind a shorter layout).
using ResourceDescription = platform::ddi::D3D12DDIARG_CREATERESOURCE;

// DDI resource types and flags the resource code reads.
namespace ResourceType {
inline constexpr std::uint32_t Buffer = 1;
inline constexpr std::uint32_t Texture1D = 2;
inline constexpr std::uint32_t Texture2D = 3;
inline constexpr std::uint32_t Texture3D = 4;
}  // namespace ResourceType

namespace ResourceFlag {
inline constexpr std::uint32_t RenderTarget = 0x1;
inline constexpr std::uint32_t DepthStencil = 0x2;
inline constexpr std::uint32_t SimultaneousAccess = 0x10;
inline constexpr std::uint32_t PostProcessed = 0x90;               // added for swap-chain resources
inline constexpr std::uint32_t AccelerationStructure = 0x2000;     // newest description layout
}  // namespace ResourceFlag

namespace TextureLayout {
inline constexpr std::uint32_t Unknown = 0;
inline constexpr std::uint32_t RowMajor = 1;
inline constexpr std::uint32_t UndefinedSwizzle64K = 2;
inline constexpr std::uint32_t StandardSwizzle64K = 3;
}  // namespace TextureLayout

// Bit 63 of the width: the resource is the backing resource of an extension heap.
inline constexpr std::uint64_t kExtensionHeapMarker = std::uint64_t{1} << 63;
// Initial-state bit of a ray-tracing acceleration structure in the older description layouts.
inline constexpr std::uint32_t kInitialStateAccelerationStructure = 0x400000;

// The three description layouts by interface version.
enum class DescriptionLayout : std::uint8_t {
    Bytes88,   // 0xC0050 from build 8
    Bytes80,   // 0xC0046 and the earlier 0xC0050 builds
    Bytes72,   // 0xC0014 to 0xC003C, and the oldest tables
};

constexpr std::uint32_t DescriptionBytes(DescriptionLayout layout)
{
    return layout == DescriptionLayout::Bytes88   ? platform::ddi::kResourceDescriptionBytes88
           : layout == DescriptionLayout::Bytes80 ? platform::ddi::kResourceDescriptionBytes80
                                                  : platform::ddi::kResourceDescriptionBytes72;
}

constexpr bool DescribesAccelerationStructure(DescriptionLayout layout, const ResourceDescription& desc)
{
    return layout == DescriptionLayout::Bytes88 ? (desc.Flags & ResourceFlag::AccelerationStructure) != 0
                                                : (desc.InitialState & kInitialStateAccelerationStructure) != 0;
}

// The caller's bytes of one layout in the 88-byte form.
ResourceDescription CopyDescription(const void* caller, DescriptionLayout layout);

// One surface: its chunk record and its offset from the start of the resource's memory.
struct SurfaceRecord {
    BufferChunk chunk;
    std::uint64_t offset = 0;
};
static_assert(sizeof(SurfaceRecord) == 80);

// Auxiliary-surface mask bits.
namespace AuxSurface {
inline constexpr std::uint32_t HierarchicalDepth = 0x01;
inline constexpr std::uint32_t SeparateStencil = 0x02;
inline constexpr std::uint32_t MultisampleControl = 0x04;
inline constexpr std::uint32_t RenderTargetCompression = 0x08;
inline constexpr std::uint32_t SurfaceCompression = 0x10;
inline constexpr std::uint32_t InMainSurface = 0x20;    // colour compression inside the main surface
inline constexpr std::uint32_t ClearColor = 0x40;
inline constexpr std::uint32_t LibraryCompression = 0x80;
inline constexpr std::uint32_t ColorCompression = MultisampleControl | RenderTargetCompression |
                                                  SurfaceCompression | LibraryCompression;
}  // namespace AuxSurface

// The auxiliary records in the order the resource keeps them.
enum AuxRecord : unsigned {
    kStencilRecord = 0,
    kHierarchicalDepthRecord = 1,
    kColorCompressionRecord = 2,   // multisample control and colour compression share it
    kClearColorRecord = 3,
    kAuxRecordCount = 4,
};

// The allocation information of a resource, as CheckExistingResourceAllocationInfo hands it out.
struct AllocationInfoRecord {
    alignas(8) std::uint64_t resourceDataSize = 0;
    alignas(8) std::uint64_t additionalDataHeaderSize = 0;
    alignas(8) std::uint64_t additionalDataSize = 0;
    std::uint32_t resourceDataAlignment = 0;
    std::uint32_t additionalDataHeaderAlignment = 0;
    std::uint32_t additionalDataAlignment = 0;
    std::uint32_t textureLayout = 0;
    std::uint8_t swizzleTransition[7] = {};   // 0xFF each for the driver's layouts from 0x100
    std::uint8_t reserved47 = 0;
};
static_assert(sizeof(AllocationInfoRecord) == 48);
static_assert(offsetof(AllocationInfoRecord, resourceDataAlignment) == 24);
static_assert(offsetof(AllocationInfoRecord, textureLayout) == 36);
static_assert(offsetof(AllocationInfoRecord, swizzleTransition) == 40);

// The older 56-byte form of the interfaces 0xC0002 and 0xC000A.
struct LegacyAllocationInfoRecord {
    alignas(8) std::uint64_t resourceDataSize;
    alignas(8) std::uint64_t additionalDataHeaderSize;
    alignas(8) std::uint64_t additionalDataSize;
    alignas(8) std::uint64_t resourceDataAlignment;
    std::uint32_t additionalDataHeaderAlignment;
    std::uint8_t swizzleTransition[4];        // bytes 41..44 of the newer record
    alignas(8) std::uint64_t additionalDataAlignment;
    std::uint32_t textureLayout;
    std::uint8_t firstSwizzleTransition;     // byte 40 of the newer record
    std::uint8_t reserved53[3];
};
static_assert(sizeof(LegacyAllocationInfoRecord) == 56);
static_assert(offsetof(LegacyAllocationInfoRecord, swizzleTransition) == 36);
static_assert(offsetof(LegacyAllocationInfoRecord, textureLayout) == 48);
static_assert(offsetof(LegacyAllocationInfoRecord, firstSwizzleTransition) == 52);

LegacyAllocationInfoRecord ToLegacyAllocationInfo(const AllocationInfoRecord& record);

// The surface part of a resource: what planning fills and binding addresses. The release zeroes it
// as a whole, so a second release finds nothing.
struct ResourceSurfaces {
    AllocationInfoRecord* allocationInfo = nullptr;
    SurfaceRecord main;
    SurfaceRecord planes[2];
    std::uint32_t planeCount = 0;
    std::uint8_t creationFlag = 0;
    std::uint32_t auxMask = 0;
    SurfaceRecord aux[kAuxRecordCount];
};

// The description as the resource finally uses it.
struct StoredDescription {
    std::uint32_t type = 0;
    alignas(8) std::uint64_t width = 0;   // the extension-heap marker cleared
    std::uint32_t height = 0;
    std::uint16_t depthOrArraySize = 0;
    std::uint16_t mipLevels = 0;
    std::uint32_t format = 0;
    std::uint32_t sampleCount = 0;
    std::uint32_t sampleQuality = 0;
    std::uint32_t layout = 0;
};

}  // namespace VANTO
