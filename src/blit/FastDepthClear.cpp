// The hierarchical-depth fast clear of a depth-stencil view: no draw, per slice the view's depth
// buffer and one 3DSTATE_WM_HZ_OP clear per rectangle (or one over the whole mip level).
#include "blit/BlitRoutines.h"
#include "blit/BlitTemplates.h"
#include "blit/ClearRectVertices.h"
#include "blit/ClearSteps.h"
#include "blit/DepthClearSteps.h"
#include "blit/Operations.h"
#include "blit/SpaceRules.h"
#include "commands/Packet.h"

#include <cstring>

namespace VANTO {

namespace {

// Sizes and encodes a depth-stencil clear carried out by HiZ operations. A writer object works out
// from the clear flags whether depth, stencil or both are cleared, and prepares the record that
// the rectangles share. For each slice it emits a depth buffer packet, then a copy of that record
// per rectangle, and hands back the next free position. The sizing half uses the same rectangle
// test and clamp as the writer, so the space reserved for the slices matches what is written.
// Changing one of the two means changing the other.
constexpr std::uint32_t kSliceDepthBytes = 4 * kDepthBufferPacketDwords;

// One rectangle's record: predicate, HiZ clear, predicate off, post-sync write.
constexpr unsigned kRecordPredicate = 0;
constexpr unsigned kRecordHzOp = 1;
constexpr unsigned kRecordPredicateOff = 6;
constexpr unsigned kRecordFlush = 7;
// 1 + 5 + 1 + 6 dwords: 13, or 52 bytes.
constexpr unsigned kRecordDwords = 13;
constexpr std::uint32_t kRecordBytes = 4 * kRecordDwords;

constexpr std::uint32_t kPredicateOn = 0x3;                   // MI_SET_PREDICATE: the list's predicate
constexpr std::uint32_t kRecordFlushFlags = 0x01004000;       // post-sync write of immediate data, address type

// 3DSTATE_WM_HZ_OP DW1.
constexpr std::uint32_t kHzStencilClear = 1u << 31;
constexpr std::uint32_t kHzDepthClear = 1u << 30;
constexpr std::uint32_t kHzFullSurface = 1u << 25;

// Dwords of command piece 1 and piece 3.
constexpr unsigned kMultisample = 0;
constexpr unsigned kClearParams = 2;
constexpr unsigned kClearDepth = 3;
constexpr unsigned kHierDepth = 5;
constexpr unsigned kStencil = 10;
// The closing flush follows the five dwords of the HiZ operation.
constexpr unsigned kClosingFlush = 5;

// The clear rectangles on the mip level, or none: the whole level.
std::uint64_t RecordsPerSlice(const FastDepthClearOp& op)
{
    if (!HasClearRects(op.rects, op.rectCount)) {
        return 1;
    }
    // A rectangle outside the level would give the operation a minimum beyond its maximum.
    const ClearLevel level = DepthBufferLevel(op.depthBufferPacket);
    // Can end at 0 when no rectangle touches the level; each slice then still takes its depth
    // buffer packet.
    std::uint64_t records = 0;
    for (std::uint32_t i = 0; i < op.rectCount; ++i) {
        records += ClampClearRect(op.rects[i], level.width, level.height) ? 1 : 0;
    }
    return records;
}

// Keeps a reference to the operation, so the operation must outlive the writer. After construction
// nothing in the writer changes, and its methods may be called in any order.
class FastClearWriter {
public:
    explicit FastClearWriter(const FastDepthClearOp& op)
        : op_(op), depth_((op.clearFlags & DepthClearFlag::Depth) != 0),
          stencil_(ClearsStencil(op.clearFlags, op.stencilPacket)), level_(DepthBufferLevel(op.depthBufferPacket))
    {
        auto* at = reinterpret_cast<std::byte*>(record_);
        // Only bit 0 of the predicate counts: 1 and 3 make the clear conditional, 0 and 2 do not.
        WritePacket(at, Packet::SetPredicate)[0] |= (op.predicate & 1) != 0 ? kPredicateOn : 0;
        std::uint32_t* hz = WritePacket(at + 4 * kRecordHzOp, Packet::HizOp);
        // The stencil value is cut to 8 bits and placed in bits 23:16, so 0x1FF clears to 0xFF.
        // Stencil and depth bits are independent, and one operation can clear both.
        hz[1] = (stencil_ ? kHzStencilClear | (op.stencilClearValue & 0xFF) << 16 : 0) |
                (depth_ ? kHzDepthClear : 0) | SampleCountCode(op.sampleCount) << 13;
        hz[4] = HizSampleMask(op.sampleCount);
        // Ends the predicate before the flush, so the post-sync write happens even when the clear
        // itself is skipped.
        WritePacket(at + 4 * kRecordPredicateOff, Packet::SetPredicate);
        std::uint32_t* flush = WritePacket(at + 4 * kRecordFlush, Packet::Flush);
        flush[1] = kRecordFlushFlags;
        SetCanonicalPipeControlAddress(flush, op.postSyncAddress);
    }

