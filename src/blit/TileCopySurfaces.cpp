/*
 * Turns the layouts and region of a tile copy into the pair of surface states its draws bind. The
 * constructor does the work shared by the draws: it finds the subresource's offset where one is
 * needed, describes the tiled resource, then describes the linear view starting from a copy of
 * that description, so the two steps can't be swapped. Build then copies both finished
 * descriptions and patches in the slice and addresses of one draw, leaving the shared ones
 * untouched. The copy's direction decides which side is widened to whole tiles and how mip and
 * slice are selected.
 */
#include "blit/TileCopySurfaces.h"

#include "blit/BlitFieldWriters.h"
#include "blit/BlitTemplates.h"
#include "blit/CopyFormats.h"
#include "blit/CopySurfaceState.h"
#include "blit/LayoutSurfaceState.h"
#include "resources/LayoutClient.h"
#include "resources/ResourceInfo.h"

#include <algorithm>
#include <cstring>

namespace VANTO {

namespace {

namespace F = SurfaceFields;
namespace Raw = CopySurfaceFormat;

constexpr SurfaceField kLodFields{5, 0, 8};          // minimum LOD and mip level together
constexpr SurfaceField kAuxAddressLow{10, 12, 20};   // address bits 31:12
constexpr SurfaceField kAuxAddressHigh{11, 0, 16};   // address bits 47:32
constexpr std::uint32_t kWholeMipTail = 0xF;
constexpr std::uint32_t kNoCubeFace = 7;

// Layout types the direction-dependent fields tell apart.
constexpr std::uint32_t k1DLayout = 1;
constexpr std::uint32_t k2DLayout = 2;
constexpr std::uint32_t k3DLayout = 3;
constexpr std::uint32_t kBufferLayout = 6;

// Size fields hold the value less one; a size of 0 is stored as 0 instead of wrapping to
// 0xFFFFFFFF.
std::uint32_t MinusOne(std::uint32_t v) { return v != 0 ? v - 1 : 0; }
std::uint32_t AlignUp(std::uint32_t v, std::uint32_t a)
{
    // The sum is taken in 64 bits so that a value near the 32-bit limit can't wrap before the
    // division. With v = 100 and a = 64, 163 / 64 gives 2, so the result is 128; a step of 0
    // leaves v as it is.
    return a != 0 ? static_cast<std::uint32_t>((std::uint64_t{v} + a - 1) / a * a) : v;
}

SurfaceType TypeOf(const SurfaceState& s) { return static_cast<SurfaceType>(GetSurfaceField(s, F::Type)); }

// A buffer surface of count entries; a view narrower than one entry keeps one, since a count of 0
// would encode the largest buffer there is.
void SetEntries(SurfaceState& s, std::uint32_t count) { SetBufferSurfaceSize(s, std::max(count, 1u)); }

// The value is already less one. The per-draw code may later replace Depth alone, and ViewExtent
// then keeps what was set here.
void SetDepthAndExtent(SurfaceState& s, std::uint32_t value)
{
    SetSurfaceField(s, F::Depth, value);
    SetSurfaceField(s, F::ViewExtent, value);
}

// Widens a surface's extent to a multiple of the given steps. A buffer's extent is its entry count:
// its width and height fields hold the count's bits.
void Widen(SurfaceState& s, std::uint32_t width, std::uint32_t height)
{
    // For a buffer the width step applies to the entry count and the height step is ignored: 1000
    // entries with a step of 256 become 1024.
    if (TypeOf(s) == SurfaceType::Buffer) {
        SetEntries(s, AlignUp(GetBufferSurfaceSize(s), width));
        return;
    }
    // The fields hold size less one, so one is added before rounding and taken off after: a stored
    // 99 with a step of 64 goes 100, 128, 127.
    SetSurfaceField(s, F::Width, MinusOne(AlignUp(GetSurfaceField(s, F::Width) + 1, width)));
    SetSurfaceField(s, F::Height, MinusOne(AlignUp(GetSurfaceField(s, F::Height) + 1, height)));
}

// Changes the field just when the layout's mip tail starts at level 0; otherwise the value already
// in the state stands.
void MarkWholeMipTail(SurfaceState& s, const ResourceInfo& layout)
{
    if (layout.MipTailFirstLevel() == 0) {
        SetSurfaceField(s, F::MipTailFirstLevel, kWholeMipTail);
    }
}

}  // namespace

std::uint32_t TileCopyRawFormat(const FormatDescriptor& format)
{
    // Chosen by element size alone, so the real format doesn't matter: uint formats carry the bits
    // over without conversion.
    switch (format.BitsPerElement()) {
    case 8:
        return Raw::R8Uint;
    case 16:
        return Raw::R16Uint;
    case 64:
        return Raw::R32G32Uint;
    case 128:
        return Raw::R32G32B32A32Uint;
    default:   // 32 bits, and the 24- and 96-bit elements copied as dwords
        return Raw::R32Uint;
    }
}

std::uint32_t TileCopyRawElementBytes(std::uint32_t rawFormat)
{
    // Gives the size of the raw format, which is not always that of the tiled element: a 96-bit
    // element is copied as R32Uint and yields 4 here.
    switch (rawFormat) {
    case Raw::R8Uint:
        return 1;
    case Raw::R16Uint:
        return 2;
    case Raw::R32G32Uint:
        return 8;
    case Raw::R32G32B32A32Uint:
        return 16;
    default:
        return 4;
    }
}

// The operands are kept as references, so op and the layouts and region it points to must outlive
// this object.
TileCopySurfaces::TileCopySurfaces(const TileCopyParams& op, std::uint32_t rawFormat, LayoutClient& client)
    : op_(op), tiled_(*op.tiledLayout), region_(*op.region), rawFormat_(rawFormat),
      toResource_((op.tileCopyFlags & TileCopyFlag::BufferToResource) != 0)
{
    const std::uint32_t type = tiled_.Type();
    // These types are reached through an address offset to the subresource. The others keep an
    // offset of 0 and pick their mip and slice through surface fields in SetTiledDrawFields.
    if (type == k3DLayout || (type == k2DLayout && tiled_.ArraySize() > 1)) {
        const std::uint32_t mips = std::max(tiled_.HighestMip() + 1, 1u);
        LayoutOffsetRequest request{};
        request.requestBits = 1;   // render offset
        // Subresources count through the mips of one array slice before the next: with 3 mips,
        // subresource 7 is slice 2, mip 1. A volume has no array slices and takes its level from
        // the region.
        request.arrayIndex = type == k3DLayout ? 0 : region_.subresource / mips;
        request.mipLevel = type == k3DLayout ? region_.mipLevel : region_.subresource % mips;
        // The offset is that of the volume's first slice. The slice itself is chosen per draw, by
        // the first-slice field when rendered to or by the slice coordinate in the vertices when
        // read.
        request.depthSlice = 0;
        request.cubeFace = kNoCubeFace;
        request.plane = 0;
        tiled_.GetRenderOffset(&request);
        subresourceOffset_ = request.renderOffset;
    }
    DescribeTiled(client);
    DescribeLinearView(client);
}

void TileCopySurfaces::DescribeTiled(LayoutClient& client)
{
    SurfaceState& s = tiledBase_;
    CopyTemplate(reinterpret_cast<std::byte*>(&s), TileCopySurfaceStateTemplate);
    SetCopyLayoutFields(s, tiled_, rawFormat_, tiled_.GetQPitchRows(), client);
    const auto type = static_cast<SurfaceType>(LayoutSurfaceType(tiled_.Type()));
    SetSurfaceField(s, F::Type, static_cast<std::uint32_t>(type));

    const std::uint32_t arraySize = tiled_.ArraySize();
    const std::uint32_t pitch = MinusOne(static_cast<std::uint32_t>(tiled_.RowPitch()));
    // Rounded up so that a tile at the edge is covered in full: 1000 texels with 256-wide tiles
    // become 1024, stored as 1023.
    const std::uint32_t width = MinusOne(AlignUp(tiled_.Width(), region_.tileWidth));
    const std::uint32_t height = MinusOne(AlignUp(tiled_.Height(), region_.tileHeight));
    switch (type) {
    case SurfaceType::OneD:
        SetSurfaceField(s, F::Width, width);
        SetDepthAndExtent(s, MinusOne(arraySize));
        SetSurfaceField(s, F::MipCount, tiled_.HighestMip());
        SetSurfaceField(s, F::Array, arraySize > 1 ? 1 : 0);
        SetSurfaceField(s, F::Pitch, pitch);
        break;
    case SurfaceType::TwoD: {
        SetSurfaceField(s, F::Width, width);
        SetSurfaceField(s, F::Height, height);
        SetDepthAndExtent(s, MinusOne(arraySize));
        SetSurfaceField(s, F::MipCount, tiled_.HighestMip());
        SetSurfaceField(s, F::Array, arraySize > 1 ? 1 : 0);
        SetSurfaceField(s, F::Pitch, pitch);
        const std::uint32_t samples = tiled_.SampleCount();
        SetSurfaceField(s, F::SampleCountCode, GetSampleCountCode(samples));
        // Storage and layout are set to nonzero values just for more than one sample; a
        // single-sampled surface has both at 0.
        SetSurfaceField(s, F::MultisampleStorage, samples > 1 ? 1 : 0);
        SetSurfaceField(s, F::SampleLayout, samples > 1 ? 2 : 0);
        break;
    }
    case SurfaceType::ThreeD:
        SetSurfaceField(s, F::Width, width);
        SetSurfaceField(s, F::Height, height);
        SetSurfaceField(s, F::MipCount, tiled_.HighestMip());
        // Depth is provisional here: SetTiledDrawFields puts the volume's own depth in its place
        // once a direction flag is set.
        SetDepthAndExtent(s, MinusOne(arraySize));
        SetSurfaceField(s, F::Array, 0);
        SetSurfaceField(s, F::Pitch, pitch);
        break;
    case SurfaceType::Cube:
        SetSurfaceField(s, F::CubeFaces, kAllCubeFaces);
        SetSurfaceField(s, F::Width, width);
        SetSurfaceField(s, F::Height, height);
        // The array size counts faces, six to a cube: 12 gives 2 cubes, so Depth is 1 and Array is
        // set. Fewer than 6 gives a Depth of 0.
        SetDepthAndExtent(s, MinusOne(arraySize / 6));
        SetSurfaceField(s, F::Array, arraySize / 6 > 1 ? 1 : 0);
        SetSurfaceField(s, F::MipCount, 0);
        SetSurfaceField(s, F::Pitch, pitch);
        break;
    default: {
        const std::uint32_t bytes = TileCopyRawElementBytes(rawFormat_);
        SetSurfaceField(s, F::Array, 0);
        // The width is taken as bytes and turned into raw elements: 4096 with a 4-byte format
        // gives 1024 entries and a pitch field of 3.
        SetEntries(s, tiled_.Width() / bytes);
        SetSurfaceField(s, F::Pitch, bytes - 1);
        SetSurfaceField(s, F::ViewExtent, MinusOne(arraySize));
        break;
    }
    }
    if (!toResource_) {
        // The tiled resource is read in whole tiles.
        Widen(s, region_.tileWidth, region_.tileHeight);
    }
}

void TileCopySurfaces::DescribeLinearView(LayoutClient& client)
{
    const ResourceInfo& view = *region_.linearLayout;
    const FormatDescriptor& format = *op_.tiledFormat;
    SurfaceState& s = linearBase_;
    // Fields not set below keep the tiled resource's values, so those that must not carry over
    // have to be overwritten or cleared explicitly.
    s = tiledBase_;
    SetCopyLayoutFields(s, view, rawFormat_, view.GetQPitchRows(), client);
    const auto type = static_cast<SurfaceType>(LayoutSurfaceType(view.Type()));
    SetSurfaceField(s, F::Type, static_cast<std::uint32_t>(type));

    const std::uint32_t pitch = MinusOne(static_cast<std::uint32_t>(view.RowPitch()));
    // The view's own format decides the branch, but the block size comes from the tiled format. A
    // compressed view is measured in blocks: 256 texels with 4-wide blocks are 64 elements, stored
    // as 63.
    if (client.IsBlockCompressedFormat(view.Format())) {
        SetSurfaceField(s, F::Width, MinusOne(view.Width() / format.BlockWidth()));
        SetSurfaceField(s, F::Height, MinusOne(view.Height() / format.BlockHeight()));
        SetDepthAndExtent(s, MinusOne(view.ArraySize()));
        SetSurfaceField(s, F::Pitch, pitch);
    } else {
        if (type == SurfaceType::Buffer) {
            const std::uint32_t bytes = TileCopyRawElementBytes(rawFormat_);
            SetEntries(s, view.Width() / bytes);
            SetSurfaceField(s, F::Pitch, bytes - 1);
        } else {
            SetSurfaceField(s, F::Width, MinusOne(view.Width()));
            SetSurfaceField(s, F::Height, MinusOne(view.Height()));
            SetSurfaceField(s, F::Pitch, pitch);
        }
        // An array size of 0 would wrap when reduced by one, so Depth and ViewExtent are then left
        // as they stand.
        if (view.ArraySize() != 0) {
            SetDepthAndExtent(s, view.ArraySize() - 1);
        }
    }
    // Derived from the Depth field, so it has to come after the branches that set it.
    SetSurfaceField(s, F::Array, GetSurfaceField(s, F::Depth) != 0 ? 1 : 0);
    const std::uint32_t samples = view.SampleCount();
    SetSurfaceField(s, F::SampleCountCode, GetSampleCountCode(samples));
    SetSurfaceField(s, F::MultisampleStorage, 0);
    SetSurfaceField(s, F::SampleLayout, samples > 1 ? 2 : 0);
    SetSurfaceField(s, F::MipCount, 0);
    // An aux mode or address carried over from the tiled side doesn't belong to the buffer. The
    // address spans two fields, so both are cleared.
    SetSurfaceField(s, F::AuxMode, 0);
    SetSurfaceField(s, kAuxAddressLow, 0);
    SetSurfaceField(s, kAuxAddressHigh, 0);

    if (toResource_) {
        // The view covers whole tiles of the tiled resource, in its blocks when it is compressed.
        std::uint32_t width = region_.tileWidth;
        std::uint32_t height = region_.tileHeight;
        if (format.IsBlockCompressed()) {
            // Rounding up first counts a partly filled block as a whole one: 510 texels with
            // 4-wide blocks go to 512, then 128 blocks.
            width = AlignUp(width, format.BlockWidth()) / format.BlockWidth();
            height = AlignUp(height, format.BlockHeight()) / format.BlockHeight();
        }
        Widen(s, width, height);
    }
}

void TileCopySurfaces::Build(std::uint32_t z, std::uint64_t bufferAddress, SurfaceState (&out)[2]) const
{
    // The order is fixed whatever the direction; EncodeTileCopy swaps the binding table entries
    // instead, so entry 0 is the side rendered to.
    out[0] = tiledBase_;
    out[1] = linearBase_;
    SetTiledDrawFields(out[0], z, op_.tiledAddress + subresourceOffset_);
    SetLinearDrawFields(out[1], bufferAddress);
}

void TileCopySurfaces::SetTiledDrawFields(SurfaceState& s, std::uint32_t z, std::uint64_t address) const
{
    const std::uint32_t type = tiled_.Type();
    const std::uint32_t arraySize = tiled_.ArraySize();
    const std::uint32_t mip = region_.mipLevel;
    const std::uint32_t slice = region_.arraySlice;
    // A 1D array belongs here as well: its slice is selected by the first-slice field, not by an
    // address offset.
    const bool oneSubresource = type == k1DLayout || type == kBufferLayout || (type == k2DLayout && arraySize < 2);
    // A 2D array is based at its subresource already; its first slice and mip are then 0.
    const bool based = type == k2DLayout && arraySize >= 2;
    if (oneSubresource) {
        // Rendered to, the mip is the level written; read, the lowest level sampled.
        SetSurfaceField(s, toResource_ ? F::MipCount : F::MostDetailedMip, mip);
        SetSurfaceField(s, F::FirstArraySlice, slice);
    } else if (based) {
        // The base address already includes the mip's offset, so a nonzero level here would apply
        // the mip a second time.
        SetSurfaceField(s, kLodFields, 0);
        SetSurfaceField(s, F::FirstArraySlice, 0);
    } else {
        // A volume: rendered to, the draw's slice is its first; read, the kernel reads the slice.
        SetSurfaceField(s, kLodFields, 0);
        if (toResource_ || (op_.tileCopyFlags & TileCopyFlag::ResourceToBuffer) != 0) {
            SetSurfaceField(s, F::Depth, MinusOne(tiled_.Depth()));
            SetSurfaceField(s, F::FirstArraySlice, toResource_ ? z : 0);
        }
    }
    if (arraySize > 1) {
        // The slices left from the region's slice to the end, less one: 6 slices from slice 2 give
        // 3. A slice past the end gives 0 instead of wrapping.
        SetSurfaceField(s, F::Depth, arraySize > slice ? arraySize - slice - 1 : 0);
    }
    SetSurfaceBaseAddress(s, address);
    MarkWholeMipTail(s, tiled_);
}

void TileCopySurfaces::SetLinearDrawFields(SurfaceState& s, std::uint64_t address) const
{
    // The cases follow the tiled resource's type, not the linear view's.
    const std::uint32_t type = tiled_.Type();
    const std::uint32_t arraySize = tiled_.ArraySize();
    if (toResource_) {
        if (type == k1DLayout || type == k2DLayout || type == kBufferLayout) {
            SetSurfaceField(s, F::MostDetailedMip, 0);
            SetSurfaceField(s, F::FirstArraySlice, 0);
        } else {
            SetSurfaceField(s, kLodFields, 0);
            if ((op_.tileCopyFlags & TileCopyFlag::ResourceToBuffer) != 0) {
                SetSurfaceField(s, F::Depth, MinusOne(tiled_.Depth()));
                SetSurfaceField(s, F::FirstArraySlice, 0);
            }
        }
    } else {
        if (type == k1DLayout || type == kBufferLayout || (type == k2DLayout && arraySize < 2)) {
            SetSurfaceField(s, F::FirstArraySlice, 0);
            SetSurfaceField(s, F::MipCount, 0);
        } else {
            SetSurfaceField(s, kLodFields, 0);
            if (type == k2DLayout) {
                SetSurfaceField(s, F::FirstArraySlice, 0);
            }
        }
    }
    if (arraySize > 1) {
        // Replaces the Depth taken from the view with the tiled resource's whole array, without
        // subtracting the region's slice as the tiled side does.
        SetSurfaceField(s, F::Depth, arraySize - 1);
    }
    // No subresource offset is added on this side; for volumes EncodeTileCopy moves the address on
    // after each draw.
    SetSurfaceBaseAddress(s, address);
    // The mip tail is judged by the buffer's own layout, whereas the sizes came from the region's
    // linear layout.
    MarkWholeMipTail(s, *op_.bufferLayout);
}

}  // namespace VANTO
