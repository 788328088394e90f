/*
 * Carries out one region copy as a series of blits. The transfer pair is chosen once, from whether
 * both sides are buffers, and RegionCopyPlan then hands out the pieces. Each piece gets a fresh
 * parameter block in which both sides' addresses move forward by the same number of bytes, and the
 * caller's closePiece runs after its blit.
 */
#include "commands/RegionCopyPieces.h"

#include "commands/BlitInvocation.h"
#include "commands/CommandList.h"
#include "commands/TransferPairs.h"
#include "resources/ResourceInfo.h"

#include <algorithm>

namespace VANTO {

namespace {

constexpr std::uint32_t kCopyLeadWord = 1;
constexpr std::uint32_t kCopyRasterMode = 5;
constexpr std::uint32_t kKernelDispatchWidth = 2;
constexpr std::uint32_t kCopyStateDirty = 0x7D;
constexpr std::uint32_t kBufferLayoutType = 6;

// A side without a layout does not count as a buffer, so such a copy takes the texture pair.
bool IsBuffer(const ResourceInfo* layout) { return layout != nullptr && layout->Type() == kBufferLayoutType; }

// The layouts and the format are passed on as pointers into the side, which therefore has to
// outlive the blit. Only the main address advances; the auxiliary address stays the same for every
// piece.
void FillSide(const RegionCopySide& side, std::uint64_t advance, const ResourceInfo*& layout, std::uint64_t& address,
              const ResourceInfo*& aux, std::uint64_t& auxAddress, std::uint32_t& auxMode, std::uint32_t (&clear)[4],
              std::uint32_t& subresource, const FormatDescriptor*& format)
{
    layout = side.layout;
    address = side.address + advance;
    aux = side.auxLayout;
    auxAddress = side.auxAddress;
    auxMode = side.auxMode;
    std::copy(std::begin(side.clearColor), std::end(side.clearColor), clear);
    subresource = side.subresource;
    format = &side.format;
}

}  // namespace

void RunRegionCopyPieces(CommandListRyl9& list, const RegionCopy& copy, void (*closePiece)(CommandListRyl9&))
{
    const bool linear = IsBuffer(copy.src.layout) && IsBuffer(copy.dst.layout);
    const CopyPair& pair = linear ? ListTransferPairs().linearCopy : ListTransferPairs().textureRegionCopy;

    RegionCopyPlan plan(copy.box, copy.src.format.BitsPerElement(), copy.batchSlices);
    RegionCopyPiece piece;
    while (plan.Next(piece)) {
        CopyParams op;
        SetBlitHead(op, list, kCopyLeadWord);
        op.rasterModeIndex = kCopyRasterMode;
        FillSide(copy.dst, piece.advance, op.dst, op.dstAddress, op.dstAux, op.dstAuxAddress, op.dstAuxMode,
                 op.dstClearColor, op.dstSubresource, op.dstFormat);
        FillSide(copy.src, piece.advance, op.src, op.srcAddress, op.srcAux, op.srcAuxAddress, op.srcAuxMode,
                 op.srcClearColor, op.srcSubresource, op.srcFormat);
        op.dstX = copy.dstX;
        op.dstY = copy.dstY;
        // A later batch writes the slices after the ones before it.
        op.dstZ = copy.dstZ + piece.dstZOffset;
        // The box is borrowed from the loop's piece, which the next call of Next overwrites.
        op.srcBox = &piece.box;
        op.copyFlags = CopyFlag::Region;
        InvokeBlit(list, op, pair,
                   {.dispatchWidth = kKernelDispatchWidth, .validateCopy = true, .stateDirty = kCopyStateDirty});
        closePiece(list);
    }
}

}  // namespace VANTO
