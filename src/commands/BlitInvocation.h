// How a command list runs one blit-engine operation: it goes to pipeline mode 2, asks the operation's
// size function for its space, reserves that space in its own buffers in a fixed order (binding
// tables, surface states, command pieces 0 to 3, interface descriptors, general state, kernel code),
// hands the places to the encode function and marks the 3D state the blit work replaced. Every blit
// caller goes through InvokeBlit; the flush packets that bracket blit work are here too.
#pragma once

#include "blit/Blit.h"
#include "commands/CommandBuffer.h"
#include "commands/CommandListFwd.h"
#include "commands/ReservedSpace.h"
#include "resources/memory/BufferChunk.h"

#include <cstdint>
#include <type_traits>

namespace VANTO {

class Device;
class LayoutClient;

// One blit-engine operation: its size function and its encode function.
template <typename Op, typename Block, typename Memory>
struct BlitPair {
    std::uint32_t (*size)(const Op&, Block&) = nullptr;
    std::uint32_t (*encode)(const Op&, const Memory&, LayoutClient&) = nullptr;
};

using HizOpPair = BlitPair<HizOpDescription, CommandSpaceBlock, CommandPieceMemory>;
using AuxResolvePair = BlitPair<AuxResolveDescription, CopySpaceBlock, BlitMemory>;

// The pairs the list's own auxiliary-surface operations run: the blit engine's, unless a test put
// doubles in their place.
struct BlitPairs {
    HizOpPair hizOp{&CalcHizOpSize, &EncodeHizOp};
    AuxResolvePair auxResolve{&CalcAuxResolveSize, &EncodeAuxResolve};
};
BlitPairs& ListBlitPairs();

struct BlitInvocation {
    std::uint32_t dispatchWidth = 0;   // dword 10 of a full space block: 2 for every operation with a kernel
    bool validateCopy = false;         // the copy paths: an incomplete block reserves nothing
    std::uint32_t stateDirty = 0;      // state-dirty bits the operation sets afterwards
};

// The common head: the lead word, the adapter, the device's scratch address and the GPU base of the
// device's instruction heap, which the hierarchical-depth and auxiliary-surface operations leave 0.
enum class InstructionHeapBase : std::uint8_t { Device, Zero };
void SetBlitHead(BlitOpHead& head, CommandListRyl9& list, std::uint32_t leadWord,
                 InstructionHeapBase base = InstructionHeapBase::Device);

// The copy paths' check: without pixel or draw pieces, surface states or general state, or with a kernel
// id beyond the table, the whole block is cleared.
void ValidateCopySpace(CopySpaceBlock& block);

// The reservations of a filled block, in their order; an area of 0 bytes is not reserved and stays null.
CommandPieceMemory ReserveBlitSpace(CommandListRyl9& list, const CommandSpaceBlock& block);
DepthClearMemory ReserveBlitSpace(CommandListRyl9& list, const DepthClearSpaceBlock& block);
BlitMemory ReserveBlitSpace(CommandListRyl9& list, const CopySpaceBlock& block);

// The bits of the list's state-dirty flags that make the next draw re-apply the state blit work replaced.
void MarkStateDirty(CommandListRyl9& list, std::uint32_t bits);
void SwitchToBlitMode(CommandListRyl9& list);
// The adapter's layout client as the device serves it (null when there is none).
LayoutClient* BlitLayoutClient(CommandListRyl9& list);

// The record of a kernel's code chunk: all zero for a code size of 0, otherwise the device's one chunk
// for that kernel id, made on first use.
BufferChunk GetBlitKernelCode(Device& device, std::uint32_t kernelId, std::uint32_t codeSize);

// The binding tables, 32-byte aligned in the lower part of the surface-state buffer. When they or the
// surface states of the same operation do not fit the current chunk (with the spare bytes), the buffer
// moves to a new chunk first and a state-base-address packet pointing at it goes into the command buffer.
ReservedSpace ReserveBlitBindingTables(CommandListRyl9& list, std::uint32_t bindingTableBytes,
                                       std::uint32_t surfaceStateBytes);

// A flush packet 0x105021 that stores the packet's own CPU address at the device's scratch address;
// returns where the packet lies.
std::byte* EmitScratchWriteFlush(Device& device, CommandBuffer& buffer);
// Flushes 0x101021 and 0xC0C, into the list's current buffer.
void EmitCopyFlushPair(CommandListRyl9& list);
// A flush 0xC0C, then the scratch-write flush.
void EmitFlushThenScratchWrite(CommandListRyl9& list);

namespace blit_detail {
inline bool NamesNoArea(const CommandSpaceBlock& b)
{
    return (b.stateCommandBytes | b.pixelCommandBytes | b.drawCommandBytes | b.tailCommandBytes) == 0;
}
inline bool NamesNoArea(const DepthClearSpaceBlock& b)
{
    return NamesNoArea(static_cast<const CommandSpaceBlock&>(b)) && (b.dynamicStateBytes | b.vertexDataBytes) == 0;
}
inline bool NamesNoArea(const CopySpaceBlock& b)
{
    return NamesNoArea(static_cast<const CommandSpaceBlock&>(b)) &&
           (b.bindingTableBytes | b.dynamicStateBytes | b.surfaceStateBytes | b.vertexDataBytes |
            b.kernelCodeBytes) == 0;
}
struct NoHook {
    template <typename Op, typename Memory>
    void operator()(Op&, const Memory&) const
    {
    }
};
}  // namespace blit_detail

// Runs one operation on the list and answers the encoder's result (0 when nothing was recorded). The
// hook sees the record and the places once everything is reserved, before the encoder runs. The
// state-dirty bits are set in any case.
template <typename Op, typename Block, typename Memory, typename Hook = blit_detail::NoHook>
std::uint32_t InvokeBlit(CommandListRyl9& list, Op& op, const BlitPair<Op, Block, Memory>& pair,
                         const BlitInvocation& how, Hook&& beforeEncode = {})
{
    SwitchToBlitMode(list);
    Block block{};
    if constexpr (std::is_same_v<Block, CopySpaceBlock>) {
        block.dispatchWidth = how.dispatchWidth;
    }
    std::uint32_t result = 0;
    if (pair.size(op, block) != 0) {
        if constexpr (std::is_same_v<Block, CopySpaceBlock>) {
            if (how.validateCopy) {
                ValidateCopySpace(block);
            }
        }
        if (!blit_detail::NamesNoArea(block)) {
            const Memory memory = ReserveBlitSpace(list, block);
            beforeEncode(op, memory);
            if (LayoutClient* client = BlitLayoutClient(list)) {
                result = pair.encode(op, memory, *client);
            }
        }
    }
    MarkStateDirty(list, how.stateDirty);
    return result;
}

}  // namespace VANTO
