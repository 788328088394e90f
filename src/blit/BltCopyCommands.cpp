/*
 * Turns the two sides of a blitter copy into the fields of a source-copy or fast-copy command.
 * PlaceBltCopy first resolves both sides to an address, pitch and corner and works out one shared
 * rectangle in blocks; the two write functions then encode that placement. Tiling, colour depth
 * and pitch go into dwords 0, 1 and 7, the rectangle and addresses into the rest. The fields are
 * merged into dwords 0, 1 and 7, so the command's header must already be there. No state is kept
 * between calls.
 */
#include "blit/BltCopyCommands.h"

#include "commands/PacketAddress.h"
#include "resources/ResourceInfo.h"

#include <algorithm>

namespace VANTO {

namespace {

constexpr std::uint32_t k1DLayout = 1;
constexpr std::uint32_t kCubeLayout = 4;
constexpr std::uint32_t kBufferLayout = 6;
constexpr std::uint32_t kNoCubeFace = 7;
constexpr std::uint32_t kCubeFaces = 6;
// The 16-bit 5-5-5-1 format among the 16-bit ones.
constexpr std::uint32_t kA1Format = 17;

constexpr std::uint32_t kWTiled = 0x20;
constexpr std::uint32_t kXTiled = 0x40;
constexpr std::uint32_t kYTiled = 0x80;

void SetBits(std::uint32_t& word, unsigned low, unsigned width, std::uint32_t value)
{
    // A shift by 32 is undefined in C++, so the full-width mask is spelled out. The value is cut
    // to its field: for low 20 and width 2 the mask is 0x300000, and the neighbouring bits keep
    // their contents.
    const std::uint32_t mask = (width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1) << low;
    word = (word & ~mask) | ((value << low) & mask);
}

std::uint32_t AlignUp(std::uint32_t v, std::uint32_t a)
{
    // Works for alignments that are not powers of two, and the 64-bit sum keeps values near the
    // 32-bit limit from wrapping before the division.
    return static_cast<std::uint32_t>((std::uint64_t{v} + a - 1) / a * a);
}

std::uint32_t CeilDiv(std::uint64_t v, std::uint32_t d) { return static_cast<std::uint32_t>((v + d - 1) / d); }

std::uint32_t AtLeastOne(std::uint32_t v) { return v != 0 ? v : 1; }

bool IsXOrYTiled(const ResourceInfo& layout)
{
    const std::uint32_t flags = layout.Flags(3);
    return (flags & kWTiled) == 0 && (flags & (kXTiled | kYTiled)) != 0;
}

std::uint32_t SrcCopyPitch(std::uint32_t pitch, BltTileKind kind)
{
    // Tiled pitches are rounded to the tile width and given in dwords, others stay in bytes. A
    // pitch of 600 becomes 1024 / 4 = 256 for X and 640 / 4 = 160 for Y.
    switch (kind) {
    case BltTileKind::X:
        return AlignUp(pitch, 512) / 4;
    case BltTileKind::Y:
        return AlignUp(pitch, 128) / 4;
    default:
        return pitch;
    }
}

std::uint32_t FastCopyPitch(std::uint32_t pitch, BltTileKind kind)
{
    // Unlike the source copy, a linear pitch is rounded here too: 600 bytes become 608. The kinds
    // beyond X and Y are rounded to 64 bytes and given in dwords.
    switch (kind) {
    case BltTileKind::Linear:
        return AlignUp(pitch, 16);
    case BltTileKind::X:
        return AlignUp(pitch, 512) / 4;
    case BltTileKind::Y:
        return AlignUp(pitch, 128) / 4;
    default:
        return AlignUp(pitch, 64) / 4;
    }
}

// A side's element size, subresource and address; the rectangle comes afterwards.
BltSidePlacement PlaceSide(const BltCopySide& side)
{
    const ResourceInfo& layout = *side.layout;
    const CopyFootprint* fp = side.footprint;
    BltSidePlacement p;
    if (fp != nullptr) {
        p.elementBytes = fp->bitsPerElement / 8;
    } else {
        // A buffer without a footprint is addressed in bytes, whatever its format says.
        p.elementBytes = layout.Type() == kBufferLayout ? 1 : side.format->BitsPerElement() / 8;
    }
    // Neither command has a 96-bit depth, so such an element is copied as three 4-byte ones and
    // its x coordinates and widths are multiplied by 3 later.
    if (p.elementBytes == 12) {
        p.elementBytes = 4;
        p.multiplier = 3;
    }
    // An element size of 0 divides nothing.
    p.elementBytes = AtLeastOne(p.elementBytes);

    const std::uint32_t mips = std::max(layout.HighestMip() + 1, 1u);
    // Subresources run through the mips first and then the slices: with 5 mips, number 13 is mip 3
    // of slice 2.
    p.mip = side.subresource % mips;
    p.slice = side.subresource / mips;
    if (layout.Type() == kCubeLayout) {
        // In a cube the slices run through six faces. With 5 mips, number 47 gives 47 / 5 = 9, so
        // face 3, and 47 / 30 = 1 as the cube's index. The product is formed in 64 bits.
        p.face = p.slice % kCubeFaces;
        p.slice = static_cast<std::uint32_t>(side.subresource / (std::uint64_t{mips} * kCubeFaces));
    } else {
        p.face = kNoCubeFace;
    }

    LayoutOffsetRequest request{};
    request.requestBits = 1;   // render offset
    request.arrayIndex = p.slice;
    request.mipLevel = p.mip;
    request.depthSlice = side.z;
    request.cubeFace = p.face;
    request.plane = 0;
    // Asked for even with a footprint: the footprint replaces the render offset below, but the x
    // and y offsets still go into the corner.
    layout.GetRenderOffset(&request);
    p.address = side.address + (fp != nullptr ? fp->offset : request.renderOffset);
    if (fp != nullptr) {
        p.pitch = fp->rowPitch;
    } else {
        p.pitch = layout.Type() == kBufferLayout || layout.Type() == k1DLayout ? 0
                                                                                : static_cast<std::uint32_t>(layout.RowPitch());
    }
    // The x offset is divided by the element size and so must come after the 12-byte split; the y
    // offset is in rows and needs no division.
    p.left = (request.xOffset & 0xFFFF) / p.elementBytes;
    p.top = request.yOffset & 0xFFFF;
    p.formatCode = fp != nullptr && fp->format != nullptr ? fp->format->formatCode : layout.Format();
    return p;
}

void WriteRectangle(std::uint32_t* c, const BltCopyPlacement& placement)
{
    const BltSidePlacement& d = placement.destination;
    const BltSidePlacement& s = placement.source;
    // The right and bottom edges are exclusive. A corner at 8, 2 with a size of 100 by 1 gives
    // 0x00020008 and 0x0003006C. The source has just a corner, as its size is the destination's.
    c[2] = (d.left & 0xFFFF) | d.top << 16;
    c[3] = ((d.left + placement.width) & 0xFFFF) | (d.top + placement.height) << 16;
    SetAddressField(c, 4, 0, AddressForm::Low16, d.address);
    c[6] = (s.left & 0xFFFF) | s.top << 16;
    SetAddressField(c, 8, 0, AddressForm::Low16, s.address);
}

// The fast-copy tiling code of a side and whether it is in 4 KB standard tiling.
struct FastTiling {
    std::uint32_t code;
    bool standard4K;
};

// Code 2 covers both plain Y tiling and tiled-resource mode 1; the separate 4 KB bit tells them
// apart. W tiling shares code 0 with linear.
FastTiling FastTilingOf(const ResourceInfo& layout)
{
    const std::uint32_t flags = layout.Flags(3);
    if ((flags & kWTiled) != 0 || (flags & (kXTiled | kYTiled)) == 0) {
        return {0, false};
    }
    if ((flags & kXTiled) != 0) {
        return {1, false};
    }
    switch (layout.GetTiledResourceMode()) {
    case 1:
        return {2, true};
    case 2:
        return {3, false};
    default:
        return {2, false};
    }
}

}  // namespace

BltTileKind BltTileKindOf(const ResourceInfo& layout)
{
    const std::uint32_t flags = layout.Flags(3);
    if ((flags & kWTiled) != 0) {
        return BltTileKind::W;
    }
    if ((flags & kXTiled) != 0) {
        return BltTileKind::X;
    }
    if ((flags & kYTiled) != 0) {
        return BltTileKind::Y;
    }
    return (flags & (0x08 | 0x10)) != 0 ? BltTileKind::Further : BltTileKind::Linear;
}

BltCopyPlacement PlaceBltCopy(const BltCopySide& destination, const BltCopySide& source)
{
    BltCopyPlacement out;
    out.destinationLayout = destination.layout;
    out.sourceLayout = source.layout;
    BltSidePlacement& d = out.destination;
    BltSidePlacement& s = out.source;
    d = PlaceSide(destination);
    s = PlaceSide(source);

    // The source rectangle, in blocks of the source format. A 12-byte element's x coordinates count
    // its three dwords, as its width does.
    std::uint32_t left = 0, top = 0, right = 0, bottom = 0;
    if (const CopyBox* box = source.box) {
        left = box->left;
        top = box->top;
        right = box->right;
        bottom = box->bottom;
    } else if (const CopyFootprint* fp = source.footprint) {
        right = AtLeastOne(fp->width);
        bottom = AtLeastOne(fp->height);
    } else {
        right = AtLeastOne(source.layout->GetMipWidth(s.mip));
        bottom = AtLeastOne(source.layout->GetMipHeight(s.mip));
    }
    const std::uint32_t sbw = source.format->BlockWidth();
    const std::uint32_t sbh = source.format->BlockHeight();
    // The right edge is rounded up and the left edge down, so partly covered blocks are copied
    // whole. With 4-wide blocks, texels 4 to 10 give w = 3 and blockLeft = 1, a width of 2 blocks.
    const std::uint32_t w = std::max(CeilDiv(std::uint64_t{right} * s.multiplier, sbw), 1u);
    const std::uint32_t h = std::max(CeilDiv(bottom, sbh), 1u);
    const std::uint32_t blockLeft = static_cast<std::uint32_t>(std::uint64_t{left} * s.multiplier / sbw);
    const std::uint32_t blockTop = top / sbh;
    // An inverted box copies nothing.
    out.width = w > blockLeft ? w - blockLeft : 0;
    out.height = h > blockTop ? h - blockTop : 0;

    const std::uint32_t dbw = destination.format->BlockWidth();
    const std::uint32_t dbh = destination.format->BlockHeight();
    if (const CopyFootprint* fp = destination.footprint) {
        // A destination footprint overrides the size taken from the source, and its size is
        // rounded down to whole blocks.
        out.width = static_cast<std::uint32_t>(std::uint64_t{fp->width} * d.multiplier / dbw);
        out.height = fp->height / dbh;
    }
    // Added to the corner PlaceSide found, which may already hold an offset inside a tile.
    d.left += static_cast<std::uint32_t>(std::uint64_t{destination.x} * d.multiplier / dbw);
    d.top += destination.y / dbh;
    s.left += blockLeft;
    s.top += blockTop;
    return out;
}

void WriteSrcCopyBlt(std::uint32_t* c, const BltCopyPlacement& placement)
{
    const BltSidePlacement& d = placement.destination;
    const BltSidePlacement& s = placement.source;
    SetSrcCopyTiling(c, *placement.sourceLayout, *placement.destinationLayout);
    SetBits(c[0], 20, 2, s.elementBytes == 4 ? 3 : 0);   // all four channels of 32-bit elements
    // The depth follows the destination's element size, while the channel bits above follow the
    // source's.
    SetSrcCopyColorDepth(c, 8 * d.elementBytes, d.formatCode);
    SetBits(c[1], 0, 16, SrcCopyPitch(d.pitch, BltTileKindOf(*placement.destinationLayout)));
    SetBits(c[7], 0, 16, SrcCopyPitch(s.pitch, BltTileKindOf(*placement.sourceLayout)));
    WriteRectangle(c, placement);
}

void WriteFastCopyBlt(std::uint32_t* c, const BltCopyPlacement& placement)
{
    const BltSidePlacement& d = placement.destination;
    const BltSidePlacement& s = placement.source;
    SetFastCopyTiling(c, *placement.sourceLayout, *placement.destinationLayout);
    // The cleared bits 15 to 19 and 8 to 12 lie beside the tiling codes at 20 and 13, so clearing
    // them after the tiling call leaves those codes intact.
    SetBits(c[0], 15, 5, 0);
    SetBits(c[0], 8, 5, 0);
    SetFastCopyColorDepth(c, 8 * d.elementBytes, d.formatCode);
    SetBits(c[1], 0, 16, FastCopyPitch(d.pitch, BltTileKindOf(*placement.destinationLayout)));
    SetBits(c[7], 0, 16, FastCopyPitch(s.pitch, BltTileKindOf(*placement.sourceLayout)));
    WriteRectangle(c, placement);
}

void SetupSrcCopyBlt(std::uint32_t* command, const BltCopySide& destination, const BltCopySide& source)
{
    WriteSrcCopyBlt(command, PlaceBltCopy(destination, source));
}

void SetupFastCopyBlt(std::uint32_t* command, const BltCopySide& destination, const BltCopySide& source)
{
    WriteFastCopyBlt(command, PlaceBltCopy(destination, source));
}

void SetSrcCopyColorDepth(std::uint32_t* c, std::uint32_t bitsPerElement, std::uint32_t formatCode)
{
    // The field has two bits, so sizes other than 8 and 16 share the 32-bit code 3.
    std::uint32_t depth = 3;
    if (bitsPerElement == 8) {
        depth = 0;
    } else if (bitsPerElement == 16) {
        depth = formatCode == kA1Format ? 2 : 1;
    }
    SetBits(c[1], 24, 2, depth);
}

void SetFastCopyColorDepth(std::uint32_t* c, std::uint32_t bitsPerElement, std::uint32_t formatCode)
{
    // One bit wider than in the source copy, which makes room for codes 4 and 5 of 64- and 128-bit
    // elements.
    std::uint32_t depth = 3;
    switch (bitsPerElement) {
    case 8:
        depth = 0;
        break;
    case 16:
        depth = formatCode == kA1Format ? 2 : 1;
        break;
    case 64:
        depth = 4;
        break;
    case 128:
        depth = 5;
        break;
    default:
        break;
    }
    SetBits(c[1], 24, 3, depth);
}

void SetSrcCopyTiling(std::uint32_t* c, const ResourceInfo& source, const ResourceInfo& destination)
{
    // One bit per side says tiled or not, without telling X from Y. BltCopy.cpp marks Y-tiled
    // sides in the register value it writes ahead of this command.
    SetBits(c[0], 15, 1, IsXOrYTiled(source) ? 1 : 0);
    SetBits(c[0], 11, 1, IsXOrYTiled(destination) ? 1 : 0);
}

void SetFastCopyTiling(std::uint32_t* c, const ResourceInfo& source, const ResourceInfo& destination)
{
    const FastTiling s = FastTilingOf(source);
    const FastTiling d = FastTilingOf(destination);
    SetBits(c[0], 20, 2, s.code);
    SetBits(c[1], 31, 1, s.standard4K ? 1 : 0);
    SetBits(c[0], 13, 2, d.code);
    SetBits(c[1], 30, 1, d.standard4K ? 1 : 0);
}

}  // namespace VANTO
