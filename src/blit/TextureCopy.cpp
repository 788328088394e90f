// Texture-region and whole-resource copies: per piece of at most 16384 elements, the destination
// bound as render target and the source as texture, one rectangle drawn with the copy kernel.
#include "blit/BlitRoutines.h"
#include "blit/CopyBlocks.h"
#include "blit/CopyFormats.h"
#include "blit/CopySurfaceState.h"
#include "blit/KernelSelection.h"
#include "blit/Operations.h"
#include "blit/SpaceRules.h"
#include "resources/LayoutClient.h"
#include "resources/ResourceInfo.h"

#include <algorithm>

namespace VANTO {

namespace {

constexpr std::uint64_t kPieceWidth = kCopyPieceWidth;

std::uint32_t Shifted(std::uint32_t v, std::uint32_t mip) { return mip < 32 ? v >> mip : 0; }
std::uint32_t CeilDiv(std::uint32_t v, std::uint32_t d) { return static_cast<std::uint32_t>((std::uint64_t{v} + d - 1) / d); }

// An extent of a mip level rounded up to whole blocks, at least one block (in texels).
std::uint32_t MipExtentInTexels(std::uint32_t extent, std::uint32_t mip, std::uint32_t block)
{
    const std::uint64_t aligned = (std::uint64_t{Shifted(extent, mip)} + block - 1) / block * block;
    return static_cast<std::uint32_t>(std::max<std::uint64_t>(aligned, block));
}

bool InBlocks(const FormatDescriptor& format) { return format.IsBlockCompressed() || format.IsPackedTwoTexel(); }
bool Is96Bit(const FormatDescriptor& format) { return format.BitsPerElement() == 96; }
// A tripled 96-bit texel is three 32-bit elements.
constexpr std::uint32_t kTripledTexelElements = 3;
constexpr std::uint64_t kTripledTexelBytes = 12;

// A side whose rows lie one after the other at its pitch: a footprint, or a linear layout.
bool IsLinearSide(const ResourceInfo* layout, const CopyFootprint* footprint)
{
    return footprint != nullptr || (layout != nullptr && layout->GetTileModeCode() == kLinearTileModeCode);
}

std::uint64_t PiecesOfRow(std::uint64_t width) { return (width + kPieceWidth - 1) / kPieceWidth; }

// Pieces of a row of texels: a 96-bit row too wide for a multiplier of 3 is copied as three
// 32-bit elements a texel.
std::uint64_t SplitsOf(const FormatDescriptor& format, std::uint64_t width)
{
    if (Is96Bit(format) && 3 * width > kPieceWidth) {
        return PiecesOfRow(3 * width);
    }
    return width > kPieceWidth ? PiecesOfRow(width) : 1;
}

// An inverted box is empty.
CopyBox Normalized(const CopyBox& box)
{
    CopyBox b = box;
    b.right = std::max(b.right, b.left);
    b.bottom = std::max(b.bottom, b.top);
    b.back = std::max(b.back, b.front);
    return b;
}

// The product, held far below the 64-bit limit; anything this large is refused as too big anyway.
std::uint64_t Product(std::initializer_list<std::uint64_t> factors)
{
    constexpr std::uint64_t kCap = 1ull << 40;
    std::uint64_t p = 1;
    for (const std::uint64_t f : factors) {
        if (f == 0) {
            return 0;
        }
        p = f > kCap / p ? kCap : p * f;
    }
    return p;
}

// A subresource index of mips x array slices x planes; planes count from 1 for formats with planes.
CopySubresource SubresourceOf(const ResourceInfo& layout, const FormatDescriptor& format, std::uint32_t index)
{
    const std::uint32_t mips = CopyMipCount(layout);
    const std::uint32_t arrays = CopyArraySize(layout);
    CopySubresource sub;
    sub.mip = index % mips;
    sub.arraySlice = (index / mips) % arrays;
    const auto planeSlice = static_cast<std::uint32_t>(index / (std::uint64_t{mips} * arrays));
    sub.plane = format.PlaneCode() != 0 ? planeSlice + 1 : planeSlice;
    return sub;
}

std::uint64_t RegionCopyPieces(const CopyParams& op)
{
    std::uint64_t width = 0;
    std::uint64_t slices = 0;
    if (op.srcBox != nullptr) {
        const CopyBox box = Normalized(*op.srcBox);
        width = box.right - box.left;
        slices = box.back - box.front;
    } else if (op.srcFootprint != nullptr) {
        width = std::max(op.srcFootprint->width, 1u);
        slices = std::max(op.srcFootprint->depth, 1u);
    } else {
        const ResourceInfo& src = *op.src;
        const std::uint32_t m = op.srcSubresource % CopyMipCount(src);
        width = MipExtentInTexels(src.GetMipWidth(m), 0, op.srcFormat->BlockWidth());
        slices = MipExtentInTexels(src.GetMipDepth(m), 0, op.srcFormat->BlockDepth());
    }
    return Product({slices, SplitsOf(*op.srcFormat, width)});
}

std::uint64_t ResourceCopyPieces(const CopyParams& op)
{
    const ResourceInfo& src = *op.src;
    std::uint64_t arrays = src.ArraySize();
    if (op.endSlice != op.firstSlice) {
        arrays = op.endSlice > op.firstSlice ? op.endSlice - op.firstSlice : 0;
    }
    std::uint32_t depth = src.Depth();
    std::uint32_t width = src.Width();
    if (op.srcBox != nullptr) {
        const CopyBox box = Normalized(*op.srcBox);
        depth = box.back - box.front;
        width = box.right - box.left;
    }
    // Every mip takes at least one slice; from mip 32 on, exactly one.
    const std::uint64_t mips = std::uint64_t{src.HighestMip()} + 1;
    std::uint64_t slices = 0;
    for (std::uint32_t m = 0; m < std::min<std::uint64_t>(mips, 32); ++m) {
        slices += std::max(depth >> m, 1u);
    }
    if (mips > 32) {
        slices += mips - 32;
    }
    const std::uint64_t planes = std::max(op.srcFormat->PlaneCode(), 1u);
    return Product({SplitsOf(*op.srcFormat, width), slices, planes, arrays});
}

// F, M and Q of one slice (region copy) or mip (whole-resource copy), by the auxiliary modes.
void ChooseSliceFormat(const CopyParams& op, std::uint32_t dstMip, std::uint32_t srcMip, std::uint32_t dstX,
                       std::uint32_t left, std::uint32_t width, CopyFormatChoice& choice, LayoutClient& client)
{
    constexpr std::uint32_t kCompressedWithClear = 5;
    constexpr std::uint32_t kHiz = 3;
    if (op.dstAuxMode == 0 && op.srcAuxMode == 0) {
        ChooseRawCopyFormat({op.dst, op.dstFormat, op.dstFootprint, dstMip}, {op.src, op.srcFormat, op.srcFootprint, srcMip},
                            dstX, left, width, choice, client);
    } else if (op.srcAuxMode == kHiz) {
        // Depth read through its colour format.
        const std::uint32_t bits = op.srcFormat->BitsPerElement();
        if (bits == 16) {
            choice.format = 266;
        } else if (bits == 32 || bits == 64) {
            choice.format = 216;
        }
    } else if (op.srcAuxMode == kCompressedWithClear || op.dstAuxMode == kCompressedWithClear) {
        const ResourceInfo& compressed = op.srcAuxMode == kCompressedWithClear ? *op.src : *op.dst;
        RemapCompressedCopyFormat(compressed.Format(), choice.format, client);
        RemapFormatToUint(choice.format);
    }
}

// One row of a copy: the subresources and slices of both sides, where the row starts, and its
// width in texels (blocks for block-compressed formats).
struct CopyRow {
    CopySubresource dst;
    CopySubresource src;
    std::uint64_t dstBase = 0;
    std::uint64_t srcBase = 0;
    std::uint32_t dstX = 0;
    std::uint32_t dstY = 0;
    std::uint32_t left = 0;
    std::uint32_t top = 0;
    std::uint32_t bottom = 0;
    std::uint32_t width = 0;
};

// Writes the pieces of the rows of one copy, no more than its calculator counted, and then the
// rest of the reserved draw groups as no-ops and the closing dword.
class TextureCopyWriter {
public:
    TextureCopyWriter(const CopyParams& op, const BlitMemory& memory, CopyEncoderForm form, std::uint64_t counted,
                      std::uint32_t vertexBufferPolicy, LayoutClient& client)
        : op_(op), memory_(memory), client_(client), counted_(static_cast<std::uint32_t>(counted)),
          policy_(vertexBufferPolicy), depthCopy_(form == CopyEncoderForm::Region && (op.copyFlags & CopyFlag::Depth) != 0),
          standardTiled_(IsStandardTiledCopy(op.src, op.srcFootprint)),
          linear_(IsLinearSide(op.dst, op.dstFootprint) && IsLinearSide(op.src, op.srcFootprint))
    {
        WriteCopyFixedBlocks(op, memory, form, client);
    }

