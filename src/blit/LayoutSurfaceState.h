// The surface state of a blit's source and destination: the fields that follow from a layout, the
// fields of one view of it, and the width rescaling of a surface read with another element size.
#pragma once

#include "resources/views/SurfaceState.h"

#include <cstdint>

namespace VANTO {

class LayoutClient;
class ResourceInfo;

// The surface type (SurfaceType) of a layout type: 0, 1, 7 1D; 2 and 25 2D; 3 3D; 4 cube; 5, 6 and
// every type from 8 up a buffer.
std::uint32_t LayoutSurfaceType(std::uint32_t layoutType);

// Fills the fields that follow from the layout (format, type, tiling, alignment, extents, pitch,
// samples, cache policy, tiled-resource mode, a preset base address); every other bit keeps its value.
void EncodeLayoutSurfaceState(const ResourceInfo& layout, std::uint32_t surfaceFormat, SurfaceState& state,
                              LayoutClient& client);

// The surface tile mode of a layout's tile flags (flag word 3): 0x20 W-major, else 0x40 X-major, else
// 0x80 Y-major, else 0x08 Y-major, else 0x10 W-major, else linear.
std::uint32_t LayoutTileMode(const ResourceInfo& layout);

// The auxiliary-surface fields: mode, pitch in tiles, array pitch, address (DW10 31:12, DW11 15:0).
void SetAuxSurfaceFields(SurfaceState& state, const ResourceInfo& auxLayout, std::uint64_t auxAddress,
                         std::uint32_t auxMode);

// One view of a surface: where it lies, its first slice, its auxiliary surface and clear colour.
struct SurfaceView {
    const ResourceInfo* layout = nullptr;
    std::uint64_t baseAddress = 0;
    std::uint32_t firstSlice = 0;
    const ResourceInfo* auxLayout = nullptr;   // null: no auxiliary surface
    std::uint64_t auxAddress = 0;
    std::uint32_t auxMode = 0;
    std::uint32_t clearColor[4] = {};
};

// The view fields of the rendered-to destination (with its mip level) and of the sampled source.
void SetViewSurfaceFields(SurfaceState& destination, const SurfaceView& destinationView, std::uint32_t mip,
                          SurfaceState& source, const SurfaceView& sourceView);

// Rescales the width (a buffer's element count) of a filled surface state by a factor; nothing
// changes for a factor of exactly 1. A layout with horizontal alignment code 3 (16 elements) gets
// the code of the new element size: by the element factor (2 gives 2, 3 and more give 1) or, in the
// second form, by the surface format (2 gives 1, 135 gives 2).
void RescaleSurfaceWidth(SurfaceState& state, const ResourceInfo& layout, float factor, std::uint32_t elementFactor);
void RescaleSurfaceWidthByFormat(SurfaceState& state, const ResourceInfo& layout, float factor);

}  // namespace VANTO
