/*
 * Picks the raw unsigned format in which a copy moves its texels, so that bits pass through
 * without conversion. ChooseRawCopyFormat starts from the source's element size, then tries to
 * merge neighbouring texels into wider elements or splits texels that have no raw format or are
 * poorly aligned. Its result is a format, a multiplier (texel size over element size) and, for
 * merged texels, a ratio. The two remap functions stand apart from that choice and replace single
 * format codes through small tables.
 */
#include "blit/CopyFormats.h"

#include "blit/BlitRoutines.h"
#include "resources/LayoutClient.h"
#include "resources/ResourceInfo.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace VANTO {

namespace {

namespace Raw = CopySurfaceFormat;

constexpr std::uint32_t kBufferDimension = 6;

// The raw format of an element size in bits; 0 for a size without one.
std::uint32_t RawFormatOfBits(std::uint32_t bits)
{
    switch (bits) {
    case 8:
        return Raw::R8Uint;
    case 16:
        return Raw::R16Uint;
    case 32:
        return Raw::R32Uint;
    case 64:
        return Raw::R32G32Uint;
    case 128:
        return Raw::R32G32B32A32Uint;
    default:
        return 0;
    }
}

std::uint32_t Dimension(const CopyFormatSide& side)
{
    // A footprint decides by its shape even if the layout beneath is a buffer, so only a buffer
    // without one yields kBufferDimension.
    return side.footprint != nullptr ? FootprintDimension(*side.footprint) : side.layout->Type();
}

// A mip width the library answers as 0 counts as 1.
std::uint32_t LayoutMipWidth(const ResourceInfo& layout, std::uint32_t mip)
{
    return std::max(layout.GetMipWidth(mip), 1u);
}

std::uint32_t MipWidth(const CopyFormatSide& side)
{
    return side.footprint != nullptr ? side.footprint->width : LayoutMipWidth(*side.layout, side.mip);
}

// Layouts whose elements are never merged: a preset address, standard or W tiling, planar formats.
bool KeepsElementSize(const ResourceInfo& layout, LayoutClient& client)
{
    constexpr std::uint32_t kNoMergeTiling = 0x100 | 0x200 | 0x20;
    return layout.HasReservedAddress() || (layout.Flags(3) & kNoMergeTiling) != 0 ||
           client.IsPlanarFormat(layout.Format());
}

// A block-compressed or packed side counts its mip width in blocks; false when that leaves no more
// than one block's worth to merge.
bool InBlocks(const FormatDescriptor& format, std::uint32_t& width)
{
    if (!format.IsBlockCompressed() && !format.IsPackedTwoTexel()) {
        return true;
    }
    // The sum is formed in 64 bits so that a width near the 32-bit limit does not wrap. With
    // 4-wide blocks, width 10 becomes 3 blocks and fails the test below, while width 64 becomes 16
    // and passes.
    const std::uint32_t bw = format.BlockWidth();
    width = static_cast<std::uint32_t>((std::uint64_t{width} + bw - 1) / bw);
    return width > bw;
}

// Horizontal alignment in elements of codes 1 to 3; any other code counts as 4 elements.
std::uint32_t AlignmentElements(std::uint32_t code) { return code == 2 ? 8 : code == 3 ? 16 : 4; }

std::uint32_t CeilDivFloat(std::uint32_t value, std::uint32_t divisor)
{
    return static_cast<std::uint32_t>(std::ceil(static_cast<float>(value) / static_cast<float>(divisor)));
}

bool AllMultiples(std::initializer_list<std::uint32_t> values, std::uint32_t r)
{
    // Zero is a multiple of everything, so a copy that starts at x = 0 does not hold back merging.
    // r must not be 0.
    return std::all_of(values.begin(), values.end(), [r](std::uint32_t v) { return v % r == 0; });
}

// The largest element the rows and offsets of both sides are aligned to.
std::uint32_t AlignmentCap(const CopyFormatSide& side1, std::uint32_t mipWidth1, const CopyFormatSide& side2,
                           std::uint32_t mipWidth2)
{
    auto rowBytes = [](const CopyFormatSide& s, std::uint32_t mipWidth) -> std::uint32_t {
        if (s.footprint != nullptr) {
            return s.footprint->bitsPerElement / 8 * s.footprint->width;
        }
        return s.layout->BitsPerElement() / 8 * mipWidth;
    };
    auto offset = [](const CopyFormatSide& s) { return s.footprint != nullptr ? s.footprint->offset : 0u; };
    // A low bit of the OR is clear only if it is clear in all four values, so one test covers them
    // together. Row sizes 256 and 24 with no offsets give 280, which is divisible by 8 but not by
    // 16, so the cap is 64 bits.
    const std::uint32_t u = rowBytes(side1, mipWidth1) | rowBytes(side2, mipWidth2) | offset(side1) | offset(side2);
    if (u % 16 == 0) {
        return 128;
    }
    if (u % 8 == 0) {
        return 64;
    }
    if (u % 4 == 0) {
        return 32;
    }
    return u % 2 == 0 ? 16 : 8;
}

}  // namespace