    bool Full() const { return written_ >= counted_; }

    // The row works on its own copy of the choice: its tripling and a plane's format hold for its
    // pieces only.
    void Row(const CopyRow& row, CopyFormatChoice choice)
    {
        std::uint64_t rem = row.width;
        CopyRow start = row;
        bool rebased = false;
        if (Is96Bit(*op_.srcFormat) && static_cast<float>(rem) * choice.multiplier > static_cast<float>(kPieceWidth)) {
            rem *= kTripledTexelElements;
            choice.multiplier = 1.0f;
            tripled_ = true;
            // Counted in 32-bit elements the row starts three times further in than its texel. On
            // linear surfaces each side's base moves to its row's first texel instead, so that every
            // piece starts at element 0 and stays inside a surface of at most 16384 elements.
            if (linear_) {
                start.srcBase += kTripledTexelBytes * row.left;
                start.dstBase += kTripledTexelBytes * row.dstX;
                start.left = 0;
                start.dstX = 0;
                rebased = true;
            }
        }
        // Later pieces of a row start where the one before ended, the same distance on both sides.
        const std::uint64_t unitBytes = tripled_ ? 4 : op_.srcFormat->BitsPerElement() / 8;
        std::uint64_t advance = 0;
        while (rem != 0 && !Full()) {
            const auto width = static_cast<std::uint32_t>(std::min(rem, kPieceWidth));
            Piece(start, width, advance, choice, rebased);
            rem -= width;
            advance += width * unitBytes;
        }
    }

