// The blit-engine copies of a command list: CopyTextureRegion (slot 10), ResourceCopy (slot 11) and
// CopyBufferRegion (slot 13), which also carries the vendor extension calls. The entries check the
// handles; the list fills the copy requests (CommandList::Copy...). What they read of a side is here.
#pragma once

#include "commands/CommandListFwd.h"
#include "platform/ddi/CopyArgs.h"
#include "resources/DxgiFormat.h"

#include <cstdint>

namespace VANTO {

class ResourceInfo;

void DdiCopyTextureRegion(CommandListRyl9& list, const platform::ddi::D3D12DDI_TEXTURE_COPY_LOCATION* dst,
                          platform::ddi::D3D12DDI_TEXTURE_COPY_DESCRIPTOR dstDesc, std::uint32_t dstX,
                          std::uint32_t dstY, std::uint32_t dstZ,
                          const platform::ddi::D3D12DDI_TEXTURE_COPY_LOCATION* src,
                          platform::ddi::D3D12DDI_TEXTURE_COPY_DESCRIPTOR srcDesc, const void* srcBox);
void DdiResourceCopy(CommandListRyl9& list, platform::ddi::D3D12DDI_HRESOURCE dst,
                     platform::ddi::D3D12DDI_HRESOURCE src);
void DdiCopyBufferRegion(CommandListRyl9& list, platform::ddi::D3D12DDI_BUFFER_LOCATION dst,
                         platform::ddi::D3D12DDI_BUFFER_LOCATION src, std::uint64_t bytes);

// A location names the stencil plane when it names a subresource of a two-plane resource at or past
// the first plane's subresources, the depth plane when it names one before them; a planar 2D texture
// is a 2D texture of a format with planes. A null resource handle is E_INVALIDARG.
bool IsStencilPlaneLocation(const platform::ddi::D3D12DDI_TEXTURE_COPY_LOCATION& location,
                            const platform::ddi::D3D12DDI_TEXTURE_COPY_DESCRIPTOR& descriptor);
bool IsDepthPlaneLocation(const platform::ddi::D3D12DDI_TEXTURE_COPY_LOCATION& location,
                          const platform::ddi::D3D12DDI_TEXTURE_COPY_DESCRIPTOR& descriptor);
bool IsPlanarTexture2D(const platform::ddi::D3D12DDI_TEXTURE_COPY_LOCATION& location);

// Marks a clear-colour buffer for a copy: 1 into its second dword and, into its third, the format,
// array, alignment and tile-mode word of the surface the copy writes or reads. Address 0: nothing.
void StampClearColorBuffer(CommandListRyl9& list, const ResourceInfo& layout, std::uint64_t clearColorBuffer,
                           DxgiFormat format);

// Buffer copies are cut into pieces of at most this many bytes, each with its own offsets: the copy box
// holds its extent in 32 bits.
inline constexpr std::uint64_t kBufferCopyPieceBytes = 0x80000000ull;

}  // namespace VANTO

namespace VANTO {

class Resource;

// One side's surface in a copy request: the surface, its auxiliary surface and mode, and its clear
// colour (raw words).
struct CopySurface {
    const ResourceInfo* layout = nullptr;
    std::uint64_t address = 0;
    const ResourceInfo* aux = nullptr;
    std::uint64_t auxAddress = 0;
    std::uint32_t auxMode = 0;
    std::uint32_t clearColor[4] = {};
};

// One plane of a whole-resource copy, with the format the pass copies it as.
struct CopyPlaneRecord : CopySurface {
    const Resource* resource = nullptr;
    DxgiFormat format = 0;
};

}  // namespace VANTO
