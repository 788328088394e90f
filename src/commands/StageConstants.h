// Stage constants: each graphics stage's block of driver constants in the list's binding-state buffer,
// the five stage constant packets that point the stages at their root arguments, driver constants
// and root constant buffers, the split of the push-constant space among the stages, hull and geometry
// constants through binding tables, and the per-stage binding-table pointers. A block that a constant
// packet referenced is never written again: the next update takes a new one.
#pragma once

#include "commands/CommandBuffer.h"
#include "commands/CommandListFwd.h"
#include "commands/PacketTable.h"
#include "commands/ReservedSpace.h"
#include "pipeline/PipelineState.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace VANTO {

class RootSignature;

// A stage and a packet of its own.
struct StagePacket {
    ShaderStage stage;
    Packet packet;
};

// The list's record of one stage's current block.
struct StageConstantRecord {
    std::optional<ReservedSpace> block;   // none while the stage has no rows
    std::uint8_t inUse = 0;               // a constant packet points at the block
    std::uint32_t rows = 0;
};

struct StageConstantState {
    std::array<StageConstantRecord, kShaderStageCount> stages{};   // by ShaderStage
    std::uint8_t hasRenderTargetCountSlot = 0;
    std::array<std::optional<ReservedSpace>, kShaderStageCount> pushConstantAllocation{};
    std::uint32_t pushConstantStageMask = 0;   // the stages the space was split for
    std::optional<ReservedSpace> hullConstantPacket;
    std::optional<ReservedSpace> geometryConstantPacket;
    std::uint32_t pixelPushConstantCounter = 0;
    std::optional<ReservedSpace> pixelBindingTablePointer;   // written by render-target binding
};

// The update family: a new block when the current one is in use or the rows changed, then the present
// slots: the data block's 64-bit value at offset 8, the pixel stage's render-target count, the caller's
// c (low) and d (high), the value e and the extra constant a.
using StageData = std::vector<std::uint8_t>;
void UpdatePixelStageConstants(CommandListRyl9& list, const StageConstantLayout& layout, const StageData& data,
                               std::uint32_t c, std::uint32_t d, std::uint64_t e, std::uint32_t a);
void UpdateVertexStageConstants(CommandListRyl9& list, const StageConstantLayout& layout, const StageData& data,
                                std::uint32_t c, std::uint32_t d, std::uint64_t e, std::uint32_t a);
void UpdateGeometryStageConstants(CommandListRyl9& list, const StageConstantLayout& layout, const StageData& data,
                                  std::uint32_t c, std::uint32_t d, std::uint64_t e, std::uint32_t a);
void UpdateHullStageConstants(CommandListRyl9& list, const StageConstantLayout& layout, const StageData& data,
                              std::uint32_t c, std::uint32_t d, std::uint64_t e, std::uint32_t a);
void UpdateDomainStageConstants(CommandListRyl9& list, const StageConstantLayout& layout, const StageData& data,
                                std::uint32_t c, std::uint32_t d, std::uint64_t e, std::uint32_t a);
// The data block's offset of the value slot's value, and the block's 64-bit value at an offset (0 past
// its end).
inline constexpr std::uint32_t kStageValueOffset = 40;
std::uint64_t StageDataValue(const StageData& data, std::uint32_t offset);
// An update of a stage from its own data: c and d 0, e the data's value at kStageValueOffset.
void RenewStageConstants(CommandListRyl9& list, ShaderStage stage, const GraphicsStage& info, std::uint32_t a);
// Each stage of the pipeline so, with its extra constant, in the order of the constant packets.
void RenewPipelineStageConstants(CommandListRyl9& list, const PipelineState& pipeline);

// A dword of a stage's current block at a slot's position plus next; nothing (and no write) when the
// stage has no block or the position lies outside the layout's table or the block.
std::optional<std::uint32_t> ReadStageConstant(const StageConstantRecord& record, const StageConstantLayout& layout,
                                               const ConstantSlot& slot, unsigned next);
void WriteStageConstant(const StageConstantRecord& record, const StageConstantLayout& layout, const ConstantSlot& slot,
                        unsigned next, std::uint32_t value);

// size bytes at the next 32-byte boundary of the binding-state buffer, which grows by the request alone.
ReservedSpace AllocateConstantSpace(CommandListRyl9& list, std::uint32_t size);

// The bound shader-resource heap's base into every stage block with a heap slot: blocks in use whose
// stored base differs are rebuilt first. Nothing to do for a pipeline without such a slot.
void RefreshStageConstantSlots(CommandListRyl9& list, const PipelineState& pipeline);
inline bool HasHeapSlots(const PipelineState& pipeline)
{
    std::uint32_t present = 0;
    for (const GraphicsStage& stage : pipeline.stages) {
        present |= stage.constantLayout.heap.present;
    }
    return present != 0;
}

// The five constant packets (vertex, hull, domain, geometry, pixel) for the stages of this and the
// previous pipeline; stages no longer bound get an empty packet.
void EmitStageConstantPackets(CommandListRyl9& list, const RootSignature* rootSignature,
                              const PipelineState& pipeline);
// The fill family: root arguments in buffer 1, the stage's block in buffer 2 (the block is in use from
// then on), the stage's root constant buffers in buffers 3 and 2.
void FillVertexConstantPacket(CommandListRyl9& list, std::uint32_t* packet, const GraphicsStage& info,
                              std::uint32_t rootUnits, std::uint64_t rootAddress);
void FillHullConstantPacket(CommandListRyl9& list, std::uint32_t* packet, const GraphicsStage& info,
                            std::uint32_t rootUnits, std::uint64_t rootAddress);
void FillDomainConstantPacket(CommandListRyl9& list, std::uint32_t* packet, const GraphicsStage& info,
                              std::uint32_t rootUnits, std::uint64_t rootAddress);
void FillGeometryConstantPacket(CommandListRyl9& list, std::uint32_t* packet, const GraphicsStage& info,
                                std::uint32_t rootUnits, std::uint64_t rootAddress);
void FillPixelConstantPacket(CommandListRyl9& list, std::uint32_t* packet, const GraphicsStage& info,
                             std::uint32_t rootUnits, std::uint64_t rootAddress);

// The five push-constant allocation packets, each with DW1 0; then the split of the space among the
// stages of mask (pixel, vertex, geometry, hull, domain), written into those packets in place.
void EmitPushConstantAllocation(CommandListRyl9& list);
void PartitionPushConstants(CommandListRyl9& list, std::uint32_t mask);

// Hull and geometry constants through binding tables, and the binding-table pointer refresh.
void EmitStageBindingTables(CommandListRyl9& list, const PipelineState& pipeline);

}  // namespace VANTO
