/*
 * Flattens a resource into the plain record that the view encoders read, gathering its bound
 * surfaces, its description and its flags in one pass. Addresses and values are copied, but the
 * object and layout pointers are borrowed, so the record owns nothing and must not outlive the
 * resource.
 */
#include "resources/views/ViewResource.h"

#include "resources/Resource.h"

#include <algorithm>
#include <cstring>

namespace VANTO {

namespace {

ViewPlane PlaneOf(const SurfaceRecord& record) { return {record.chunk.gpuAddress, record.chunk.layout}; }

}  // namespace

ViewResource DescribeViewResource(const Resource& resource)
{
    const ResourceSurfaces& s = resource.Surfaces();
    const StoredDescription& desc = resource.Description();
    ViewResource view;
    view.object = &resource;
    view.gpuAddress = s.main.chunk.gpuAddress;
    view.layout = s.main.chunk.layout;
    view.format = desc.format;
    view.flags = resource.ResourceFlags();
    view.auxMask = s.auxMask;
    view.combinedDepthStencil = resource.FlagBytes().combinedDepthStencil;
    view.protectedSession = resource.HasProtectedSession();
    // These three slots are copied whatever auxMask says; a plane with a null layout counts as
    // absent.
    view.stencil = PlaneOf(s.aux[kSlotSeparateStencil]);
    view.hierarchicalDepth = PlaneOf(s.aux[kSlotHierarchicalDepth]);
    view.aux = PlaneOf(s.aux[kSlotColourCompression]);
    // The clamp keeps the loop inside the fixed planes array; entries from planeCount on keep
    // their null defaults.
    view.planeCount = std::min<std::uint32_t>(s.planeCount, kMaxExtraPlanes);
    for (std::uint32_t i = 0; i < view.planeCount; ++i) {
        view.planes[i] = PlaneOf(s.planes[i]);
    }
    view.width = desc.width;
    view.height = desc.height;
    view.depthOrArraySize = desc.depthOrArraySize;
    view.mipLevels = desc.mipLevels;
    // Without this bit the address stays 0, which readers take as no clear-colour buffer.
    if ((s.auxMask & kAuxClearColour) != 0) {
        view.clearColorBuffer = s.aux[kSlotClearColour].chunk.gpuAddress;
    }
    // The two clear-value types are distinct, so the bytes are copied, and equal sizes are
    // required for that.
    static_assert(sizeof(view.clearValue) == sizeof(platform::ddi::D3D12DDI_CLEAR_VALUES));
    std::memcpy(&view.clearValue, &resource.ClearValue(), sizeof(view.clearValue));
    return view;
}

}  // namespace VANTO
