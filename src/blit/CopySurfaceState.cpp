/*
 * Fills the two hardware surface descriptions that one copy piece binds, destination in slot 0 and
 * source in slot 1. Each side is first described as a whole over a null state, then a texture copy
 * edits that description so it points at one subresource, by a path picked from the view format,
 * the tiling and the dimension. The later edits read back fields the earlier ones wrote, so the
 * order of writes matters throughout. The copy format travels by reference from the source to the
 * destination, and each side hands back the element offsets that its coordinates still have to
 * add. Buffer pieces take the base description alone, with their format, first slice, mip and
 * address set on top.
 */
#include "blit/CopySurfaceState.h"

#include "blit/BlitFieldWriters.h"
#include "blit/BlitRoutines.h"
#include "blit/KernelSelection.h"
#include "blit/LayoutSurfaceState.h"
#include "resources/LayoutClient.h"
#include "resources/ResourceInfo.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <iterator>

namespace VANTO {

namespace {

namespace F = SurfaceFields;
namespace Raw = CopySurfaceFormat;

constexpr SurfaceField kAuxAddressLow{10, 12, 20};   // address bits 31:12
constexpr SurfaceField kAuxAddressHigh{11, 0, 16};   // address bits 47:32
constexpr SurfaceField kLodFields{5, 0, 8};          // minimum LOD and mip count together

constexpr std::uint32_t kCubeLayout = 4;
constexpr std::uint32_t kVolumeLayout = 3;
constexpr std::uint32_t kBufferLayout = 6;
// Real faces come from a remainder by 6 and so lie in 0 to 5; 7 cannot collide with one.
constexpr std::uint32_t kNoCubeFace = 7;
// Serves both as the tail start reported for footprint sides, which keeps them out of the
// tail-at-mip-0 branches, and as the field value those branches write.
constexpr std::uint32_t kWholeMipTail = 15;

enum class Role { Destination, Source };

// Most extent fields store the count less one. A count of 0 stays 0 instead of wrapping to
// 0xFFFFFFFF, so an empty extent is described like an extent of 1.
std::uint32_t MinusOne(std::uint32_t v) { return v != 0 ? v - 1 : 0; }
// The sum is formed in 64 bits, so a value near the 32-bit limit does not wrap before the
// division. The divisor must not be 0.
std::uint32_t CeilDiv(std::uint32_t v, std::uint32_t d) { return static_cast<std::uint32_t>((std::uint64_t{v} + d - 1) / d); }
// Works for alignments that are not powers of two as well: 10 aligned to 4 is ceil(10 / 4) * 4 =
// 12.
std::uint32_t AlignUp(std::uint32_t v, std::uint32_t a) { return CeilDiv(v, a) * a; }
// Shifting a 32-bit value by 32 or more is undefined in C++, so such mips yield 0. Callers raise
// the result to at least one block.
std::uint32_t Shifted(std::uint32_t v, std::uint32_t mip) { return mip < 32 ? v >> mip : 0; }

// The surface tile mode of a layout's tile kind: X-, Y-, W-major and linear; the kinds of the flags
// 0x08 and 0x10 alone as Y- and W-major.
std::uint32_t SurfaceTileMode(std::uint32_t tileCode)
{
    constexpr std::uint32_t kModes[] = {2, 3, 1, 0, 3, 1};
    // Codes past the table read as 0, the same value as the linear entry at index 3.
    return tileCode < std::size(kModes) ? kModes[tileCode] : 0;
}

// Rounds down to a power of two and stops at 4, which stands for 16 samples. For 8 samples the
// tests 2, 4 and 8 pass and 16 fails, giving 3; both 0 and 1 give 0.
std::uint32_t SampleCountLog2(std::uint32_t samples)
{
    std::uint32_t code = 0;
    while (code < 4 && (2u << code) <= samples) {
        ++code;
    }
    return code;
}

// Element sizes that are not a power of two. Address uses this to keep such formats off the
// whole-layout path.
bool OddElementSize(const FormatDescriptor& format)
{
    const std::uint32_t bits = format.BitsPerElement();
    return bits == 24 || bits == 48 || bits == 96;
}

bool KeepsViewFormat(const FormatDescriptor& format) { return (format.flags & FormatDescriptor::kKeepFormat) != 0; }

bool InBlocks(const FormatDescriptor& format) { return format.IsBlockCompressed() || format.IsPackedTwoTexel(); }

// Layout formats whose block-compressed sources also set the surface's compressed-format bit.
bool MarksCompressedSource(std::uint32_t layoutFormat)
{
    switch (layoutFormat) {
    case 38:
    case 40:
    case 44:
    case 45:
    case 48:
        return true;
    default:
        return false;
    }
}

// What the addressing reads of a side.
struct SideFacts {
    std::uint32_t fmt = 0;            // the view format code
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t depth = 0;
    std::uint32_t qpitchRows = 0;
    std::uint32_t elementBytes = 0;   // 0 for a buffer layout: its element offsets count as 0
    std::uint32_t mipTailStart = 0;
    std::uint64_t sliceOffset = 0;
    std::uint32_t dimension = 0;      // the layout type, or the footprint's dimension
};

// A footprint takes precedence over the layout, and a format in the footprint over the side's view
// format. The slice matters only for a footprint, where it becomes a byte offset; for a layout the
// offset stays 0 and the addressing paths find the slice themselves.
SideFacts FactsOf(const CopySurfaceSide& side, std::uint32_t slice)
{
    SideFacts f;
    if (const CopyFootprint* fp = side.footprint) {
        const FormatDescriptor& format = fp->format != nullptr ? *fp->format : *side.format;
        f.fmt = format.formatCode;
        f.width = fp->width;
        f.height = fp->height;
        f.depth = fp->depth;
        // Converts the slice pitch from bytes to rows: 65536 bytes at 256 bytes a row are 256
        // rows. A single slice has no distance to a next one, and the test for a zero row pitch
        // keeps the division defined.
        f.qpitchRows = fp->depth < 2 || fp->rowPitch == 0 ? 0 : fp->slicePitch / fp->rowPitch;
        f.elementBytes = format.BitsPerElement() / 8;
        f.mipTailStart = kWholeMipTail;
        // One factor is widened first so that large slice pitches multiply in 64 bits.
        f.sliceOffset = std::uint64_t{fp->slicePitch} * slice;
        f.dimension = FootprintDimension(*fp);
        return f;
    }
    const ResourceInfo& layout = *side.layout;
    f.fmt = side.format->formatCode;
    f.width = layout.Width();
    f.height = layout.Height();
    f.depth = layout.Depth();
    f.qpitchRows = layout.GetQPitchRows();
    f.elementBytes = layout.Type() == kBufferLayout ? 0 : layout.BitsPerElement() / 8;
    f.mipTailStart = layout.MipTailFirstLevel();
    f.dimension = layout.Type();
    return f;
}

// The layout reports x offsets in bytes while surface widths and coordinates count elements: 64
// bytes at 4 bytes an element are 16. A size of 0 marks a buffer layout and gives 0 instead of
// dividing by zero.
std::uint32_t ElementOffset(std::uint32_t byteOffset, std::uint32_t elementBytes)
{
    return elementBytes != 0 ? byteOffset / elementBytes : 0;
}

LayoutOffsetRequest QueryOffset(const ResourceInfo& layout, std::uint32_t arrayIndex, std::uint32_t mip,
                                std::uint32_t slice, std::uint32_t face, std::uint32_t plane)
{
    LayoutOffsetRequest request{};
    request.requestBits = 1;   // render offset
    request.arrayIndex = arrayIndex;
    request.mipLevel = mip;
    request.depthSlice = slice;
    request.cubeFace = face;
    request.plane = plane;
    layout.GetRenderOffset(&request);
    // Only the low 16 bits of the two in-tile offsets are used; the callers add them to widths and
    // heights, so higher bits must not get through.
    request.xOffset &= 0xFFFF;
    request.yOffset &= 0xFFFF;
    return request;
}

// Modes 1 and 5 convert the four floats to integers, while mode 3 takes the bits of the first
// value unchanged. With no colour, or in other modes, the dwords keep what they held.
void WriteClearColor(SurfaceState& s, const CopySurfaceSide& side)
{
    if (side.clearColor == nullptr) {
        return;
    }
    switch (side.auxMode) {
    case 1:
    case 5:
        for (unsigned i = 0; i < 4; ++i) {
            s.dw[12 + i] = static_cast<std::uint32_t>(ClampFloatToInt(std::bit_cast<float>(side.clearColor[i])));
        }
        break;
    case 3:
        s.dw[12] = side.clearColor[0];
        break;
    default:
        break;
    }
}

}  // namespace

// The distance between slices comes in as rows and is stored in units of four rows, so its two low
// bits are dropped. The copy builders below write their own base address later, which replaces a
// reserved address set here.
void SetCopyLayoutFields(SurfaceState& s, const ResourceInfo& layout, std::uint32_t surfaceFormat,
                         std::uint32_t qpitchRows, LayoutClient& client)
{
    SetSurfaceFormat(s, surfaceFormat);
    SetSurfaceField(s, F::TileMode, SurfaceTileMode(layout.GetTileModeCode()));
    std::uint32_t policy = 0;
    client.GetCachePolicyForResource(&policy, &layout);
    // The policy's lowest bit comes from the layout and the remaining bits from the client.
    SetSurfaceField(s, F::CachePolicy, (policy & ~1u) | (layout.CachePolicyLowBit() != 0 ? 1u : 0u));
    SetSurfaceField(s, F::VerticalAlignment, layout.GetVerticalAlignmentCode());
    SetSurfaceField(s, F::HorizontalAlignment, layout.GetHorizontalAlignmentCode());
    SetSurfaceField(s, F::SlicePitch, qpitchRows >> 2);
    if (layout.HasReservedAddress()) {
        SetSurfaceBaseAddress(s, layout.ReservedAddress());
    }
    SetSurfaceField(s, F::TiledResourceMode, layout.GetTiledResourceMode());
    SetSurfaceField(s, F::MipTailFirstLevel, layout.MipTailFirstLevel());
}

namespace {

// The side as a whole: from its footprint or layout, or (buffer copies) as the given piece.
void DescribeBase(SurfaceState& s, const CopySurfaceSide& side, const SideFacts& f, const CopyPieceSurface* piece,
                  LayoutClient& client)
{
    const ResourceInfo& layout = *side.layout;
    const FormatDescriptor& format = *side.format;
    std::uint32_t w = 0, h = 0, d = 0, pitch = 0, qpitch = 0, dimension = 0, arraySize = 0;
    // A piece overrides both other descriptions: it is forced to dimension 2 with a depth of 1,
    // whatever the layout's own type is.
    if (piece != nullptr) {
        w = piece->width;
        h = piece->height;
        d = 1;
        pitch = piece->rowPitch;
        qpitch = layout.GetQPitchRows();
        dimension = 2;
        arraySize = layout.ArraySize();
    } else if (const CopyFootprint* fp = side.footprint) {
        w = fp->width;
        h = fp->height;
        d = fp->depth;
        pitch = fp->rowPitch;
        qpitch = fp->depth < 2 ? 0 : fp->slicePitch;
        dimension = f.dimension;
        arraySize = 1;
    } else {
        w = layout.Width();
        h = layout.Height();
        d = layout.Depth();
        pitch = static_cast<std::uint32_t>(layout.RowPitch());
        qpitch = layout.GetQPitchRows();
        dimension = layout.Type();
        arraySize = layout.ArraySize();
    }
    const std::uint32_t samples = layout.SampleCount();
    const std::uint32_t highestMip = layout.HighestMip();

    InitNullSurfaceState(s);
    // Writes the view's own format first. It survives only where no copy format replaces it, which
    // is the case for views flagged to keep theirs.
    SetCopyLayoutFields(s, layout, client.GetSurfaceFormat(f.fmt), qpitch, client);

    const auto type = static_cast<SurfaceType>(SurfaceTypeOfLayoutType(dimension));
    SetSurfaceField(s, F::Type, static_cast<std::uint32_t>(type));
    switch (type) {
    case SurfaceType::OneD:
        SetSurfaceField(s, F::Width, MinusOne(w));
        SetSurfaceField(s, F::ViewExtent, MinusOne(arraySize));
        // The highest mip is an index and therefore already the count less one, so it is not
        // reduced again.
        SetSurfaceField(s, F::MipCount, highestMip);
        SetSurfaceField(s, F::Depth, MinusOne(arraySize));
        SetSurfaceField(s, F::Pitch, MinusOne(pitch));
        SetSurfaceField(s, F::Array, arraySize > 1 ? 1 : 0);
        break;
    case SurfaceType::TwoD:
        SetSurfaceField(s, F::Height, MinusOne(h));
        SetSurfaceField(s, F::Width, MinusOne(w));
        SetSurfaceField(s, F::Depth, MinusOne(arraySize));
        SetSurfaceField(s, F::Pitch, MinusOne(pitch));
        SetSurfaceField(s, F::MipCount, highestMip);
        SetSurfaceField(s, F::Array, arraySize > 1 ? 1 : 0);
        SetSurfaceField(s, F::ViewExtent, MinusOne(arraySize));
        SetSurfaceField(s, F::SampleCountCode, SampleCountLog2(samples));
        SetSurfaceField(s, F::SampleLayout, samples >= 2 ? 2 : 0);
        break;
    case SurfaceType::ThreeD:
        SetSurfaceField(s, F::Height, MinusOne(h));
        SetSurfaceField(s, F::Width, MinusOne(w));
        SetSurfaceField(s, F::MipCount, highestMip);
        // For volumes both extent fields count depth slices, whereas the 1D and 2D cases put the
        // array size there.
        SetSurfaceField(s, F::ViewExtent, MinusOne(d));
        SetSurfaceField(s, F::Depth, MinusOne(d));
        SetSurfaceField(s, F::Pitch, MinusOne(pitch));
        if (side.footprint != nullptr) {
            // Rows between slices rounded to the vertical alignment, in units of 4 rows.
            const std::uint32_t rows = f.qpitchRows;
            // Alignment codes 1, 2 and 3 round up to 4, 8 and 16 rows. With 17 rows the fields
            // become 5, 6 and 8, meaning 20, 24 and 32 rows. This replaces the slice pitch written
            // by SetCopyLayoutFields.
            switch (layout.GetVerticalAlignmentCode()) {
            case 1:
                SetSurfaceField(s, F::SlicePitch, (rows + 3) >> 2);
                break;
            case 2:
                SetSurfaceField(s, F::SlicePitch, ((rows + 7) >> 2) & ~1u);
                break;
            case 3:
                SetSurfaceField(s, F::SlicePitch, ((rows + 15) >> 2) & ~3u);
                break;
            default:
                break;
            }
        }
        break;
    default:
        SetBufferSurfaceSize(s, w);
        SetSurfaceField(s, F::Pitch, MinusOne(format.BitsPerElement() / 8));
        break;
    }
    // The caller supplies a piece's format and address, and the block, buffer and auxiliary
    // adjustments below do not apply to it.
    if (piece != nullptr) {
        return;
    }

    if (client.IsBlockCompressedFormat(f.fmt) && !format.IsPackedTwoTexel()) {
        // A 2D surface with one raw element a block.
        SetSurfaceField(s, F::Height, MinusOne(CeilDiv(h, format.BlockHeight())));
        // Partial blocks count as whole ones: 130 texels in blocks 4 wide make 33 elements, stored
        // as 32.
        SetSurfaceField(s, F::Width, MinusOne(CeilDiv(w, format.BlockWidth())));
        SetSurfaceFormat(s, format.BitsPerElement() == 128 ? Raw::R32G32B32A32Uint : Raw::R32G32Uint);
        SetSurfaceField(s, F::Depth, 0);
        SetSurfaceField(s, F::ViewExtent, 0);
        // Clears the lowest mip and the mip count in one write, leaving a single level.
        // AddressStandardTiled later restores the volume type and depth that this branch removes.
        SetSurfaceField(s, kLodFields, 0);
        SetSurfaceField(s, F::Type, static_cast<std::uint32_t>(SurfaceType::TwoD));
        SetSurfaceField(s, F::Array, 0);
    }
    // The type is read back from the state because the block branch above may just have turned it
    // into a 2D surface.
    if (static_cast<SurfaceType>(GetSurfaceField(s, F::Type)) == SurfaceType::Buffer) {
        // Buffers are copied in bytes.
        SetSurfaceField(s, F::Pitch, 0);
        SetSurfaceFormat(s, Raw::R8Uint);
        SetBufferSurfaceSize(s, w);
        SetSurfaceField(s, F::ViewExtent, 0);
    }
    if (side.auxLayout != nullptr) {
        // The field starts at address bit 12, so the auxiliary surface has to begin on a 4096-byte
        // boundary; lower bits would be lost.
        SetSurfaceField(s, kAuxAddressLow, static_cast<std::uint32_t>(side.auxAddress) >> 12);
        SetSurfaceField(s, kAuxAddressHigh, static_cast<std::uint32_t>(side.auxAddress >> 32));
        SetSurfaceField(s, F::AuxMode, side.auxMode);
        SetSurfaceField(s, F::AuxPitch, MinusOne(static_cast<std::uint32_t>(side.auxLayout->GetPitchInTiles())));
        SetSurfaceField(s, F::AuxSlicePitch, side.auxLayout->GetAuxSlicePitch() >> 2);
        WriteClearColor(s, side);
    }
}

// Rescales the width already in the state, so callers must write the width first. A multiplier of
// exactly 1 leaves it alone.
void Widen(SurfaceState& s, const ResourceInfo& layout, const CopyFormatChoice& choice)
{
    if (choice.multiplier != 1.0f) {
        RescaleSurfaceWidth(s, layout, choice.multiplier, choice.ratio);
    }
}

void SetCopyFormat(SurfaceState& s, const FormatDescriptor& format, std::uint32_t copyFormat)
{
    if (!KeepsViewFormat(format)) {
        SetSurfaceFormat(s, copyFormat);
    }
}

// Counts the slices left from the first one on: 6 slices starting at 2 store 3, meaning 4 slices.
// A start past the end stores 0. Layouts with one slice are skipped, so a volume keeps the depth
// extents of its base description.
void SetArrayExtent(SurfaceState& s, const ResourceInfo& layout, std::uint32_t arraySlice)
{
    const std::uint32_t arraySize = layout.ArraySize();
    if (arraySize > 1) {
        const std::uint32_t rest = arraySize > arraySlice ? arraySize - arraySlice - 1 : 0;
        SetSurfaceField(s, F::Depth, rest);
        SetSurfaceField(s, F::ViewExtent, rest);
    }
}

// The mip as the whole surface: the subresource's address, the mip's extent, the offsets inside
// the tile (a layout side) or the slice (a footprint side).
void PlaceAtOffset(SurfaceState& s, const CopySurfaceSide& side, const SideFacts& f, std::uint64_t byteOffset,
                   CopyElementOffsets offsets, std::uint32_t width, std::uint32_t height, float multiplier)
{
    if (side.footprint == nullptr) {
        SetSurfaceBaseAddress(s, side.address + byteOffset);
        // The mip begins inside a tile, so the surface must also cover the elements before it. The
        // offset is scaled like the width and rounded to nearest: 3 elements at 0.5 give 1.5 + 0.5
        // = 2. The width must already be written and rescaled, since this adds to it.
        const float extra = std::trunc(static_cast<float>(offsets.x) * multiplier + 0.5f);
        SetSurfaceField(s, F::Width, GetSurfaceField(s, F::Width) + static_cast<std::uint32_t>(extra));
        SetSurfaceField(s, F::Height, MinusOne(height) + offsets.y);
    } else {
        SetSurfaceBaseAddress(s, side.address + f.sliceOffset);
        // Writes the widened width directly from the element count: 100 texels at a multiplier of
        // 3 store 299.
        if (multiplier > 1.0f) {
            SetSurfaceField(s, F::Width, MinusOne(static_cast<std::uint32_t>(multiplier) * width));
        }
        SetSurfaceField(s, F::Height, MinusOne(height));
    }
}

// Lets the hardware find the mip and slice from the surface state, so no offsets are left for the
// coordinates. A texture selects its mip by the most detailed level; a render target selects it
// through the mip count field.
CopyElementOffsets AddressWhole(SurfaceState& s, Role role, const CopySurfaceSide& side, const CopySubresource& sub,
                                const CopyFormatChoice& choice)
{
    SetSurfaceField(s, role == Role::Source ? F::MostDetailedMip : F::MipCount, sub.mip);
    SetSurfaceField(s, F::FirstArraySlice, sub.arraySlice);
    SetSurfaceBaseAddress(s, side.address);
    SetCopyFormat(s, *side.format, choice.format);
    Widen(s, *side.layout, choice);
    SetArrayExtent(s, *side.layout, sub.arraySlice);
    // Must follow SetArrayExtent, which changes the depth field. When the last slice of an array
    // is addressed the field is 0 and the surface is no longer marked as an array.
    SetSurfaceField(s, F::Array, GetSurfaceField(s, F::Depth) != 0 ? 1 : 0);
    return {};
}

// Makes the single mip look like a surface of its own, for formats and dimensions the whole-layout
// path does not take. The returned offsets tell where the mip starts inside its tile.
CopyElementOffsets AddressAtOffset(SurfaceState& s, Role role, const CopySurfaceSide& side, const SideFacts& f,
                                   const CopySubresource& sub, const CopyFormatChoice& choice)
{
    const ResourceInfo& layout = *side.layout;
    const FormatDescriptor& format = *side.format;
    std::uint32_t arrayIndex = sub.arraySlice;
    std::uint32_t face = kNoCubeFace;
    std::uint32_t slice = 0;
    if (layout.Type() == kCubeLayout) {
        // Cube slices count faces in a row, so slice 14 is face 2 of cube 2.
        arrayIndex = sub.arraySlice / 6;
        face = sub.arraySlice % 6;
    } else if (layout.Type() == kVolumeLayout) {
        slice = sub.slice;
    }
    const LayoutOffsetRequest answer = QueryOffset(layout, arrayIndex, sub.mip, slice, face, 0);
    SetCopyFormat(s, format, choice.format);

    const std::uint32_t bw = format.BlockWidth();
    const std::uint32_t bh = format.BlockHeight();
    // Small mips still occupy a full block. With a width of 100 and blocks 4 wide, mip 3 gives 12
    // texels, or 3 blocks below; mip 7 shifts to 0 and is raised to 4, one block.
    std::uint32_t w = std::max(AlignUp(Shifted(f.width, sub.mip), bw), bw);
    std::uint32_t h = std::max(AlignUp(Shifted(f.height, sub.mip), bh), bh);
    if (InBlocks(format)) {
        w = CeilDiv(w, bw);
        h = CeilDiv(h, bh);
        if (role == Role::Source && MarksCompressedSource(layout.Format())) {
            SetSurfaceField(s, F::BlockCompressed, 1);
        }
    }
    // The order is fixed: store the plain width, rescale it, then let PlaceAtOffset add the scaled
    // offset.
    SetSurfaceField(s, F::Width, MinusOne(w));
    Widen(s, layout, choice);
    const CopyElementOffsets offsets{ElementOffset(answer.xOffset, f.elementBytes), answer.yOffset};
    SetArrayExtent(s, layout, sub.arraySlice);
    PlaceAtOffset(s, side, f, answer.renderOffset, offsets, w, h, choice.multiplier);
    // When the tail starts at mip 0 the queried offsets already place this mip, so the field is
    // moved off the tail's real start.
    if (f.mipTailStart == 0) {
        SetSurfaceField(s, F::MipTailFirstLevel, kWholeMipTail);
    }
    if (role == Role::Destination) {
        // The render target now consists of this one mip, which is level 0 of the surface.
        SetSurfaceField(s, F::MipCount, 0);
    }
    return offsets;
}

// Places the mip by one query for array index, slice and face 0, and reaches slices through the
// first-slice field instead of separate addresses. Both mip selectors are zeroed because the
// address already leads to the mip.
CopyElementOffsets AddressStandardTiled(SurfaceState& s, Role role, const CopySurfaceSide& side, const SideFacts& f,
                                        const CopySubresource& sub, const CopyFormatChoice& choice,
                                        LayoutClient& client)
{
    const ResourceInfo& layout = *side.layout;
    const FormatDescriptor& format = *side.format;
    const bool blockCompressed = client.IsBlockCompressedFormat(f.fmt);
    // The base description flattened block formats to a single-slice 2D surface; here they become
    // volumes again so that the slices can be selected.
    if (blockCompressed) {
        SetSurfaceField(s, F::Type, static_cast<std::uint32_t>(SurfaceType::ThreeD));
        SetSurfaceField(s, F::Array, 0);
        SetSurfaceField(s, F::ViewExtent, MinusOne(f.depth));
        SetSurfaceField(s, F::Depth, MinusOne(f.depth));
        if (role == Role::Source && MarksCompressedSource(layout.Format())) {
            SetSurfaceField(s, F::BlockCompressed, 1);
        }
    }
    const LayoutOffsetRequest answer = QueryOffset(layout, 0, sub.mip, 0, 0, 0);
    SetSurfaceField(s, role == Role::Source ? F::MostDetailedMip : F::MipCount, 0);
    SetSurfaceBaseAddress(s, side.address + answer.renderOffset);
    const CopyElementOffsets offsets{ElementOffset(answer.xOffset, f.elementBytes), answer.yOffset};
    SetSurfaceField(s, F::SlicePitch, f.qpitchRows >> 2);
    if (role == Role::Source) {
        SetSurfaceField(s, F::FirstArraySlice, answer.zOffset);
    } else {
        // The destination's slice is part of its surface state. The source takes only the z offset
        // of the mip, without its slice.
        SetSurfaceField(s, F::FirstArraySlice, answer.zOffset + sub.slice);
        if (layout.GetTileModeCode() == 1 && layout.GetTiledResourceMode() == 0) {
            // These fields count in units of four elements and four rows, and y keeps three bits:
            // a y offset of 36 gives 9, of which 1 remains.
            SetSurfaceField(s, F::XOffset, offsets.x >> 2);
            SetSurfaceField(s, F::YOffset, (offsets.y >> 2) & 7);
        }
    }
    std::uint32_t mw = std::max(layout.GetMipWidth(sub.mip), 1u);
    std::uint32_t mh = std::max(layout.GetMipHeight(sub.mip), 1u);
    // InBlocks is required in every case, so an odd element size alone does not divide the extent.
    if ((blockCompressed || format.IsPackedTwoTexel() || OddElementSize(format)) && InBlocks(format)) {
        mw = CeilDiv(mw, format.BlockWidth());
        mh = CeilDiv(mh, format.BlockHeight());
    }
    SetSurfaceField(s, F::Width, MinusOne(mw));
    Widen(s, layout, choice);
    // For a layout side this writes the same base address again and adds the offsets to the
    // extent; for a footprint side it replaces the address with the start of the slice.
    PlaceAtOffset(s, side, f, answer.renderOffset, offsets, mw, mh, choice.multiplier);
    SetCopyFormat(s, format, choice.format);
    if (f.mipTailStart == 0) {
        SetSurfaceField(s, F::MipTailFirstLevel, kWholeMipTail);
    }
    return offsets;
}

// Leaves the in-tile position in the surface's own offset fields, so it returns zero offsets. The
// choice is not const because the second plane can change the copy format.
CopyElementOffsets AddressPlane(SurfaceState& s, const CopySurfaceSide& side, const SideFacts& f,
                                const CopySubresource& sub, CopyFormatChoice& choice)
{
    const ResourceInfo& layout = *side.layout;
    const FormatDescriptor& format = *side.format;
    if (sub.plane == 2) {
        // The chroma plane of the 4:2:0 formats holds two-channel elements.
        if (f.fmt == 349) {
            // This is written to the shared choice and not just to this surface, so when the
            // source is handled first the destination gets the same format.
            choice.format = Raw::R16Uint;
        } else if (f.fmt == 353 || f.fmt == 356) {
            choice.format = Raw::R32Uint;
        }
    }
    SetCopyFormat(s, format, choice.format);
    std::uint64_t address = side.address;
    if (side.footprint == nullptr) {
        const std::uint32_t own = layout.Format();
        // The second plane of these layouts has half the extent each way: 1920 by 1080 is stored
        // as 959 by 539. Other layouts keep the full size, as does a third plane; the first plane
        // keeps the base extent.
        const std::uint32_t divisor = own == 349 || own == 353 || own == 356 ? 2 : 1;
        const std::uint32_t planes = format.PlaneCode();
        if (sub.plane == 2 && (planes == 2 || planes == 3)) {
            SetSurfaceField(s, F::Height, MinusOne(f.height / divisor));
            SetSurfaceField(s, F::Width, MinusOne(f.width / divisor));
        } else if (sub.plane == 3 && planes == 3) {
            SetSurfaceField(s, F::Height, MinusOne(f.height));
            SetSurfaceField(s, F::Width, MinusOne(f.width));
        }
        const LayoutOffsetRequest answer = QueryOffset(layout, sub.arraySlice, sub.mip, 0, kNoCubeFace, sub.plane);
        SetSurfaceField(s, F::XOffset, ElementOffset(answer.xOffset, f.elementBytes) >> 2);
        SetSurfaceField(s, F::YOffset, (answer.yOffset >> 2) & 7);
        address += answer.renderOffset;
    }
    SetSurfaceBaseAddress(s, address);
    SetArrayExtent(s, layout, sub.arraySlice);
    return {};
}

// The tests run from most to least specific: planar formats leave before tiling is looked at, and
// standard tiling before the whole-layout test. Volumes, block formats, odd element sizes and the
// two listed codes fall through to the offset path.
CopyElementOffsets Address(SurfaceState& s, Role role, const CopySurfaceSide& side, const CopySubresource& sub,
                           CopyFormatChoice& choice, LayoutClient& client)
{
    const SideFacts f = FactsOf(side, sub.slice);
    if (client.IsPlanarFormat(f.fmt)) {
        return AddressPlane(s, side, f, sub, choice);
    }
    if (IsStandardTiledCopy(side.layout, side.footprint)) {
        return AddressStandardTiled(s, role, side, f, sub, choice, client);
    }
    const bool whole = !client.IsBlockCompressedFormat(f.fmt) && f.dimension != kVolumeLayout && f.fmt != 223 &&
                       f.fmt != 224 && !OddElementSize(*side.format);
    if (whole) {
        return AddressWhole(s, role, side, sub, choice);
    }
    return AddressAtOffset(s, role, side, f, sub, choice);
}

// The auxiliary mode and address are cleared along with the type, so the null surface refers to no
// memory. The extents stay as they were.
void MakeNullSurface(SurfaceState& s)
{
    SetSurfaceField(s, F::Type, static_cast<std::uint32_t>(SurfaceType::Null));
    SetSurfaceField(s, F::AuxMode, 0);
    SetSurfaceField(s, kAuxAddressLow, 0);
    SetSurfaceField(s, kAuxAddressHigh, 0);
    SetSurfaceBaseAddress(s, 0);
}

}  // namespace

CopyPieceOffsets BuildCopySurfaceStates(SurfaceState (&states)[2], const CopySurfaceSide& destination,
                                        const CopySubresource& destinationSubresource, const CopySurfaceSide& source,
                                        const CopySubresource& sourceSubresource, CopyFormatChoice& choice,
                                        bool depthCopy, LayoutClient& client)
{
    SurfaceState& dst = states[0];
    SurfaceState& src = states[1];
    // Both base descriptions must exist before any addressing, which reads and edits their width,
    // depth and type fields.
    DescribeBase(dst, destination, FactsOf(destination, destinationSubresource.slice), nullptr, client);
    DescribeBase(src, source, FactsOf(source, sourceSubresource.slice), nullptr, client);
    CopyPieceOffsets offsets;
    // The source first: a planar source decides the format of both.
    offsets.source = Address(src, Role::Source, source, sourceSubresource, choice, client);
    offsets.destination = Address(dst, Role::Destination, destination, destinationSubresource, choice, client);
    // Runs after the destination has been addressed, since its offsets are still returned for the
    // coordinates.
    if (depthCopy) {
        // The kernel writes depth: no colour target.
        MakeNullSurface(dst);
    }
    return offsets;
}

void BuildBufferPieceSurfaceStates(SurfaceState (&states)[2], const CopySurfaceSide& destination,
                                   const CopySurfaceSide& source, const CopyPieceSurface& piece, LayoutClient& client)
{
    const CopySurfaceSide* sides[2] = {&destination, &source};
    for (unsigned i = 0; i < 2; ++i) {
        SurfaceState& s = states[i];
        const CopySurfaceSide& side = *sides[i];
        // Slice 0 suffices here, because the piece's address below already leads to its data.
        DescribeBase(s, side, FactsOf(side, 0), &piece, client);
        SetCopyFormat(s, *side.format, piece.format);
        SetSurfaceField(s, F::FirstArraySlice, 0);
        SetSurfaceField(s, F::MostDetailedMip, 0);
        if (i == 0) {
            SetSurfaceField(s, F::MipCount, 0);   // the destination renders its first mip
        }
        // Comes after DescribeBase, which may have put the layout's reserved address into the
        // state.
        SetSurfaceBaseAddress(s, side.address);
    }
}

}  // namespace VANTO
