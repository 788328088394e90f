// Copies through the blitter engine: per piece a short block of blitter commands at the caller's
// write position, which each encoder advances past its blocks. The size function walks the same
// pieces without writing, so it counts exactly the bytes the encoders write.
#include "blit/BlitRoutines.h"
#include "blit/BlitTemplates.h"
#include "blit/BltCopyCommands.h"
#include "blit/Operations.h"
#include "blit/SpaceRules.h"
#include "resources/ResourceInfo.h"

#include <algorithm>

namespace VANTO {

namespace {

constexpr std::uint32_t kBufferLayout = 6;
// A full piece spans a multiple of 16 bytes at any whole-byte element size, since 28672 = 16 *
// 1792. The later pieces of a buffer copy therefore start with the same alignment as its first one
// and take the same kind of block.
constexpr std::uint32_t kBufferPieceElements = 28672;
constexpr std::uint32_t kAlignment = 16;
// The blitter's tiling-control value of unaligned copies; +1 a Y-tiled source, +2 a Y-tiled destination.
constexpr std::uint32_t kUnalignedCopyControl = 0x30000;

// Dwords of the commands inside the blocks.
constexpr unsigned kRegisterValue = 2;      // BltRegisterTemplate: the register write's value
constexpr unsigned kRegisterSrcCopy = 3;    // its source-copy command
constexpr unsigned kRunHead = 0;            // BltCopyTemplate: head, middle, register write, source copy, tail
// The offsets follow from ten-dword copy commands and a three-dword register write: head 0 to 9,
// middle 10 to 19, register write 20 to 22 with its value last, source copy 23 to 32, tail from
// 33. They have to change together with the template.
constexpr unsigned kRunMiddle = 10;
constexpr unsigned kRunRegisterValue = 22;
constexpr unsigned kRunSrcCopy = 23;
constexpr unsigned kRunTail = 33;

// Copies the blocks to the write position and advances it; without a position it only counts.
class BltWriter {
public:
    explicit BltWriter(std::byte* at) : at_(at) {}

    // The bytes are added before the position is tested, so a counting writer and a writing one
    // report the same total. The result is null while counting, and a caller must test it before
    // it fills in any field.
    std::uint32_t* Block(const BlitTemplate& image)
    {
        bytes_ += image.bytes;
        if (at_ == nullptr) {
            return nullptr;
        }
        std::uint32_t* dw = CopyTemplate(at_, image);
        at_ += image.bytes;
        return dw;
    }

