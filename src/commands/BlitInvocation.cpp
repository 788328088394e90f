/*
 * Turns the byte counts of a filled space block into places in the list's buffers, and writes the
 * flush packets used around blit work. InvokeBlit picks the ReserveBlitSpace overload by block
 * type, and what that returns is what the encoder writes into. The reservations share the list's
 * current command buffer, surface-state chunk and state buffers, so their order decides where
 * packets land.
 */
#include "commands/BlitInvocation.h"

#include "commands/CommandList.h"
#include "commands/PacketWriters.h"
#include "commands/PipelineSwitchPackets.h"
#include "entry/Adapter.h"
#include "entry/device/Device.h"

#include <algorithm>

namespace VANTO {

namespace {

constexpr std::uint32_t kScratchWriteFlush = 0x00105021;
constexpr std::uint32_t kCopyFlush = 0x00101021;
constexpr std::uint32_t kCacheInvalidateFlush = 0x00000C0C;
constexpr std::uint32_t kInterfaceDescriptorAlignment = 64;

BlitArea AreaOf(const ReservedSpace& space) { return {space.cpuAddress, space.gpuAddress}; }
// Binding tables and surface states are addressed from the surface-state chunk.
BlitArea SurfaceAreaOf(const ReservedSpace& space) { return {space.cpuAddress, space.offset}; }

void ReservePieces(CommandListRyl9& list, const CommandSpaceBlock& block, CommandPieceMemory& memory)
{
    CommandBuffer& buffer = list.CurrentCommandBuffer();
    const std::uint32_t bytes[4] = {block.stateCommandBytes, block.pixelCommandBytes, block.drawCommandBytes,
                                    block.tailCommandBytes};
    // Pieces lie in the order state, pixel, draw, tail. Sizes of 64, 0, 32 and 0 make two
    // reservations and fill entries 0 and 2, so an entry keeps its meaning when others are
    // missing.
    for (unsigned i = 0; i < 4; ++i) {
        if (bytes[i] != 0) {
            memory.commandPieces[i] = buffer.Reserve(bytes[i]).cpuAddress;
        }
    }
}

BlitArea ReserveInterfaceDescriptors(CommandListRyl9& list, std::uint32_t bytes)
{
    return bytes != 0 ? AreaOf(list.IndirectStateBuffer().ReserveAligned(bytes, kInterfaceDescriptorAlignment))
                      : BlitArea{};
}

BlitArea ReserveGeneralState(CommandListRyl9& list, std::uint32_t bytes)
{
    return bytes != 0 ? AreaOf(list.GeneralStateBuffer().Reserve(bytes)) : BlitArea{};
}

// Bytes to 4-byte entries, rounded up: 10 bytes take 3 entries.
constexpr std::uint32_t BindingTableEntries(std::uint32_t bytes) { return (bytes + 3) / 4; }

}  // namespace

// One mutable record for the whole process, so a pair replaced through this reference applies to
// every list that reads it afterwards.
BlitPairs& ListBlitPairs()
{
    static BlitPairs pairs;
    return pairs;
}

void SetBlitHead(BlitOpHead& head, CommandListRyl9& list, std::uint32_t leadWord, InstructionHeapBase base)
{
    head.predicate = leadWord;
    head.adapter = &list.GetAdapter();
    head.postSyncAddress = list.GetDevice().BufferSet().GpuAddress();
    head.instructionHeapBase =
        base == InstructionHeapBase::Device ? list.GetDevice().InstructionPool().WindowBase() : 0;
}

void ValidateCopySpace(CopySpaceBlock& block)
{
    // State and tail pieces, binding tables, interface descriptors and kernel code may be 0 and
    // still pass. Clearing the block makes NamesNoArea true, so InvokeBlit skips both the
    // reservations and the encoder but still sets the dirty bits.
    if (block.pixelCommandBytes == 0 || block.drawCommandBytes == 0 || block.surfaceStateBytes == 0 ||
        block.vertexDataBytes == 0 || block.kernelId >= kBlitKernelCount) {
        block = CopySpaceBlock{};
    }
}

CommandPieceMemory ReserveBlitSpace(CommandListRyl9& list, const CommandSpaceBlock& block)
{
    CommandPieceMemory memory;
    ReservePieces(list, block, memory);
    return memory;
}

DepthClearMemory ReserveBlitSpace(CommandListRyl9& list, const DepthClearSpaceBlock& block)
{
    DepthClearMemory memory;
    ReservePieces(list, block, memory);
    memory.dynamicState = ReserveInterfaceDescriptors(list, block.dynamicStateBytes);
    memory.vertexData = ReserveGeneralState(list, block.vertexDataBytes);
    return memory;
}

BlitMemory ReserveBlitSpace(CommandListRyl9& list, const CopySpaceBlock& block)
{
    BlitMemory memory;
    // The surface states' fit is checked with the binding tables', so both land in one chunk that the
    // surface-state base points at.
    if (block.bindingTableBytes != 0 || block.surfaceStateBytes != 0) {
        // Called even with 0 bytes of tables, because the surface states reserved below depend on
        // the fit check made here.
        const ReservedSpace tables = ReserveBlitBindingTables(list, block.bindingTableBytes, block.surfaceStateBytes);
        if (block.bindingTableBytes != 0) {
            memory.bindingTables = SurfaceAreaOf(tables);
        }
    }
    if (block.surfaceStateBytes != 0) {
        memory.surfaceStates = SurfaceAreaOf(list.SurfaceStates().ReserveSurfaceStates(block.surfaceStateBytes));
    }
    // The pieces must come after the tables: a change of chunk writes a state-base-address packet
    // into this same command buffer, and the blit's commands have to follow it to see the new
    // base.
    ReservePieces(list, block, memory);
    memory.dynamicState = ReserveInterfaceDescriptors(list, block.dynamicStateBytes);
    memory.vertexData = ReserveGeneralState(list, block.vertexDataBytes);
    const BufferChunk code = GetBlitKernelCode(list.GetDevice(), block.kernelId, block.kernelCodeBytes);
    if (!code.Empty()) {
        memory.kernelCode = {code.Cpu(), code.gpuAddress};
    }
    memory.kernelId = block.kernelId;
    return memory;
}

// The bits are added to those already set, so state waiting from earlier work is still restored.
void MarkStateDirty(CommandListRyl9& list, std::uint32_t bits) { list.FixedFunction().stateRestoreMask |= bits; }

void SwitchToBlitMode(CommandListRyl9& list) { list.SwitchPipelineMode(PipelineMode::Blit); }

LayoutClient* BlitLayoutClient(CommandListRyl9& list) { return list.GetDevice().GetLayoutClient(); }

BufferChunk GetBlitKernelCode(Device& device, std::uint32_t kernelId, std::uint32_t codeSize)
{
    // An operation without a kernel gets an empty chunk, and its caller then leaves the kernel
    // code place null.
    if (codeSize == 0) {
        return {};
    }
    return device.AuxiliaryBuffers().Get(kernelId, codeSize);
}

ReservedSpace ReserveBlitBindingTables(CommandListRyl9& list, std::uint32_t bindingTableBytes,
                                       std::uint32_t surfaceStateBytes)
{
    SurfaceStateBuffer& surfaces = list.SurfaceStates();
    const std::uint32_t entries = BindingTableEntries(bindingTableBytes);
    // Tables and surface states are tested together. If only the tables were tested, the surface
    // states could force a second move and leave the tables in a chunk the base no longer points
    // at.
    if (!surfaces.Fits(entries, surfaceStateBytes)) {
        // Twice the larger of the two sizes, formed in 64 bits and clamped: 64 bytes of tables
        // with 256 of surface states ask for 512, while 0x90000000 doubles to 0x120000000 and
        // becomes 0xFFFFFFFF.
        const std::uint64_t need = 2 * std::uint64_t{std::max(bindingTableBytes, surfaceStateBytes)};
        surfaces.GrowUntilFits(static_cast<std::uint32_t>(std::min<std::uint64_t>(need, 0xFFFFFFFFu)), entries,
                               surfaceStateBytes);
        // The blit's surface states are addressed from the new chunk, and so is everything after it.
        list.StateBaseAddressLocation() =
            EmitSurfaceStateBaseAddress(list.GetAdapter(), list.CurrentCommandBuffer(), surfaces.Current()->GpuAddress());
    }
    return bindingTableBytes != 0 ? surfaces.ReserveBindingTable(entries) : ReservedSpace{};
}

std::byte* EmitScratchWriteFlush(Device& device, CommandBuffer& buffer)
{
    const ReservedSpace space = EmitFlush(buffer, kScratchWriteFlush, device.BufferSet().GpuAddress());
    // The data is the packet's own CPU address, sign-extended as the 32-bit pointer it is.
    const auto own = static_cast<std::int32_t>(reinterpret_cast<std::uintptr_t>(space.cpuAddress));
    // Sign extension fills the upper half from bit 31: a low half of 0x80001000 gives dword 5 the
    // value 0xFFFFFFFF, and 0x7FFF0000 gives it 0.
    const auto value = static_cast<std::uint64_t>(static_cast<std::int64_t>(own));
    std::uint32_t* dw = space.Dwords();
    // The packet is already in the buffer at this point; only its two data dwords are overwritten,
    // low half first.
    dw[4] = static_cast<std::uint32_t>(value);
    dw[5] = static_cast<std::uint32_t>(value >> 32);
    return space.cpuAddress;
}

void EmitCopyFlushPair(CommandListRyl9& list)
{
    CommandBuffer& buffer = list.CurrentCommandBuffer();
    EmitFlush(buffer, kCopyFlush);
    EmitFlush(buffer, kCacheInvalidateFlush);
}

void EmitFlushThenScratchWrite(CommandListRyl9& list)
{
    CommandBuffer& buffer = list.CurrentCommandBuffer();
    EmitFlush(buffer, kCacheInvalidateFlush);
    EmitScratchWriteFlush(list.GetDevice(), buffer);
}

}  // namespace VANTO