    void Finish()
    {
        BlankCopyDrawGroups(memory_, written_, counted_);
        WriteCopyClosingDword(memory_);
    }

private:
    // A rebased piece of a tripled row counts the sides' element offsets in 32-bit elements too, and
    // each surface is as wide as the piece reaches.
    void Piece(const CopyRow& row, std::uint32_t width, std::uint64_t advance, CopyFormatChoice& choice, bool rebased)
    {
        const CopySurfaceSide dst{op_.dst,           op_.dstFootprint, op_.dstFormat,     row.dstBase + advance,
                                  op_.dstAux,        op_.dstAuxAddress, op_.dstAuxMode,   op_.dstClearColor};
        const CopySurfaceSide src{op_.src,           op_.srcFootprint, op_.srcFormat,     row.srcBase + advance,
                                  op_.srcAux,        op_.srcAuxAddress, op_.srcAuxMode,   op_.srcClearColor};
        SurfaceState states[2];
        const CopyPieceOffsets offsets =
            BuildCopySurfaceStates(states, dst, row.dst, src, row.src, choice, depthCopy_, client_);

        const CopyRect rect{row.left, row.top, row.left + width, row.bottom};
        std::byte* out = CopyVertexRecord(memory_, written_);
        CopyElementOffsets d = offsets.destination;
        CopyElementOffsets s = offsets.source;
        if (rebased) {
            d.x *= kTripledTexelElements;
            s.x *= kTripledTexelElements;
            SetSurfaceField(states[0], SurfaceFields::Width, d.x + width - 1);
            SetSurfaceField(states[1], SurfaceFields::Width, s.x + width - 1);
        }
        if (standardTiled_) {
            BuildScaledSliceCopyVertices(rect, row.dstX, row.dstY, s.x, s.y, d.x, d.y, choice.multiplier,
                                         static_cast<std::int32_t>(row.src.slice), out);
        } else {
            BuildScaledCopyVertices(rect, row.dstX, row.dstY, s.x, s.y, d.x, d.y, choice.multiplier, out);
        }
        WriteCopyPiece(op_, memory_, written_, states, policy_);
        ++written_;
    }

