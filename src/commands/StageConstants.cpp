// The stage blocks of driver constants and the five stage constant packets.
#include "commands/StageConstants.h"

#include "commands/CommandList.h"
#include "commands/PacketWriters.h"
#include "commands/RootArguments.h"
#include "entry/Adapter.h"
#include "entry/device/Device.h"
#include "pipeline/RootSignature.h"

#include <cstring>

namespace VANTO {

namespace {

using List = CommandListRyl9;

constexpr std::uint32_t kRowBytes = 32;
constexpr std::uint32_t kConstantBlockAlignment = 32;
constexpr std::uint32_t kAddressOffset = 8;    // of the data block: the address slot's value
constexpr std::uint32_t kRenderTargetCountByte = 13;   // of the pixel-output copy
constexpr std::uint32_t kConstantPacketsRoom = 228;
constexpr std::uint32_t kPixelReemissionPeriod = 50;
constexpr std::uint32_t kKeepsEmptyPixelPacket = 1u << 8;   // of the pixel-shader control word

// The stages in the order of their constant packets.
constexpr StagePacket kConstantPacketOrder[] = {
    {ShaderStage::Vertex, Packet::VsConstants},   {ShaderStage::Hull, Packet::HsConstants},
    {ShaderStage::Domain, Packet::DsConstants},   {ShaderStage::Geometry, Packet::GsConstants},
    {ShaderStage::Pixel, Packet::PsConstants},
};

constexpr unsigned Index(ShaderStage stage) { return static_cast<unsigned>(stage); }
constexpr std::uint32_t Bit(ShaderStage stage) { return 1u << Index(stage); }

// A constant packet's buffer: the length field and the address dwords.
struct ConstantBuffer {
    unsigned lengthDword;
    unsigned lengthShift;
    unsigned addressDword;
};
constexpr ConstantBuffer kBuffers[4] = {{1, 0, 3}, {1, 16, 5}, {2, 0, 7}, {2, 16, 9}};

// Addresses with bits 4:0 cleared in the low dword, bits 47:32 in the high one.
void SetBuffer(std::uint32_t* packet, unsigned index, std::uint32_t length, std::uint64_t address)
{
    const ConstantBuffer& b = kBuffers[index];
    const std::uint32_t field = 0xFFFFu << b.lengthShift;
    packet[b.lengthDword] = (packet[b.lengthDword] & ~field) | ((length << b.lengthShift) & field);
    packet[b.addressDword] = static_cast<std::uint32_t>(address) & ~0x1Fu;
    packet[b.addressDword + 1] = static_cast<std::uint32_t>(address >> 32) & 0xFFFFu;
}

void SetControl(const List& list, std::uint32_t* packet)
{
    packet[0] = (packet[0] & ~0x7F00u) | ((list.GetAdapter().Switches().constantControl & 0x7F) << 8);
}

// The block's byte offset of a slot's position (plus `next` positions), or nothing when the position
// lies outside the layout's table or the block.
std::optional<std::uint32_t> SlotOffset(const StageConstantLayout& layout, const ConstantSlot& slot, unsigned next)
{
    const std::uint64_t position = std::uint64_t{slot.position} + next;
    if (slot.present == 0 || position >= layout.positions.size()) {
        return std::nullopt;
    }
    const std::uint32_t offset = layout.positions[position][0];
    if (std::uint64_t{offset} + 4 > std::uint64_t{layout.rows} * kRowBytes) {
        return std::nullopt;
    }
    return offset;
}

void WriteDword(const StageConstantRecord& record, const StageConstantLayout& layout, const ConstantSlot& slot,
                unsigned next, std::uint32_t value)
{
    const std::optional<std::uint32_t> offset = SlotOffset(layout, slot, next);
    if (record.block && offset) {
        std::memcpy(record.block->cpuAddress + *offset, &value, sizeof value);
    }
}

// 64-bit values take two positions: the low dword, then the high one sign-extended from bit 47.
void WriteQword(const StageConstantRecord& record, const StageConstantLayout& layout, const ConstantSlot& slot,
                std::uint64_t value)
{
    const std::uint64_t canonical = CanonicalAddress(value);
    WriteDword(record, layout, slot, 0, static_cast<std::uint32_t>(canonical));
    WriteDword(record, layout, slot, 1, static_cast<std::uint32_t>(canonical >> 32));
}

std::uint64_t ReadQword(const StageConstantRecord& record, const StageConstantLayout& layout, const ConstantSlot& slot)
{
    std::uint32_t dw[2] = {};
    for (unsigned i = 0; i < 2; ++i) {
        const std::optional<std::uint32_t> offset = SlotOffset(layout, slot, i);
        if (record.block && offset) {
            std::memcpy(&dw[i], record.block->cpuAddress + *offset, sizeof dw[i]);
        }
    }
    return (std::uint64_t{dw[1]} << 32) | dw[0];
}

std::uint32_t RenderTargetCount(List& list)
{
    const std::optional<ReservedSpace>& copy = list.State().pixelOutputCopy;
    if (!copy || copy->cpuAddress == nullptr) {
        return 0;
    }
    return std::to_integer<std::uint32_t>(copy->cpuAddress[kRenderTargetCountByte]);
}

// A new block when the current one is in use or the rows changed; the constants are changed either
// way. The record when it has a block for the slots, else null: no slot is written then.
StageConstantRecord* RenewBlock(List& list, ShaderStage stage, const StageConstantLayout& layout)
{
    StageConstantRecord& record = list.StageConstants().stages[Index(stage)];
    if (record.inUse != 0 || layout.rows != record.rows) {
        if (layout.rows != 0) {
            const std::uint32_t bytes = layout.rows * kRowBytes;
            const ReservedSpace block = AllocateConstantSpace(list, bytes);
            std::memset(block.cpuAddress, 0, bytes);
            record.block = block;
        } else {
            record.block.reset();
        }
        record.rows = layout.rows;
        record.inUse = 0;
    }
    list.State().constantsDirty = 1;
    if (stage == ShaderStage::Pixel) {
        list.StageConstants().hasRenderTargetCountSlot = layout.stage.present != 0 ? 1 : 0;
    }
    return record.block ? &record : nullptr;
}

void WriteSlots(List& list, ShaderStage stage, const StageConstantRecord& record, const StageConstantLayout& layout,
                const StageData& data, std::uint32_t c, std::uint32_t d, std::uint64_t e, std::uint32_t a)
{
    WriteQword(record, layout, layout.address, StageDataValue(data, kAddressOffset));
    if (stage == ShaderStage::Pixel) {
        WriteDword(record, layout, layout.stage, 0, RenderTargetCount(list));
    }
    WriteQword(record, layout, layout.caller, (std::uint64_t{d} << 32) | c);
    WriteQword(record, layout, layout.value, e);
    WriteDword(record, layout, layout.extra, 0, a);
}

void UpdateStage(List& list, ShaderStage stage, const StageConstantLayout& layout, const StageData& data,
                 std::uint32_t c, std::uint32_t d, std::uint64_t e, std::uint32_t a)
{
    if (const StageConstantRecord* record = RenewBlock(list, stage, layout)) {
        WriteSlots(list, stage, *record, layout, data, c, d, e, a);
    }
}

void FillConstantPacket(List& list, ShaderStage stage, std::uint32_t* packet, const GraphicsStage& info,
                        std::uint32_t rootUnits, std::uint64_t rootAddress)
{
    SetControl(list, packet);
    if (rootUnits != 0) {
        packet[1] |= (rootUnits & 0xFFFFu) << 16;
        SetBuffer(packet, 1, rootUnits, rootAddress);
    } else {
        std::memset(packet + 1, 0, 10 * sizeof(std::uint32_t));
    }
    StageConstantRecord& record = list.StageConstants().stages[Index(stage)];
    if (record.rows != 0 && record.block) {
        SetBuffer(packet, 2, record.rows, record.block->gpuAddress);
        record.inUse = 1;
    }
    const std::optional<ReservedSpace>& root = list.RootArguments().graphicsBlock;
    const RootSignature* rootSignature = list.RootArguments().graphicsRootSignature;
    for (unsigned k = 0; k < info.rootConstantBuffers.size(); ++k) {
        const RootConstantBufferEntry& entry = info.rootConstantBuffers[k];
        if (entry.length == 0 || !root || rootSignature == nullptr ||
            std::uint64_t{entry.rootOffset} + 8 > rootSignature->ArgumentBlockSize()) {
            continue;
        }
        std::uint64_t address = 0;
        std::memcpy(&address, root->cpuAddress + entry.rootOffset, sizeof address);
        if (address != 0) {
            SetBuffer(packet, k == 0 ? 3 : 2, entry.length, address + entry.addend);
        }
    }
}

// Every 50th constant flush with a pixel stage writes the pixel push-constant allocation again.
void ReemitPixelPushConstants(List& list)
{
    StageConstantState& stages = list.StageConstants();
    if (++stages.pixelPushConstantCounter < kPixelReemissionPeriod) {
        return;
    }
    stages.pixelPushConstantCounter = 0;
    std::optional<ReservedSpace>& last = stages.pushConstantAllocation[Index(ShaderStage::Pixel)];
    if (last && last->cpuAddress != nullptr) {
        last = list.CurrentCommandBuffer().ReserveAndCopy(last->cpuAddress, PacketBytes(Packet::PushConstantsPixel));
    }
}

// A pixel shader that reads nothing still gets one unit of the device's scratch buffer.
void GiveEmptyPixelPacketABuffer(List& list, const PipelineState& pipeline, std::uint32_t* packet)
{
    const bool exempt = (pipeline.pixelShaderControl & kKeepsEmptyPixelPacket) != 0;
    if (!list.GetAdapter().Switches().pixelEmptyPacketBuffer || exempt || packet[1] != 0 || packet[2] != 0) {
        return;
    }
    SetControl(list, packet);
    SetBuffer(packet, 3, 1, list.GetDevice().BufferSet().GpuAddress());
}

}  // namespace

std::uint64_t StageDataValue(const StageData& data, std::uint32_t offset)
{
    std::uint64_t value = 0;
    if (std::uint64_t{offset} + sizeof value <= data.size()) {
        std::memcpy(&value, data.data() + offset, sizeof value);
    }
    return value;
}

// The value slot's value is read only when the stage has a block: passed by value it would be loaded
// whole from the two halves the caller stored.
void RenewStageConstants(List& list, ShaderStage stage, const GraphicsStage& info, std::uint32_t a)
{
    const StageConstantLayout& layout = info.constantLayout;
    if (const StageConstantRecord* record = RenewBlock(list, stage, layout)) {
        WriteSlots(list, stage, *record, layout, info.constantData, 0, 0,
                   StageDataValue(info.constantData, kStageValueOffset), a);
    }
}

void RenewPipelineStageConstants(List& list, const PipelineState& pipeline)
{
    for (const StagePacket& order : kConstantPacketOrder) {
        RenewStageConstants(list, order.stage, pipeline.stages[Index(order.stage)], pipeline.extraConstant);
    }
}

void UpdatePixelStageConstants(List& list, const StageConstantLayout& layout, const StageData& data, std::uint32_t c,
                               std::uint32_t d, std::uint64_t e, std::uint32_t a)
{
    UpdateStage(list, ShaderStage::Pixel, layout, data, c, d, e, a);
}

void UpdateVertexStageConstants(List& list, const StageConstantLayout& layout, const StageData& data, std::uint32_t c,
                                std::uint32_t d, std::uint64_t e, std::uint32_t a)
{
    UpdateStage(list, ShaderStage::Vertex, layout, data, c, d, e, a);
}

void UpdateGeometryStageConstants(List& list, const StageConstantLayout& layout, const StageData& data,
                                  std::uint32_t c, std::uint32_t d, std::uint64_t e, std::uint32_t a)
{
    UpdateStage(list, ShaderStage::Geometry, layout, data, c, d, e, a);
}

void UpdateHullStageConstants(List& list, const StageConstantLayout& layout, const StageData& data, std::uint32_t c,
                              std::uint32_t d, std::uint64_t e, std::uint32_t a)
{
    UpdateStage(list, ShaderStage::Hull, layout, data, c, d, e, a);
}

void UpdateDomainStageConstants(List& list, const StageConstantLayout& layout, const StageData& data, std::uint32_t c,
                                std::uint32_t d, std::uint64_t e, std::uint32_t a)
{
    UpdateStage(list, ShaderStage::Domain, layout, data, c, d, e, a);
}

ReservedSpace AllocateConstantSpace(List& list, std::uint32_t size)
{
    return list.BindingStateBuffer().ReserveAligned(size, kConstantBlockAlignment);
}

void RefreshStageConstantSlots(List& list, const PipelineState& pipeline)
{
    std::optional<std::uint64_t> bound;   // asked once, and only when a stage has the slot
    bool compared = false;
    bool differs = false;
    for (const StagePacket& order : kConstantPacketOrder) {
        const GraphicsStage& info = pipeline.stages[Index(order.stage)];
        const StageConstantLayout& layout = info.constantLayout;
        if (layout.heap.present == 0) {
            continue;
        }
        if (!bound) {
            bound = BoundResourceHeapBase(list);
        }
        const std::uint64_t heap = *bound;
        StageConstantRecord& record = list.StageConstants().stages[Index(order.stage)];
        if (record.inUse != 0) {
            // One comparison decides for every stage of the call: they all hold the same base.
            if (!compared) {
                compared = true;
                differs = ReadQword(record, layout, layout.heap) != CanonicalAddress(heap);
            }
            if (differs) {
                RenewStageConstants(list, order.stage, info, 0);
            }
        }
        if (list.State().constantsDirty != 0) {
            WriteQword(record, layout, layout.heap, heap);
        }
    }
}

void EmitStageConstantPackets(List& list, const RootSignature* rootSignature, const PipelineState& pipeline)
{
    CommandBuffer& buffer = list.CurrentCommandBuffer();
    buffer.Reserve(0, kConstantPacketsRoom);
    const std::optional<ReservedSpace>& root = list.RootArguments().graphicsBlock;
    const std::uint32_t rootUnits = rootSignature != nullptr ? (rootSignature->ArgumentBlockSize() + 31) / 32 : 0;
    const std::uint64_t rootAddress = root ? root->gpuAddress : 0;
    RecordingState& state = list.State();
    const std::uint32_t mask = state.stageMask | state.previousStageMask;
    state.previousStageMask = state.stageMask;
    StageConstantState& stages = list.StageConstants();
    for (const StagePacket& order : kConstantPacketOrder) {
        if ((mask & Bit(order.stage)) == 0) {
            continue;
        }
        const bool bound = (state.stageMask & Bit(order.stage)) != 0;
        if (order.stage == ShaderStage::Pixel && bound && list.GetAdapter().Switches().pixelPushConstantReemission) {
            ReemitPixelPushConstants(list);
        }
        const ReservedSpace space = buffer.Reserve44();
        std::uint32_t* packet = WritePacket(space.cpuAddress, order.packet);
        if (bound) {
            const GraphicsStage& info = pipeline.stages[Index(order.stage)];
            FillConstantPacket(list, order.stage, packet, info, rootUnits, rootAddress);
            if (order.stage == ShaderStage::Pixel) {
                GiveEmptyPixelPacketABuffer(list, pipeline, packet);
            }
        }
        if (order.stage == ShaderStage::Hull) {
            stages.hullConstantPacket = space;
        } else if (order.stage == ShaderStage::Geometry) {
            stages.geometryConstantPacket = space;
        }
    }
}

void FillVertexConstantPacket(List& list, std::uint32_t* packet, const GraphicsStage& info, std::uint32_t rootUnits,
                              std::uint64_t rootAddress)
{
    FillConstantPacket(list, ShaderStage::Vertex, packet, info, rootUnits, rootAddress);
}

void FillHullConstantPacket(List& list, std::uint32_t* packet, const GraphicsStage& info, std::uint32_t rootUnits,
                            std::uint64_t rootAddress)
{
    FillConstantPacket(list, ShaderStage::Hull, packet, info, rootUnits, rootAddress);
}

void FillDomainConstantPacket(List& list, std::uint32_t* packet, const GraphicsStage& info, std::uint32_t rootUnits,
                              std::uint64_t rootAddress)
{
    FillConstantPacket(list, ShaderStage::Domain, packet, info, rootUnits, rootAddress);
}

void FillGeometryConstantPacket(List& list, std::uint32_t* packet, const GraphicsStage& info,
                                std::uint32_t rootUnits, std::uint64_t rootAddress)
{
    FillConstantPacket(list, ShaderStage::Geometry, packet, info, rootUnits, rootAddress);
}

void FillPixelConstantPacket(List& list, std::uint32_t* packet, const GraphicsStage& info, std::uint32_t rootUnits,
                             std::uint64_t rootAddress)
{
    FillConstantPacket(list, ShaderStage::Pixel, packet, info, rootUnits, rootAddress);
}

std::optional<std::uint32_t> ReadStageConstant(const StageConstantRecord& record, const StageConstantLayout& layout,
                                               const ConstantSlot& slot, unsigned next)
{
    const std::optional<std::uint32_t> offset = SlotOffset(layout, slot, next);
    if (!record.block || record.block->cpuAddress == nullptr || !offset) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    std::memcpy(&value, record.block->cpuAddress + *offset, sizeof value);
    return value;
}

void WriteStageConstant(const StageConstantRecord& record, const StageConstantLayout& layout, const ConstantSlot& slot,
                        unsigned next, std::uint32_t value)
{
    WriteDword(record, layout, slot, next, value);
}

}  // namespace VANTO
