// What barriers, discards, presents and the auxiliary-surface operations read of a resource: its flag
// word (the auxiliary-surface mask), the planes those operations work on, its clear-colour buffer and
// how its subresource indexes count.
#pragma once

#include "blit/FormatDescriptor.h"
#include "entry/ddi/HandleLookup.h"
#include "platform/ddi/BarrierArgs.h"
#include "resources/Resource.h"
#include "resources/SurfaceRequests.h"

#include <algorithm>
#include <cstdint>

namespace VANTO {

using platform::ddi::kAllSubresources;

inline std::uint32_t AuxFlags(const Resource& r) { return r.Surfaces().auxMask; }
inline bool HasHierarchicalDepth(const Resource& r) { return (AuxFlags(r) & kAuxHierarchicalDepth) != 0; }
// Flag bits 3 and 4: render-target or surface compression.
inline constexpr std::uint32_t kAuxCompressionBits = kAuxRenderTargetCompression | kAuxSurfaceCompression;

// A plane record, when the resource has it.
inline const SurfaceRecord* PlaneRecord(const Resource& r, AuxSlot slot)
{
    const SurfaceRecord& record = r.Surfaces().aux[slot];
    return record.chunk.layout != nullptr ? &record : nullptr;
}
inline const SurfaceRecord* HierarchicalDepthPlane(const Resource& r)
{
    return HasHierarchicalDepth(r) ? PlaneRecord(r, kSlotHierarchicalDepth) : nullptr;
}
// The compression (or multisample-control) surface: the resource's auxiliary-surface word.
inline const SurfaceRecord* CompressionPlane(const Resource& r) { return PlaneRecord(r, kSlotColourCompression); }
inline bool HasAuxSurface(const Resource& r) { return CompressionPlane(r) != nullptr; }
// The mode blit operations give the compression surface: 5 when the clear colour is kept in memory
// (surface compression), 1 for the other compression surfaces, 0 without one.
inline std::uint32_t AuxSurfaceMode(const Resource& r)
{
    const std::uint32_t flags = AuxFlags(r);
    return (flags & kAuxSurfaceCompression) != 0                                           ? 5
           : (flags & (kAuxMultisampleControl | kAuxRenderTargetCompression)) != 0 ? 1
                                                                                      : 0;
}

// The clear-colour buffer's GPU address, 0 when the resource keeps none.
inline std::uint64_t ClearColorBuffer(const Resource& r)
{
    return (AuxFlags(r) & kAuxClearColour) != 0 ? r.Surfaces().aux[kSlotClearColour].chunk.gpuAddress : 0;
}

// The auxiliary records the tracking objects take: the first is the separate-stencil record, the
// second the hierarchical-depth record (the records' order by mask bit).
inline const SurfaceRecord* TrackedAuxRecord(const Resource& r, unsigned n)
{
    const std::uint32_t bit = n == 0 ? kAuxSeparateStencil : kAuxHierarchicalDepth;
    if ((AuxFlags(r) & bit) == 0) {
        return nullptr;
    }
    return PlaneRecord(r, n == 0 ? kSlotSeparateStencil : kSlotHierarchicalDepth);
}

// Mip levels and array size as subresource indexes count them (a volume has one slice; each at least 1).
inline std::uint32_t MipLevels(const Resource& r) { return std::max<std::uint32_t>(r.Description().mipLevels, 1); }
inline std::uint32_t ArraySize(const Resource& r)
{
    if (r.Description().type == platform::ddi::ResourceType::Texture3D) {
        return 1;
    }
    return std::max<std::uint32_t>(r.Description().depthOrArraySize, 1);
}
inline std::uint32_t SubresourceCount(const Resource& r) { return MipLevels(r) * ArraySize(r); }
// Planar formats count their planes' subresources after the first plane's; depth with stencil has two.
inline std::uint32_t PlaneCount(const Resource& r)
{
    const std::uint32_t planes = FormatDescriptor::Of(GetFormatInfo(r.Description().format)).PlaneCode();
    return std::max<std::uint32_t>(planes, r.FlagBytes().combinedDepthStencil ? 2 : 1);
}

// The resource a handle names, or null for a null handle or one that names none.
inline Resource* ResourceOrNull(platform::ddi::D3D12DDI_HRESOURCE handle)
{
    return handle.pDrvPrivate != nullptr ? ddi::ObjectInHandle(handle) : nullptr;
}

}  // namespace VANTO
