// ResolveSubresource and ResolveSubresourceRegion of a command list. A multisampled source is resolved by
// the blit engine's resolve kernel; the decompress mode of the region resolve is a region copy; a
// single-sampled source, or any source while the device makes multisampled resources single-sampled, is
// copied. The sampler-feedback modes record nothing.
#pragma once

#include "commands/CommandListFwd.h"
#include "platform/ddi/DdiHandles.h"

#include <cstdint>

namespace VANTO {

class Resource;
struct SurfaceRecord;

// Slots 14 and 54.
void DdiResourceResolveSubresource(CommandListRyl9& list, platform::ddi::D3D12DDI_HRESOURCE dst, std::uint32_t dstSub,
                                   platform::ddi::D3D12DDI_HRESOURCE src, std::uint32_t srcSub, std::uint32_t format);
void DdiResourceResolveSubresourceRegion(CommandListRyl9& list, platform::ddi::D3D12DDI_HRESOURCE dst,
                                         std::uint32_t dstSub, std::uint32_t dstX, std::uint32_t dstY,
                                         platform::ddi::D3D12DDI_HRESOURCE src, std::uint32_t srcSub, const void* rect,
                                         std::uint32_t format, std::uint32_t mode);

// The second (stencil) plane of a two-plane resource; null for one plane.
const SurfaceRecord* StencilPlane(const Resource& resource);
// The auxiliary mode a resolve or copy passes for a resource: 5 with the clear colour in memory, 1 for a
// compression surface, else 0; always 0 for two planes.
std::uint32_t ResolveAuxMode(const Resource& resource);

}  // namespace VANTO
