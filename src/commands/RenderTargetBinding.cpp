// Render targets and the depth-stencil target: the render targets' binding table with fresh copies of
// their surface states, the clear-colour copies the next draw makes, and the depth packets.
#include "commands/CommandList.h"
#include "commands/DescriptorReads.h"
#include "commands/FixedFunctionState.h"
#include "commands/PacketWriters.h"
#include "commands/PipelineSwitchPackets.h"
#include "core/Exception.h"
#include "entry/Adapter.h"
#include "pipeline/PipelineState.h"
#include "resources/views/SurfaceState.h"
#include "resources/views/ViewEncoders.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace VANTO {

namespace {

using List = CommandListRyl9;
namespace pd = platform::ddi;

constexpr std::uint32_t kBindingTableEntries = 10;
constexpr unsigned kSampleCountEntry = 8;
constexpr unsigned kDepthReadEntry = 9;
// The low six bits of a table entry are not part of the surface-state offset, so an offset
// survives the masking only as a multiple of 64.
constexpr std::uint32_t kEntryKeep = 0x3F;
// Bits 5 to 15 of the table's offset go into the pointer packet: the table has to start on a
// 32-byte boundary within the first 64 KiB of the surface-state buffer.
constexpr std::uint32_t kTablePointerMask = 0xFFE0;
constexpr std::uint32_t kClearColorDwords = 4;
constexpr unsigned kSurfaceClearColorDword = 12;
constexpr std::uint32_t kClearColorSourceOffset = 16;
constexpr std::uint32_t kCompressedClearMode = 5;   // DW6 bits 2:0 of the surface state
constexpr std::uint32_t kEmptyDepthDword1 = 0xE0040000;
constexpr std::uint32_t kHeapMoveFlushes[] = {0x00100000, 0x00100404};
constexpr std::uint32_t kTraitBits = 0xF;

RenderTargetDescriptor NullRenderTarget()
{
    RenderTargetDescriptor record{};
    InitNullSurfaceState(record.state);
    return record;
}

DepthStencilDescriptor NullDepthStencil()
{
    DepthStencilDescriptor record{};
    InitDepthStencilPackets(record);
    return record;
}

// What the call names: the render targets (each handle, or consecutive records from the first with
// a single range) and the depth-stencil target; a null handle names a null view.
struct Targets {
    std::uint32_t count = 0;
    std::array<RenderTargetDescriptor, kRenderTargetBindingSlots> renderTargets{};
    DepthStencilDescriptor depthStencil{};
    bool hasDepthStencil = false;
};
// Every slot is filled, those past the count with null views, so the result can be saved and bound
// without further checks. The records are held by value and no longer depend on the descriptors
// they were read from.
Targets ReadTargets(const DescriptorReads& reads, std::uint32_t count,
                    const pd::D3D12DDI_CPU_DESCRIPTOR_HANDLE* targets, bool singleRange,
                    const pd::D3D12DDI_CPU_DESCRIPTOR_HANDLE* depthStencil)
{
    Targets t;
    t.count = count;
    const std::size_t first = targets != nullptr && count != 0 ? targets[0].ptr : 0;
    for (std::uint32_t slot = 0; slot < kRenderTargetBindingSlots; ++slot) {
        std::size_t handle = 0;
        if (slot < count && targets != nullptr) {
            // In a single range only the first handle is read, and slot 2 lies two record sizes
            // after it. If that first handle is null, all slots are null views rather than small
            // offsets taken for addresses.
            handle = singleRange ? (first != 0 ? first + slot * kRenderTargetRecordBytes : 0) : targets[slot].ptr;
        }
        t.renderTargets[slot] = handle != 0 ? reads.RenderTarget(handle) : NullRenderTarget();
    }
    t.hasDepthStencil = depthStencil != nullptr && depthStencil->ptr != 0;
    t.depthStencil = t.hasDepthStencil ? reads.DepthStencil(depthStencil->ptr) : NullDepthStencil();
    return t;
}

// Records are packed at the same stride that ReadTargets steps through for a single range, so the
// saved array can be read back as one.
void SaveRenderTargets(FixedFunctionState& fixed, const Targets& t)
{
    fixed.renderTargetCount = t.count;
    for (unsigned slot = 0; slot < kRenderTargetBindingSlots; ++slot) {
        std::memcpy(fixed.renderTargets.data() + slot * kRenderTargetRecordBytes, &t.renderTargets[slot],
                    kRenderTargetRecordBytes);
    }
    fixed.depthStencil = t.depthStencil;
    fixed.depthStencilPresent = t.hasDepthStencil ? 1 : 0;
}

DeferredPacket MemoryCopy(std::uint64_t destination, std::uint64_t source)
{
    DeferredPacket packet{};
    WritePacket(reinterpret_cast<std::byte*>(packet.data()), Packet::MemoryCopy);
    SetCopyMemMemDestination(packet.data(), destination);
    SetCopyMemMemSource(packet.data(), source);
    return packet;
}

void WriteMemoryDword(CommandBuffer& buffer, std::uint64_t address, std::uint32_t value)
{
    std::uint32_t* dw = EmitPacket(buffer, Packet::MemoryWrite);
    SetBatchStartAddress(dw, address);
    dw[3] = value;
}

// The clear colour of a render target with a clear-colour block reaches its surface-state copy through
// four memory copies at the next draw.
void QueueClearColorCopies(List& list, CommandBuffer& buffer, const RenderTargetDescriptor& target,
                           const ReservedSpace& copy)
{
    FixedFunctionState& fixed = list.FixedFunction();
    for (std::uint32_t k = 0; k < kClearColorDwords; ++k) {
        // The copy fills dwords 12 to 15 of the surface state from bytes 16 to 31 of the
        // clear-colour block. For k = 1, the dword at byte 20 of the block goes to byte 52 of the
        // copy.
        fixed.deferredPackets.push_back(MemoryCopy(copy.gpuAddress + 4 * (kSurfaceClearColorDword + k),
                                                   target.clearColorBuffer + kClearColorSourceOffset + 4 * k));
    }
    fixed.deferredPacketsPending = 1;
    // These two writes go into the command buffer at once, while the four copies above wait in the
    // deferred list.
    if ((target.state.dw[6] & 7) == kCompressedClearMode) {
        WriteMemoryDword(buffer, target.clearColorBuffer + 4, 1);
        WriteMemoryDword(buffer, target.clearColorBuffer + 8, target.state.dw[0]);
    }
}

// Both paths emit the depth, stencil and hierarchical-depth packets, so nothing of an earlier
// depth-stencil target stays bound when the new call names none.
void EmitDepthPackets(List& list, CommandBuffer& buffer, const Targets& t)
{
    const bool workaround = list.GetAdapter().Switches().workaround;
    std::uint32_t& traits = list.State().pipelineTraits;
    if (t.hasDepthStencil) {
        const DepthStencilDescriptor& d = t.depthStencil;
        std::uint32_t* clear = EmitPacket(buffer, Packet::ClearParams);
        clear[1] = d.clearValue.value[0];
        clear[2] = 1;
        buffer.ReserveAndCopy(d.depthBuffer, sizeof d.depthBuffer);
        buffer.ReserveAndCopy(d.stencilBuffer, sizeof d.stencilBuffer);
        buffer.ReserveAndCopy(d.hierarchicalDepth, sizeof d.hierarchicalDepth);
        if (workaround) {
            const std::uint32_t depth = d.depthBuffer[1];
            // Packs four properties into the low trait bits: depth bit 27 into bit 0, depth bit 22
            // into bit 1, a top field other than 7 into bit 2, and stencil bit 31 into bit 3. A
            // depth dword of 0x28400000 with stencil bit 31 clear gives 7.
            const std::uint32_t bits = ((depth >> 27) & 1) | ((depth >> 22) & 1) << 1 |
                                       ((depth >> 29) != 7 ? 1u : 0u) << 2 | (d.stencilBuffer[1] >> 31) << 3;
            traits = (traits & ~kTraitBits) | bits;
        }
        return;
    }
    EmitPacket(buffer, Packet::DepthBuffer)[1] = kEmptyDepthDword1;
    EmitPacket(buffer, Packet::StencilBuffer);
    EmitPacket(buffer, Packet::HierarchicalDepthBuffer);
    if (workaround) {
        traits &= ~kTraitBits;
    }
}

void SetRenderTargets(List& list, const Targets& t)
{
    FixedFunctionState& fixed = list.FixedFunction();
    CommandBuffer& buffer = list.ModeBuffer(PipelineMode::ThreeD);
    SurfaceStateBuffer& surfaces = list.SurfaceStates();
    // The table comes before the surface-state copies because allocating it may move the list to a
    // new surface-state buffer. Offsets taken earlier would count from the old base address.
    const ReservedSpace table = AllocateBindingTable(list, buffer, t.count, kBindingTableEntries);
    std::uint32_t entries[kBindingTableEntries] = {};
    // Copies still queued from the previous binding write into that binding's surface states, so
    // they are dropped before new ones are queued.
    fixed.deferredPackets.clear();
    fixed.deferredPacketsPending = 0;
    for (unsigned slot = 0; slot < kRenderTargetBindingSlots; ++slot) {
        // Slots past the count are reset too; otherwise they would keep pointing at surface states
        // of the previous binding.
        fixed.renderTargetSurfaceStates[slot].reset();
        if (slot >= t.count) {
            continue;
        }
        const RenderTargetDescriptor& target = t.renderTargets[slot];
        const ReservedSpace copy = CopySurfaceState(surfaces, &target.state);
        entries[slot] = (entries[slot] & kEntryKeep) | (copy.offset & ~kEntryKeep);
        fixed.renderTargetSurfaceStates[slot] = copy;
        if (target.clearColorBuffer != 0) {
            QueueClearColorCopies(list, buffer, target, copy);
        }
    }
    const PipelineState* pipeline = list.Binding().graphics;
    // The lower bound of 1 keeps bit_width from returning 0, where subtracting 1 would give a
    // negative logarithm. Four samples have a bit width of 3, so the logarithm is 2 and the entry
    // becomes 128; one sample gives 0, the same as no pipeline.
    const std::uint32_t samples = pipeline != nullptr ? std::max<std::uint32_t>(pipeline->sampleCount, 1) : 1;
    const auto log2Samples = static_cast<std::uint32_t>(std::bit_width(samples) - 1);
    entries[kSampleCountEntry] = pipeline != nullptr ? 64u * log2Samples : 0;
    if (t.hasDepthStencil && list.StageConstants().hasRenderTargetCountSlot != 0) {
        entries[kDepthReadEntry] = CopySurfaceState(surfaces, &t.depthStencil.stencilState).offset & ~kEntryKeep;
    }
    // The entries are gathered locally and written in one go, so unused ones reach the table as
    // zero instead of whatever the reserved memory held.
    std::memcpy(table.cpuAddress, entries, sizeof entries);
    fixed.bindingTable = table;

    // The packet's place in the command buffer is remembered along with its contents, as the pixel
    // stage's current binding-table pointer.
    const ReservedSpace pointer = buffer.Reserve(PacketBytes(Packet::StageTablesPixel));
    WritePacket(pointer.cpuAddress, Packet::StageTablesPixel)[1] = table.offset & kTablePointerMask;
    list.StageConstants().pixelBindingTablePointer = pointer;
    list.State().constantsDirty = 1;

    EmitDepthPackets(list, buffer, t);
    // The render targets no longer need restoring, since they have just been emitted, but the
    // scissors are marked for it.
    fixed.stateRestoreMask = (fixed.stateRestoreMask & ~restore_bit::kRenderTargets) | restore_bit::kScissors;
}

}  // namespace