    std::byte* Position() const { return at_; }
    std::uint64_t Bytes() const { return bytes_; }

private:
    std::byte* at_;
    std::uint64_t bytes_ = 0;
};

bool HasBltOperands(const BltCopyParams& op)
{
    return op.dst != nullptr && op.src != nullptr && op.dstFormat != nullptr && op.srcFormat != nullptr;
}

bool UsesTiledResourceMode(const ResourceInfo& layout) { return layout.GetTiledResourceMode() != 0; }

bool EitherUsesTiledResourceMode(const BltCopyParams& op)
{
    return UsesTiledResourceMode(*op.dst) || UsesTiledResourceMode(*op.src);
}

bool StartsAligned(const BltCopyPlacement& p)
{
    // Looks at the two byte addresses alone; the left coordinates of the rectangle play no part.
    return p.destination.address % kAlignment == 0 && p.source.address % kAlignment == 0;
}

std::uint32_t UnalignedControl(const BltCopyParams& op)
{
    // A Y-tiled source with a linear destination gives 0x30001, two Y-tiled sides give 0x30003.
    return kUnalignedCopyControl + (BltTileKindOf(*op.src) == BltTileKind::Y ? 1 : 0) +
           (BltTileKindOf(*op.dst) == BltTileKind::Y ? 2 : 0);
}

void FastCopyBlock(BltWriter& out, const BltCopyPlacement& p)
{
    if (std::uint32_t* dw = out.Block(BltFastCopyTemplate)) {
        WriteFastCopyBlt(dw, p);
    }
}

void RegisterBlock(BltWriter& out, const BltCopyPlacement& p, std::uint32_t control)
{
    if (std::uint32_t* dw = out.Block(BltRegisterTemplate)) {
        dw[kRegisterValue] = control;
        WriteSrcCopyBlt(dw + kRegisterSrcCopy, p);
    }
}

// Columns [first, first + count) of a placement.
BltCopyPlacement Columns(BltCopyPlacement p, std::uint32_t first, std::uint32_t count)
{
    // Both sides move by the same number of elements while their addresses stay, so the result is
    // a vertical strip of the same rectangle. The placement is taken by value and the caller's
    // copy is unchanged.
    p.destination.left += first;
    p.source.left += first;
    p.width = count;
    return p;
}

// An unaligned run of a layout in a tiled-resource mode: its head up to the last 16 bytes, its
// whole 16-byte units, and what is left by the three fast copies; the source-copy command reads the
// run from the second source address.
void RunBlock(BltWriter& out, const BltCopyPlacement& p, std::uint32_t control, const BltCopyParams& op)
{
    std::uint32_t* dw = out.Block(BltCopyTemplate);
    if (dw == nullptr) {
        return;
    }
    const std::uint32_t e = p.destination.elementBytes;
    // The clamp keeps width - head from wrapping below zero. With 4-byte elements, a width of 102
    // and a head of 3, the middle is 99 * 4 = 396 bytes cut to 384, so 96 elements, and the tail
    // is the remaining 3.
    const std::uint32_t head = std::min(CountTrailingElements(p.width, e), p.width);
    const std::uint32_t middle = (p.width - head) * e / kAlignment * kAlignment / e;
    const std::uint32_t tail = p.width - head - middle;
    WriteFastCopyBlt(dw + kRunHead, Columns(p, 0, head));
    WriteFastCopyBlt(dw + kRunMiddle, Columns(p, head, middle));
    dw[kRunRegisterValue] = control;
    BltCopyPlacement second = p;
    // Carries the piece's offset from the first source base over to the second one, so the source
    // copy reads the same place within the other address range.
    second.source.address = op.srcCopyAddress + (p.source.address - op.srcAddress);
    WriteSrcCopyBlt(dw + kRunSrcCopy, second);
    WriteFastCopyBlt(dw + kRunTail, Columns(p, head + middle, tail));
}

BltCopySide DestinationOf(const BltCopyParams& op)
{
    return {op.dst, op.dstAddress, op.dstSubresource, op.dstFootprint, op.dstFormat, op.dstX, op.dstY, op.dstZ, nullptr};
}

BltCopySide SourceOf(const BltCopyParams& op)
{
    const std::uint32_t front = op.srcBox != nullptr ? op.srcBox->front : 0;
    return {op.src, op.srcAddress, op.srcSubresource, op.srcFootprint, op.srcFormat, 0, 0, front, op.srcBox};
}

void WriteResourceCopy(const BltCopyParams& op, BltWriter& out)
{
    const std::uint64_t mips = std::max(op.src->HighestMip() + 1, 1u);
    // The number of subresources comes from the source. The same index goes to both sides, and
    // PlaceSide splits it by each side's own mip count, so the two layouts need matching mip
    // counts for the pairs to correspond.
    const std::uint64_t subresources = mips * std::max(op.src->ArraySize(), 1u);
    for (std::uint64_t i = 0; i < subresources; ++i) {
        const auto index = static_cast<std::uint32_t>(i);
        // With no footprint and no box, PlaceBltCopy takes the whole mip of the subresource as the
        // rectangle.
        const BltCopySide dst{op.dst, op.dstAddress, index, nullptr, op.dstFormat};
        const BltCopySide src{op.src, op.srcAddress, index, nullptr, op.srcFormat};
        FastCopyBlock(out, PlaceBltCopy(dst, src));
    }
}

// Without a footprint a buffer is counted in bytes, hence an element size of 1.
std::uint32_t ElementBytesOf(const CopyFootprint* footprint) { return footprint != nullptr ? footprint->bitsPerElement / 8 : 1; }

// An empty or inverted interval counts as 1, so Extent(10, 4) is 1 and the product in
// BufferElements never becomes zero.
std::uint32_t Extent(std::uint32_t low, std::uint32_t high) { return std::max(high > low ? high - low : 0, 1u); }

// The elements a buffer copy covers.
std::uint64_t BufferElements(const BltCopyParams& op)
{
    // The box takes precedence over the source footprint, and the footprint over the layout. The
    // first factor is widened to 64 bits so that the product is not cut to 32.
    if (const CopyBox* b = op.srcBox) {
        return std::uint64_t{Extent(b->left, b->right)} * Extent(b->top, b->bottom) * Extent(b->front, b->back);
    }
    if (const CopyFootprint* fp = op.srcFootprint) {
        return std::uint64_t{std::max(fp->width, 1u)} * std::max(fp->height, 1u) * std::max(fp->depth, 1u);
    }
    return std::uint64_t{std::max(op.src->Width(), 1u)} * std::max(op.src->Height(), 1u) *
           std::max(op.src->Depth(), 1u);
}

// One piece of a buffer copy as a one-row footprint of each side, at the piece's byte offset.
struct BufferPieceSide {
    CopyFootprint footprint;
    BltCopySide side;
};

// The side's footprint pointer is left null on purpose of lifetime: it has to point at the
// footprint inside the same record, and the caller sets it once the record has its final place.
BufferPieceSide PieceSide(const ResourceInfo* layout, std::uint64_t address, const CopyFootprint* footprint,
                          const FormatDescriptor* format, std::uint64_t firstElement, std::uint32_t count)
{
    const std::uint32_t e = std::max(ElementBytesOf(footprint), 1u);
    BufferPieceSide p{};
    p.footprint.format = footprint != nullptr ? footprint->format : nullptr;
    p.footprint.bitsPerElement = 8 * e;
    p.footprint.width = count;
    p.footprint.height = 1;
    p.footprint.depth = 1;
    p.footprint.rowPitch = count * e;
    p.footprint.slicePitch = count * e;
    // The footprint's offset goes into the base here, and the new footprint keeps offset 0 so that
    // PlaceSide does not add it twice. With offset 256, first element 28672 and 4-byte elements,
    // the base is address + 256 + 114688.
    const std::uint64_t base = address + (footprint != nullptr ? footprint->offset : 0) + firstElement * e;
    p.side = {layout, base, 0, nullptr, format};
    return p;
}

void WriteBufferCopy(const BltCopyParams& op, BltWriter& out)
{
    const std::uint64_t elements = BufferElements(op);
    const std::uint64_t srcFirst = op.srcBox != nullptr ? op.srcBox->left : 0;
    const bool tiledResource = EitherUsesTiledResourceMode(op);
    for (std::uint64_t start = 0; start < elements; start += kBufferPieceElements) {
        // The last piece takes what is left: 70000 elements become pieces of 28672, 28672 and
        // 12656.
        const auto count = static_cast<std::uint32_t>(std::min<std::uint64_t>(kBufferPieceElements, elements - start));
        BufferPieceSide dst = PieceSide(op.dst, op.dstAddress, op.dstFootprint, op.dstFormat, op.dstX + start, count);
        BufferPieceSide src = PieceSide(op.src, op.srcAddress, op.srcFootprint, op.srcFormat, srcFirst + start, count);
        dst.side.footprint = &dst.footprint;
        src.side.footprint = &src.footprint;
        const BltCopyPlacement p = PlaceBltCopy(dst.side, src.side);
        // The addresses decide which template a piece gets, so the size has to be asked for with
        // the same addresses that the encoder receives later.
        if (StartsAligned(p)) {
            FastCopyBlock(out, p);
        } else if (tiledResource) {
            RunBlock(out, p, kUnalignedCopyControl, op);
        } else {
            RegisterBlock(out, p, kUnalignedCopyControl);
        }
    }
}

std::uint32_t RegionDepth(const BltCopyParams& op)
{
    // An inverted or flat box gives 0 slices and nothing is written. A footprint's depth is taken
    // as it is, also when it is 0; the mip depth is raised to at least 1.
    if (const CopyBox* b = op.srcBox) {
        return b->back > b->front ? b->back - b->front : 0;
    }
    if (op.srcFootprint != nullptr) {
        return op.srcFootprint->depth;
    }
    if (op.dstFootprint != nullptr) {
        return op.dstFootprint->depth;
    }
    const std::uint32_t mip = op.srcSubresource % std::max(op.src->HighestMip() + 1, 1u);
    return std::max(op.src->GetMipDepth(mip), 1u);
}

// A footprint moved to one slice; the caller's record stays as it was.
const CopyFootprint* SliceFootprint(const CopyFootprint* footprint, std::uint32_t slice, CopyFootprint& scratch)
{
    if (footprint == nullptr) {
        return nullptr;
    }
    scratch = *footprint;
    // With offset 512 and a slice pitch of 4096, slice 3 starts at 12800. The returned pointer
    // refers to scratch, which must outlive the side that uses it.
    scratch.offset = footprint->offset + footprint->slicePitch * slice;
    return &scratch;
}

void WriteRegionCopy(const BltCopyParams& op, BltWriter& out)
{
    const bool sameAddress = op.dstAddress == op.srcAddress;
    const bool tiledResource = EitherUsesTiledResourceMode(op);
    if (sameAddress && tiledResource) {
        return;   // every slice of a copy in place in a tiled-resource mode is skipped
    }
    const std::uint32_t control = UnalignedControl(op);
    const std::uint32_t depth = RegionDepth(op);
    for (std::uint32_t i = 0; i < depth; ++i) {
        CopyFootprint dstFootprint, srcFootprint;
        BltCopySide dst = DestinationOf(op);
        BltCopySide src = SourceOf(op);
        dst.footprint = SliceFootprint(op.dstFootprint, i, dstFootprint);
        src.footprint = SliceFootprint(op.srcFootprint, i, srcFootprint);
        // PlaceBltCopy reads the slice from z and ignores the box's front and back, so z has to
        // advance along with the box. The source's z already starts at the box's front.
        dst.z += i;
        src.z += i;
        CopyBox box;
        if (op.srcBox != nullptr) {
            box = *op.srcBox;
            box.front += i;
            box.back = box.front + 1;
            src.box = &box;
        }
        const BltCopyPlacement p = PlaceBltCopy(dst, src);
        if (sameAddress) {
            // A copy within one address takes the source-copy command even when both starts are
            // aligned.
            RegisterBlock(out, p, control);
        } else if (StartsAligned(p)) {
            FastCopyBlock(out, p);
        } else if (tiledResource) {
            RunBlock(out, p, control, op);
        } else {
            RegisterBlock(out, p, control);
        }
    }
}

enum class BltRoutine { Region, Buffer, Resource };

BltRoutine ChooseBltRoutine(const BltCopyParams& op)
{
    // Tested first, so two buffers at the same address also go through the region copy and not the
    // buffer copy.
    if (op.dstAddress == op.srcAddress) {
        return BltRoutine::Region;
    }
    if (op.dst->Type() == kBufferLayout && op.src->Type() == kBufferLayout) {
        return BltRoutine::Buffer;
    }
    // A request for subresource 0 on both sides, with no box, corner or footprint, stands for the
    // whole resource and copies all its subresources, not just the first.
    const bool whole = op.srcBox == nullptr && op.dstSubresource == 0 && op.srcSubresource == 0 && op.dstX == 0 &&
                       op.dstY == 0 && op.dstFootprint == nullptr && op.srcFootprint == nullptr;
    return whole ? BltRoutine::Resource : BltRoutine::Region;
}

void WriteChosen(const BltCopyParams& op, BltWriter& out)
{
    // The size function and the encoder both come through here, which keeps the counted bytes and
    // the written blocks on the same path.
    switch (ChooseBltRoutine(op)) {
    case BltRoutine::Region:
        WriteRegionCopy(op, out);
        break;
    case BltRoutine::Buffer:
        WriteBufferCopy(op, out);
        break;
    case BltRoutine::Resource:
        WriteResourceCopy(op, out);
        break;
    }
}

// The routine is a template argument, so one body serves the chosen and the direct encoders. The
// caller's position moves after the routine has finished, and stays as it was when it is null or
// an operand is missing.
template <void (*Write)(const BltCopyParams&, BltWriter&)>
void Encode(const BltCopyParams& op, std::byte*& writePosition)
{
    if (writePosition == nullptr || !HasBltOperands(op)) {
        return;
    }
    BltWriter out(writePosition);
    Write(op, out);
    writePosition = out.Position();
}

}  // namespace

std::uint32_t CalcBltCopySize(const BltCopyParams& op, CommandSpaceBlock& block)
{
    if (!HasBltOperands(op)) {
        return RecordNothing(block);
    }
    // A writer without a position turns the encoding routine into a byte count.
    BltWriter counter(nullptr);
    WriteChosen(op, counter);
    SpaceNeeds needs;
    needs.stateCommandBytes = counter.Bytes();
    FinishSpaceBlock(block, needs);
    return 1;
}

std::uint32_t SelectBltCopyRoutine(const BltCopyParams& op, std::byte*& writePosition)
{
    // Encode makes the same test but returns nothing; here it lets the caller tell a refused
    // request from an accepted one. A result of 1 does not mean that bytes were written, since a
    // region copy may have no slices.
    if (writePosition == nullptr || !HasBltOperands(op)) {
        return 0;
    }
    Encode<WriteChosen>(op, writePosition);
    return 1;
}

// The direct encoders skip ChooseBltRoutine. The size from CalcBltCopySize fits them when that
// choice would have been the same routine.
void EncodeBltRegionCopy(const BltCopyParams& op, std::byte*& writePosition) { Encode<WriteRegionCopy>(op, writePosition); }

void EncodeBltBufferCopy(const BltCopyParams& op, std::byte*& writePosition) { Encode<WriteBufferCopy>(op, writePosition); }

void EncodeBltResourceCopy(const BltCopyParams& op, std::byte*& writePosition)
{
    Encode<WriteResourceCopy>(op, writePosition);
}

}  // namespace VANTO
