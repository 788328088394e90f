// Pieces of surface-state encoding that several view kinds share: buffer ranges, the fields taken
// from a layout object, auxiliary surfaces, plane offsets, cache policies and channel defaults.
// Internal to the view encoders.
#pragma once

#include "resources/DxgiFormat.h"
#include "resources/views/SurfaceState.h"
#include "resources/views/ViewResource.h"
#include "resources/views/ViewSettings.h"

#include <cstdint>

namespace VANTO::views {

// A buffer's size - 1 for the size fields. An empty view is encoded as one element (or byte), the
// smallest size the fields hold, and a size beyond 32 bits as the largest.
std::uint32_t BufferSizeMinusOne(std::uint64_t size);

// A buffer view: raw (4-byte units), structured (stride-byte units) or typed (format elements).
struct BufferRange {
    bool raw = false;
    std::uint32_t stride = 0;
    DxgiFormat format = 0;
    std::uint64_t firstElement = 0;
    std::uint32_t elements = 0;
};

// Surface type, format, pitch, size and base address of a buffer view starting from the null record.
void EncodeBufferSurface(SurfaceState& state, const BufferRange& range, std::uint64_t resourceAddress);

// The tiled-resource mode and the first mip of the mip tail of a layout.
void EncodeTiledResourceFields(SurfaceState& state, const ResourceInfo& layout);

// Tile mode, both alignment codes and the slice pitch of a layout.
void SetLayoutTiling(SurfaceState& state, const ResourceInfo& layout);

// Width - 1 (halved for packed two-pixel views) and height - 1 of a layout; pitch - 1 when the layout
// has a row pitch.
void SetLayoutExtent(SurfaceState& state, const ResourceInfo& layout, bool halveWidth);

// The sample-count code and, above one sample, the sample layout and the multisample-storage bit.
void SetSampleFields(SurfaceState& state, const ResourceInfo& layout, bool multisampleStorage);

// An auxiliary surface: mode, base address, pitch in tiles - 1 and slice pitch of its layout. False,
// with nothing written, for a plane without a layout.
bool SetAuxSurface(SurfaceState& state, std::uint32_t mode, const ViewPlane& plane);

// The compression or multisample-control surface of a colour view, with the clear colour converted
// for the view's format.
void SetColorAuxSurface(SurfaceState& state, const ViewResource& resource);

// A packed two-pixel resource viewed through a format of twice the width per element.
enum class PackedViewKind : std::uint8_t { ShaderResource, UnorderedAccess };
bool HalvesPackedWidth(PackedViewKind kind, DxgiFormat resourceFormat, DxgiFormat viewFormat);

// How a two-dimensional view of a planar resource without plane records picks its plane.
enum class PlaneRule : std::uint8_t {
    ByFormat,      // shader-resource views: the chroma formats pick plane 2 (and halve the size) or 1
    BySliceIndex,  // unordered-access and render-target views: plane slice 1 is plane 2, else 1
};

// Base address, x and y offsets and slice pitch of a plane of a planar resource; nothing changes for
// a format the layout library does not report as planar.
void SetPlaneOffsetFields(SurfaceState& state, const ViewSettings& settings, const ViewResource& resource,
                          DxgiFormat viewFormat, std::uint32_t firstSlice, std::uint32_t planeSlice, PlaneRule rule);

// Cache policy of shader-resource views (default slot kUsage52) and render targets (kUsage51), with
// the protected-session bit.
void SetReadCachePolicy(SurfaceState& state, const ViewSettings& settings, const ViewResource& resource,
                        const ResourceInfo& layout, unsigned defaultSlot);
void SetUnorderedAccessCachePolicy(SurfaceState& state, const ViewSettings& settings, const ViewResource& resource);

// With the adapter switch on, channels the format lacks read their default zero or one.
void ApplyFormatChannelDefaults(SurfaceState& state, const ViewSettings& settings);

}  // namespace VANTO::views
