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
// 96-bit elements are copied as three dwords each once a row is wide enough.
constexpr std::uint32_t kTripledElementBits = 96;
constexpr std::uint64_t kTripledRowLimit = 16384;
constexpr std::uint32_t kBufferLayoutType = 6;

bool IsBuffer(const ResourceInfo* layout) { return layout != nullptr && layout->Type() == kBufferLayoutType; }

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
    const CopyBox& box = copy.box;
    const std::uint64_t width = box.right > box.left ? box.right - box.left : 0;
    const bool tripled = copy.src.format.BitsPerElement() == kTripledElementBits && 3 * width > kTripledRowLimit;
    const std::uint64_t counted = tripled ? 3 * width : width;
    const std::uint64_t pieces = counted <= kCopyPieceElements ? 1 : (counted + kCopyPieceElements - 1) / kCopyPieceElements;
    const std::uint64_t perPiece = tripled ? kCopyPieceElements / 3 : kCopyPieceElements;
    const std::uint32_t depth = box.back > box.front ? box.back - box.front : 0;
    const std::uint32_t perBatch =
        copy.batchSlices ? std::max<std::uint32_t>(1, static_cast<std::uint32_t>(kCopySliceBatch / pieces))
                         : std::max<std::uint32_t>(depth, 1);
    const std::uint32_t batches = std::max<std::uint32_t>(1, (depth + perBatch - 1) / perBatch);
    const bool linear = IsBuffer(copy.src.layout) && IsBuffer(copy.dst.layout);
    const CopyPair& pair = linear ? ListTransferPairs().linearCopy : ListTransferPairs().textureRegionCopy;

    for (std::uint32_t batch = 0; batch < batches; ++batch) {
        CopyBox batchBox = box;
        if (depth != 0) {
            batchBox.front = box.front + batch * perBatch;
            batchBox.back = std::min(batchBox.front + perBatch, box.back);
        }
        std::uint64_t remaining = width;
        for (std::uint64_t piece = 0; piece < pieces; ++piece) {
            CopyBox pieceBox = batchBox;
            const std::uint64_t elements = std::min(remaining, perPiece);
            pieceBox.right = static_cast<std::uint32_t>(box.left + elements);
            remaining -= elements;
            const std::uint64_t advance = piece * std::uint64_t{kCopyPieceElements};

            CopyParams op;
            SetBlitHead(op, list, kCopyLeadWord);
            op.rasterModeIndex = kCopyRasterMode;
            FillSide(copy.dst, advance, op.dst, op.dstAddress, op.dstAux, op.dstAuxAddress, op.dstAuxMode,
                     op.dstClearColor, op.dstSubresource, op.dstFormat);
            FillSide(copy.src, advance, op.src, op.srcAddress, op.srcAux, op.srcAuxAddress, op.srcAuxMode,
                     op.srcClearColor, op.srcSubresource, op.srcFormat);
            op.dstX = copy.dstX;
            op.dstY = copy.dstY;
            op.dstZ = copy.dstZ;
            op.srcBox = &pieceBox;
            op.copyFlags = CopyFlag::Region;
            InvokeBlit(list, op, pair,
                       {.dispatchWidth = kKernelDispatchWidth, .validateCopy = true, .stateDirty = kCopyStateDirty});
            closePiece(list);
        }
    }
}

}  // namespace VANTO