// Returns room for a table, first moving to a larger surface-state buffer if the table and the
// given number of surface states do not both fit. Callers must therefore take offsets for the
// table's entries only after this call.
ReservedSpace AllocateBindingTable(List& list, CommandBuffer& buffer, std::uint32_t surfaceStates,
                                   std::uint32_t entries)
{
    SurfaceStateBuffer& surfaces = list.SurfaceStates();
    const std::uint32_t stateBytes = surfaceStates * kSurfaceStateBytes;
    if (!surfaces.Fits(entries, stateBytes)) {
        // The flushes are recorded ahead of the new base address, so they stand between it and the
        // commands that used the old one.
        for (std::uint32_t flush : kHeapMoveFlushes) {
            EmitFlush(buffer, flush);
        }
        // Asks for twice the larger of the two needs: ten entries and no surface states give 2 *
        // 40 = 80 bytes.
        surfaces.Grow(2 * std::max(4 * entries, stateBytes));
        list.StateBaseAddressLocation() =
            EmitSurfaceStateBaseAddress(list.GetAdapter(), buffer, surfaces.Current()->GpuAddress());
    }
    return surfaces.ReserveBindingTable(entries);
}

// The count is checked before anything is read or changed, so a rejected call leaves the previous
// binding and its saved copy as they were.
void DdiOmSetRenderTargets(List& list, std::uint32_t count, const pd::D3D12DDI_CPU_DESCRIPTOR_HANDLE* targets,
                           std::uint32_t singleRange, const pd::D3D12DDI_CPU_DESCRIPTOR_HANDLE* depthStencil)
{
    list.RequireRecording();
    if (count > kRenderTargetBindingSlots) {
        Throw(E_INVALIDARG);
    }
    FixedFunctionState& fixed = list.FixedFunction();
    // A replay binds the list's own saved copies again.
    const Targets t = ReadTargets(DescriptorReads(list.GetDevice(), fixed.replaying == 0), count, targets,
                                  singleRange != 0, depthStencil);
    // During a replay the saved state is itself the source, so it is left alone and only the
    // packets and tables are made anew.
    if (fixed.replaying == 0) {
        SaveRenderTargets(fixed, t);
    }
    SetRenderTargets(list, t);
}

}  // namespace VANTO
