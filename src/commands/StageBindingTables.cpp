// Hull and geometry constants through binding tables, and the refresh of the stages' binding-table
// pointers.
#include "commands/CommandList.h"
#include "commands/PacketWriters.h"
#include "commands/PipelineSwitchPackets.h"
#include "commands/StageConstants.h"
#include "entry/Adapter.h"
#include "resources/views/SurfaceState.h"

#include <cstring>

namespace VANTO {

namespace {

using List = CommandListRyl9;

constexpr std::uint32_t kSurfaceMoveFlush = 0x00100404;
constexpr std::uint32_t kBufferSurfaceDw0 = 0x87FD4000;   // a raw buffer, identity channel selects in DW7
constexpr std::uint32_t kIdentitySelects = 0x09770000;
constexpr std::uint32_t kIdentitySelectsKeep = 0xF977FFFF;
constexpr std::uint32_t kTablePointerMask = 0xFFE0;
constexpr std::uint32_t kEntryMask = ~0x3Fu;
constexpr std::uint32_t kStageTableBytes = 2 * kSurfaceStateBytes;

// The GPU address of a constant packet's buffer: DW[low] bits 31:5 and DW[low + 1] bits 15:0.
std::uint64_t BufferAddress(const std::uint32_t* packet, unsigned low)
{
    return (std::uint64_t{packet[low + 1] & 0xFFFFu} << 32) | (packet[low] & ~0x1Fu);
}

void WriteBufferSurface(const ReservedSpace& space, std::uint64_t address, std::uint32_t units)
{
    SurfaceState state{};
    state.dw[0] = kBufferSurfaceDw0;
    state.dw[7] = (state.dw[7] & kIdentitySelectsKeep) | kIdentitySelects;
    SetSurfaceBaseAddress(state, address);
    SetBufferSizeFields(state, units * 32 - 1);
    std::memcpy(space.cpuAddress, &state, sizeof state);
}

// The surface-state heap moves to a new chunk with room for twice the need: a new surface-state base,
// and the render targets' binding table again in the new chunk.
void MoveSurfaceStates(List& list, CommandBuffer& buffer, std::uint32_t need)
{
    EmitFlush(buffer, kSurfaceMoveFlush);
    SurfaceStateBuffer& surfaces = list.SurfaceStates();
    surfaces.Grow(2 * need);
    list.StateBaseAddressLocation() =
        EmitSurfaceStateBaseAddress(list.GetAdapter(), buffer, surfaces.Current()->GpuAddress());
    FixedFunctionState& fixed = list.FixedFunction();
    const ReservedSpace table = surfaces.ReserveBindingTable(kRenderTargetBindingSlots);
    for (unsigned slot = 0; slot < kRenderTargetBindingSlots; ++slot) {
        std::uint32_t entry = 0;
        if (slot < fixed.renderTargetCount) {
            const std::optional<ReservedSpace>& copy = fixed.renderTargetSurfaceStates[slot];
            entry = CopySurfaceState(surfaces, copy ? copy->cpuAddress : nullptr).offset & kEntryMask;
        }
        std::memcpy(table.cpuAddress + 4 * slot, &entry, sizeof entry);
    }
}

// A 2-entry binding table of the stage's root arguments (buffer 1 of its constant packet) and driver
// constants (buffer 2), the stage's binding-table pointer, and its constant packet emptied.
void BindConstantsThroughTable(List& list, CommandBuffer& buffer, const std::optional<ReservedSpace>& constantPacket,
                               Packet constantsRow, Packet pointer)
{
    if (!constantPacket || constantPacket->cpuAddress == nullptr) {
        return;
    }
    std::uint32_t* constants = constantPacket->Dwords();
    SurfaceStateBuffer& surfaces = list.SurfaceStates();
    const ReservedSpace table = surfaces.ReserveBindingTable(2);
    const ReservedSpace states = surfaces.ReserveSurfaceStates(kStageTableBytes);
    WriteBufferSurface(states, BufferAddress(constants, 5), constants[1] >> 16);
    ReservedSpace second = states;
    second.cpuAddress += kSurfaceStateBytes;
    second.offset += kSurfaceStateBytes;
    WriteBufferSurface(second, BufferAddress(constants, 7), constants[2] & 0xFFFFu);
    const std::uint32_t entries[2] = {states.offset & kEntryMask, second.offset & kEntryMask};
    std::memcpy(table.cpuAddress, entries, sizeof entries);
    EmitPacket(buffer, pointer)[1] = table.offset & kTablePointerMask;
    WritePacket(constantPacket->cpuAddress, constantsRow);
}

}  // namespace

void EmitStageBindingTables(List& list, const PipelineState& pipeline)
{
    CommandBuffer& buffer = list.CurrentCommandBuffer();
    const bool hull = pipeline.hullConstantsThroughBindingTable != 0;
    const bool geometry = pipeline.geometryConstantsThroughBindingTable != 0;
    StageConstantState& stages = list.StageConstants();
    if (hull || geometry) {
        const std::uint32_t flagged = (hull ? 1u : 0u) + (geometry ? 1u : 0u);
        if (!list.SurfaceStates().Fits(2 * flagged, kStageTableBytes * flagged)) {
            MoveSurfaceStates(list, buffer, kStageTableBytes * flagged);
        }
        if (hull) {
            BindConstantsThroughTable(list, buffer, stages.hullConstantPacket, Packet::HsConstants,
                                      Packet::StageTablesHull);
        }
        if (geometry) {
            BindConstantsThroughTable(list, buffer, stages.geometryConstantPacket, Packet::GsConstants,
                                      Packet::StageTablesGeometry);
        }
    }
    if (!list.GetAdapter().Switches().bindingTableRefresh) {
        return;
    }
    const RecordingState& state = list.State();
    const std::uint32_t mask = state.stageMask | state.previousStageMask;
    const auto has = [mask](ShaderStage stage) { return (mask & (1u << static_cast<unsigned>(stage))) != 0; };
    if (has(ShaderStage::Vertex)) {
        EmitPacket(buffer, Packet::StageTablesVertex);
    }
    if (has(ShaderStage::Hull) && !hull) {
        EmitPacket(buffer, Packet::StageTablesHull);
    }
    if (has(ShaderStage::Domain)) {
        EmitPacket(buffer, Packet::StageTablesDomain);
    }
    if (has(ShaderStage::Geometry) && !geometry) {
        EmitPacket(buffer, Packet::StageTablesGeometry);
    }
    if (has(ShaderStage::Pixel)) {
        std::optional<ReservedSpace>& last = stages.pixelBindingTablePointer;
        if (last && last->cpuAddress != nullptr) {
            last = buffer.ReserveAndCopy8(last->cpuAddress);
        } else {
            EmitPacket(buffer, Packet::StageTablesPixel);
        }
    }
}

}  // namespace VANTO