void ChooseRawCopyFormat(const CopyFormatSide& dst, const CopyFormatSide& src, std::uint32_t dstX,
                         std::uint32_t srcLeft, std::uint32_t width, CopyFormatChoice& choice, LayoutClient& client)
{
    std::uint32_t b = src.format->BitsPerElement();
    choice.multiplier = 1.0f;
    // Sets the plain answer first, and the early returns below leave it in place. Sizes such as
    // 24, 48 and 96 bits have no raw format and leave choice.format alone here.
    if (const std::uint32_t raw = RawFormatOfBits(b); raw != 0) {
        choice.format = raw;
    }
    if (b == 48 || b == 24) {
        // Three 16- or 8-bit elements a texel.
        choice.format = b == 48 ? Raw::R16Uint : Raw::R8Uint;
        choice.multiplier = 3.0f;
        return;
    }
    // A format without an element size has nothing to copy it by.
    if (b == 0) {
        return;
    }
    if (KeepsElementSize(*dst.layout, client) || KeepsElementSize(*src.layout, client)) {
        return;
    }
    const std::uint32_t tS = src.layout->GetTileModeCode();
    const std::uint32_t tD = dst.layout->GetTileModeCode();
    const std::uint32_t srcDim = Dimension(src);
    const std::uint32_t dstDim = Dimension(dst);
    // Linear 1D sides keep their element size, but 96-bit texels go on because they still have to
    // be split.
    if (b != 96 && ((srcDim == 1 && tS == kLinearTileModeCode) || (dstDim == 1 && tD == kLinearTileModeCode))) {
        return;
    }
    std::uint32_t srcWidth = MipWidth(src);
    std::uint32_t dstWidth = MipWidth(dst);
    // From here on both widths count blocks for compressed or packed formats, matching the element
    // size used below.
    if (!InBlocks(*src.format, srcWidth) || !InBlocks(*dst.format, dstWidth)) {
        return;
    }

    std::uint32_t e = b;
    // Tile mode codes 0 and 1 are interchangeable here; any other pair must be equal.
    const bool alikeTiling = tS == tD || (tS == 0 && tD == 1) || (tS == 1 && tD == 0);
    const bool widening = alikeTiling && src.format->BitsPerElement() == dst.format->BitsPerElement() &&
                          srcDim == dstDim && (srcDim == 1 || srcDim == 2) && b < 128 && 128 % b == 0;
    if (widening) {
        // Starts at the widest element and halves it until the positions fit; r is the number of
        // texels merged into one element.
        e = 128;
        std::uint32_t r = 128 / b;
        const std::uint32_t alignMax = std::max(AlignmentElements(src.layout->GetHorizontalAlignmentCode()),
                                                AlignmentElements(dst.layout->GetHorizontalAlignmentCode()));
        // A 1D source refers to the mip before its own, others to mip 1: mip 3 gives 2 for 1D and
        // 1 for 2D. The alignment test in the loop applies only to mips beyond the reference.
        const std::uint32_t referenceMip = srcDim == 1 && src.mip != 0 ? src.mip - 1 : 1;
        const std::uint32_t referenceWidth = LayoutMipWidth(*src.layout, referenceMip);
        const auto values = {srcLeft, dstX, width, srcWidth, dstWidth};
        if (dst.layout->SampleCount() <= 1) {
            std::uint32_t cw = CeilDivFloat(referenceWidth, r);
            // At r = 1 both tests pass, so e does not fall below b. With 32-bit texels at mip 0,
            // dstX 2, width 6 and both mips 64 wide, r = 4 fails on 2 and 6, then r = 2 fits and e
            // is 64.
            while (!AllMultiples(values, r) || (src.mip > referenceMip && r > 1 && cw % alignMax != 0)) {
                if (e < 16) {
                    break;
                }
                e /= 2;
                r = e / b;
                cw = CeilDivFloat(referenceWidth, r);
            }
        } else {
            // Multisampled targets take a merged element only when every value in elements is a
            // multiple of 2 (fewer than 8 samples) or 4.
            const std::uint32_t a = dst.layout->SampleCount() < 8 ? 2 : 4;
            auto inSteps = [&values, a](std::uint32_t r) {
                return std::all_of(values.begin(), values.end(), [r, a](std::uint32_t v) { return (v / r) % a == 0; });
            };
            // With 4 samples and 32-bit texels, a width of 4 at r = 4 is one element, not a
            // multiple of 2; at r = 2 it is two, so 64 bits are taken if the other values agree.
            while (!AllMultiples(values, r) || (r > 1 && !inSteps(r))) {
                e /= 2;
                r = e / b;
            }
        }
    } else if (srcDim == kBufferDimension || dstDim == kBufferDimension) {
        // A buffer without footprint is copied in bytes.
        b = 8;
        // b changes as well, which makes the multiplier 1 and keeps the 96-bit split below from
        // applying.
        e = 8;
    }
    if (b == 96) {
        e = 32;
    }
    // The cap can also push e below the texel size: 32-bit texels at a footprint offset of 2 are
    // copied as 16-bit elements with a multiplier of 2.
    e = std::min(e, AlignmentCap(dst, dstWidth, src, srcWidth));
    if (const std::uint32_t raw = RawFormatOfBits(e); raw != 0) {
        choice.format = raw;
    }
    choice.multiplier = static_cast<float>(b) / static_cast<float>(e);
    // Merging four 32-bit texels gives a multiplier of 0.25 and a ratio of 4. When nothing is
    // merged, ratio keeps the caller's value.
    if (e > b) {
        choice.ratio = e / b;
    }
}