    void Pipeline(std::byte* piece) const
    {
        SetCanonicalPipeControlAddress(CopyTemplate(piece, FastDepthClearPixelStageTemplate), op_.postSyncAddress);
    }

    // Multisample, clear parameters and the view's HiZ and stencil packets; what is not cleared is
    // blanked to no-ops.
    void DepthState(std::byte* piece) const
    {
        std::uint32_t* dw = CopyTemplate(piece, FastDepthClearDepthTemplate);
        SetDwordBits(dw[kMultisample + 1], 1, 3, SampleCountCode(op_.sampleCount));
        if (depth_) {
            dw[kClearDepth] = op_.clearDepth;
            if (op_.hizPacket != nullptr) {
                // With a depth clear but no HiZ packet, the template's own packet stays in place.
                std::memcpy(dw + kHierDepth, op_.hizPacket, 4 * kHierarchicalDepthPacketDwords);
            }
        } else {
            // Blanks dwords 2 to 9 in one go: the clear parameters and the HiZ packet behind them.
            std::memset(dw + kClearParams, 0, 4 * (kStencil - kClearParams));
        }
        if (stencil_) {
            std::memcpy(dw + kStencil, op_.stencilPacket, 4 * kStencilBufferPacketDwords);
            // The enable bit is forced on in the copy, whatever the view's packet says.
            dw[kStencil + 1] |= DepthPacketBit::StencilEnable;
        } else {
            std::memset(dw + kStencil, 0, 4 * kStencilBufferPacketDwords);
        }
    }

    // Slice s: the view's depth buffer as a 2D surface at that slice, then the clear records.
    std::byte* Slice(std::byte* at, std::uint32_t s) const
    {
        // Patched in a local copy, since the view's packet is read again for the next slice.
        std::uint32_t depth[kDepthBufferPacketDwords];
        std::memcpy(depth, op_.depthBufferPacket, sizeof depth);
        // The top five bits are dropped and rebuilt: surface type 1, 2D, in bits 31:29, then the
        // write bits for just what is cleared.
        depth[1] = (depth[1] & 0x07FFFFFFu) | 1u << 29 | (depth_ ? DepthPacketBit::DepthWrite : 0) |
                   (stencil_ ? DepthPacketBit::StencilWrite : 0);
        // Puts the slice in bits 20:10 and leaves bits 31:21 zero. That field holds the slices
        // after this one, so zero means a single slice. Slice 3 gives 0xC00 above the kept low ten
        // bits.
        depth[5] = (depth[5] & 0x3FFu) | (s & 0x7FF) << 10;
        // Zeroes the view extent in bits 31:21 to match the single slice.
        depth[7] &= 0x001FFFFFu;
        std::memcpy(at, depth, sizeof depth);
        at += sizeof depth;

        if (!HasClearRects(op_.rects, op_.rectCount)) {
            // Height goes in the high half and width in the low half: 1920 by 1080 gives
            // 0x04380780.
            return Record(at, 0, level_.height << 16 | level_.width, kHzFullSurface);
        }
        for (std::uint32_t i = 0; i < op_.rectCount; ++i) {
            // A rectangle that clamps to nothing writes no record and does not advance the
            // position, just as it was not counted when sizing.
            if (const auto r = ClampClearRect(op_.rects[i], level_.width, level_.height)) {
                at = Record(at, r->top << 16 | r->left, r->bottom << 16 | r->right, 0);
            }
        }
        return at;
    }