    const CopyParams& op_;
    const BlitMemory& memory_;
    LayoutClient& client_;
    const std::uint32_t counted_;
    const std::uint32_t policy_;
    const bool depthCopy_;
    const bool standardTiled_;
    const bool linear_;   // both sides
    bool tripled_ = false;   // once a row is tripled, the rest of the copy advances in 32-bit elements
    std::uint32_t written_ = 0;
};

// The pieces the calculator counted; 0 when an operand or a required area is missing or nothing
// would have been reserved, and the encoder writes nothing.
std::uint64_t CountedPieces(std::uint32_t (*calculator)(const CopyParams&, CopySpaceBlock&), const CopyParams& op,
                            const BlitMemory& memory)
{
    if (!HasCopyOperands(op) || !HasCopyAreas(memory)) {
        return 0;
    }
    CopySpaceBlock block{};
    calculator(op, block);
    return block.drawCommandBytes / kCopyDrawBytes;
}

std::uint64_t SideBase(std::uint64_t address, const CopyFootprint* footprint)
{
    return address + (footprint != nullptr ? footprint->offset : 0);
}

// The source's extent: its footprint's, or its layout's.
struct SourceExtent {
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t depth;
};

SourceExtent ExtentOf(const CopyParams& op)
{
    if (const CopyFootprint* fp = op.srcFootprint) {
        return {fp->width, fp->height, fp->depth};
    }
    return {op.src->Width(), op.src->Height(), op.src->Depth()};
}

// Where the rows of both sides start.
CopyRow FirstRow(const CopyParams& op, std::uint32_t dstX, std::uint32_t dstY)
{
    CopyRow row;
    row.dstBase = SideBase(op.dstAddress, op.dstFootprint);
    row.srcBase = SideBase(op.srcAddress, op.srcFootprint);
    row.dstX = dstX;
    row.dstY = dstY;
    return row;
}

}  // namespace

std::uint32_t CalcTextureRegionCopySize(const CopyParams& op, CopySpaceBlock& block)
{
    if (!HasCopyOperands(op)) {
        return RecordNothing(block);
    }
    return FinishCopySpace(op, RegionCopyPieces(op), block);
}

std::uint32_t CalcResourceCopySize(const CopyParams& op, CopySpaceBlock& block)
{
    if (!HasCopyOperands(op)) {
        return RecordNothing(block);
    }
    return FinishCopySpace(op, ResourceCopyPieces(op), block);
}

std::uint32_t EncodeTextureRegionCopy(const CopyParams& op, const BlitMemory& memory, LayoutClient& client)
{
    const std::uint64_t counted = CountedPieces(CalcTextureRegionCopySize, op, memory);
    if (counted == 0) {
        return 0;
    }
    static const std::uint32_t vertexBufferPolicy = QueryVertexBufferCachePolicy(client);
    TextureCopyWriter writer(op, memory, CopyEncoderForm::Region, counted, vertexBufferPolicy, client);

    const FormatDescriptor& srcFormat = *op.srcFormat;
    const FormatDescriptor& dstFormat = *op.dstFormat;
    CopySubresource srcSub = SubresourceOf(*op.src, srcFormat, op.srcSubresource);
    CopySubresource dstSub = SubresourceOf(*op.dst, dstFormat, op.dstSubresource);

    CopyBox box;
    if (op.srcBox != nullptr) {
        box = Normalized(*op.srcBox);
    } else {
        const std::uint32_t m = srcSub.mip;
        const SourceExtent e = ExtentOf(op);
        box = {0,
               0,
               0,
               MipExtentInTexels(e.width, m, srcFormat.BlockWidth()),
               MipExtentInTexels(e.height, m, srcFormat.BlockHeight()),
               MipExtentInTexels(e.depth, m, srcFormat.BlockDepth())};
    }
    if (InBlocks(srcFormat)) {
        // Every block the region touches.
        box.left /= srcFormat.BlockWidth();
        box.right = std::max(CeilDiv(box.right, srcFormat.BlockWidth()), 1u);
        box.top /= srcFormat.BlockHeight();
        box.bottom = std::max(CeilDiv(box.bottom, srcFormat.BlockHeight()), 1u);
        box.front /= srcFormat.BlockDepth();
        box.back = std::max(CeilDiv(box.back, srcFormat.BlockDepth()), 1u);
    }
    std::uint32_t dstX = op.dstX;
    std::uint32_t dstY = op.dstY;
    std::uint32_t dstZ = op.dstZ;
    if (InBlocks(dstFormat)) {
        dstX /= dstFormat.BlockWidth();
        dstY /= dstFormat.BlockHeight();
        dstZ /= dstFormat.BlockDepth();
    }

    CopyFormatChoice choice{client.GetSurfaceFormat(srcFormat.formatCode), 1.0f, 1};
    CopyRow row = FirstRow(op, dstX, dstY);
    row.left = box.left;
    row.top = box.top;
    row.bottom = box.bottom;
    for (std::uint32_t i = 0; i < box.back - box.front && !writer.Full(); ++i) {
        srcSub.slice = box.front + i;
        dstSub.slice = dstZ + i;
        row.src = srcSub;
        row.dst = dstSub;
        row.width = box.right - box.left;
        ChooseSliceFormat(op, dstSub.mip, srcSub.mip, dstX, box.left, row.width, choice, client);
        writer.Row(row, choice);
    }
    writer.Finish();
    return 1;
}

std::uint32_t EncodeResourceCopy(const CopyParams& op, const BlitMemory& memory, LayoutClient& client)
{
    const std::uint64_t counted = CountedPieces(CalcResourceCopySize, op, memory);
    if (counted == 0) {
        return 0;
    }
    static const std::uint32_t vertexBufferPolicy = QueryVertexBufferCachePolicy(client);
    TextureCopyWriter writer(op, memory, CopyEncoderForm::WholeResource, counted, vertexBufferPolicy, client);

    const FormatDescriptor& format = *op.srcFormat;
    const SourceExtent e = ExtentOf(op);
    std::uint32_t firstArray = 0;
    std::uint32_t arrays = std::min(CopyArraySize(*op.dst), CopyArraySize(*op.src));
    // A caller that copies in batches of slices names the batch's range.
    if (op.endSlice != op.firstSlice) {
        firstArray = op.firstSlice;
        arrays = std::min(arrays, op.endSlice);
    }
    const std::uint32_t mips = std::min(CopyMipCount(*op.dst), CopyMipCount(*op.src));
    const std::uint32_t planeCode = format.PlaneCode();
    const std::uint32_t firstPlane = planeCode != 0 ? 1 : 0;
    const std::uint32_t lastPlane = planeCode;

    CopyFormatChoice choice{client.GetSurfaceFormat(op.src->Format()), 1.0f, 1};
    CopyRow row = FirstRow(op, op.dstX, op.dstY);
    for (std::uint32_t a = firstArray; a < arrays && !writer.Full(); ++a) {
        for (std::uint32_t m = 0; m < mips && !writer.Full(); ++m) {
            std::uint32_t wm = MipExtentInTexels(e.width, m, format.BlockWidth());
            std::uint32_t hm = MipExtentInTexels(e.height, m, format.BlockHeight());
            std::uint32_t dm = MipExtentInTexels(e.depth, m, format.BlockDepth());
            choice.multiplier = 1.0f;
            choice.ratio = 1;
            ChooseSliceFormat(op, m, m, op.dstX, 0, wm, choice, client);
            if (InBlocks(format)) {
                wm = CeilDiv(wm, format.BlockWidth());
                hm = CeilDiv(hm, format.BlockHeight());
                dm = CeilDiv(dm, format.BlockDepth());
            }
            row.bottom = hm;
            row.width = wm;
            for (std::uint32_t z = 0; z < dm && !writer.Full(); ++z) {
                for (std::uint32_t p = firstPlane; p <= lastPlane && !writer.Full(); ++p) {
                    row.dst = row.src = CopySubresource{m, a, p, z};
                    writer.Row(row, choice);
                }
            }
        }
    }
    writer.Finish();
    return 1;
}

}  // namespace VANTO