void RemapCompressedCopyFormat(std::uint32_t layoutFormat, std::uint32_t& format, LayoutClient& client)
{
    constexpr std::uint32_t kCompressedFirst = 325;
    constexpr std::uint32_t kCompressedLast = 334;
    constexpr std::uint32_t kLastSurfaceFormat = 511;
    const bool compressed = layoutFormat >= kCompressedFirst && layoutFormat <= kCompressedLast;
    // A layout format outside the range is still remapped if its surface format lies above 511;
    // that is the only way the entry for 359 is reached.
    if (!compressed && format <= kLastSurfaceFormat) {
        return;
    }
    struct Substitute {
        std::uint32_t from;
        std::uint32_t to;
    };
    static constexpr Substitute kSubstitutes[] = {{325, 106}, {326, 147}, {328, 180}, {330, 188},
                                                  {331, 196}, {332, 204}, {359, 180}};
    std::uint32_t code = layoutFormat;
    for (const Substitute& s : kSubstitutes) {
        if (s.from == layoutFormat) {
            code = s.to;
            break;
        }
    }
    // Codes without an entry, such as 327, are looked up unchanged.
    format = client.GetSurfaceFormat(code);
}

void RemapFormatToUint(std::uint32_t& format)
{
    struct Rule {
        std::uint32_t from;
        std::uint32_t to;
    };
    static constexpr Rule kRules[] = {{129, 131}, {132, 131}, {201, 203}, {211, 203},
                                      {233, 203}, {234, 203}, {205, 207}, {208, 207}};
    // No target code is itself a source code, so a second pass changes nothing; formats without a
    // rule stay as they are.
    for (const Rule& rule : kRules) {
        if (rule.from == format) {
            format = rule.to;
            return;
        }
    }
}

}  // namespace VANTO