    // The closing HiZ operation and flush; a whole-level clear needs no flush.
    void Closing(std::byte* piece) const
    {
        std::uint32_t* dw = CopyTemplate(piece, FastDepthClearHzOpTemplate);
        if (!HasClearRects(op_.rects, op_.rectCount)) {
            // Zeros stand as no-ops, so the piece keeps its reserved size without a flush in it.
            std::memset(dw + kClosingFlush, 0, FastDepthClearHzOpTemplate.bytes - 4 * kClosingFlush);
            return;
        }
        SetCanonicalPipeControlAddress(dw + kClosingFlush, op_.postSyncAddress);
    }

private:
    // Works on a copy of the shared record. Setting the full-surface bit in the shared one would
    // carry it into later records.
    std::byte* Record(std::byte* at, std::uint32_t minimum, std::uint32_t maximum, std::uint32_t fullSurface) const
    {
        std::uint32_t record[kRecordDwords];
        std::memcpy(record, record_, sizeof record);
        record[kRecordHzOp + 1] |= fullSurface;
        record[kRecordHzOp + 2] = minimum;
        record[kRecordHzOp + 3] = maximum;
        std::memcpy(at, record, sizeof record);
        return at + sizeof record;
    }

    const FastDepthClearOp& op_;
    const bool depth_;
    const bool stencil_;
    const ClearLevel level_;
    std::uint32_t record_[kRecordDwords] = {};
};

}  // namespace

std::uint32_t CalcFastDepthClearSize(const FastDepthClearOp& op, CommandSpaceBlock& block)
{
    if (op.depthBufferPacket == nullptr) {
        return RecordNothing(block);
    }
    SpaceNeeds needs;
    needs.stateCommandBytes = FastDepthClearPixelStageTemplate.bytes;
    needs.pixelCommandBytes = FastDepthClearDepthTemplate.bytes;
    // Two rectangles on the level and three slices need 6 records, 312 bytes, plus three depth
    // buffer packets.
    needs.drawCommandBytes =
        (kRecordBytes * RecordsPerSlice(op) + kSliceDepthBytes) * DepthViewSlicesOf(op.depthBufferPacket).count;
    needs.tailCommandBytes = FastDepthClearHzOpTemplate.bytes;
    FinishSpaceBlock(block, needs);
    return 1;
}

std::uint32_t EncodeFastDepthClear(const FastDepthClearOp& op, const CommandPieceMemory& memory)
{
    if (op.depthBufferPacket == nullptr || op.stencilPacket == nullptr) {
        return 0;
    }
    // Built only after the null checks, because the constructor takes the level's size from the
    // depth buffer packet.
    const FastClearWriter writer(op);
    if (memory.commandPieces[0] != nullptr) {
        writer.Pipeline(memory.commandPieces[0]);
    }
    if (memory.commandPieces[1] != nullptr) {
        writer.DepthState(memory.commandPieces[1]);
    }
    // The position is threaded through the slices, since a slice's size depends on how many
    // rectangles survive the clamp.
    if (std::byte* at = memory.commandPieces[2]) {
        const DepthViewSlices slices = DepthViewSlicesOf(op.depthBufferPacket);
        for (std::uint32_t i = 0; i < slices.count; ++i) {
            at = writer.Slice(at, slices.first + i);
        }
    }
    if (memory.commandPieces[3] != nullptr) {
        writer.Closing(memory.commandPieces[3]);
    }
    return 1;
}

}  // namespace VANTO
