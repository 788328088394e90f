// The draw entries and the packets they write.
#include "commands/Draws.h"

#include "commands/CommandList.h"
#include "commands/DrawStateFlush.h"
#include "commands/FixedFunctionState.h"
#include "commands/PacketWriters.h"
#include "commands/PendingTransitions.h"
#include "commands/StageConstants.h"
#include "pipeline/PipelineState.h"

#include <algorithm>
#include <array>

namespace VANTO {

namespace {

using List = CommandListRyl9;

constexpr std::uint32_t kIndexedAccess = 0x100;   // DW1 of an indexed draw
// The position WritePrimitive gives the instance count. ApplyViewInstancing patches the finished
// packet there, so the two must change together.
constexpr unsigned kInstanceCountDword = 4;
// The packed view indices take 2 bits each: at most four views.
constexpr std::uint32_t kMaxViews = 4;
// One bit for each of the four views: without the list-mask mode, no view is masked out.
constexpr std::uint32_t kAllViews = 0xF;
constexpr std::uint32_t kListMaskMode = 1;

// The hardware topology of each D3D primitive topology up to the last patch list; unlisted ones draw
// points.
constexpr std::uint32_t kLastTopology = 64;
constexpr std::array<std::uint8_t, kLastTopology + 1> kHardwareTopologies = [] {
    std::array<std::uint8_t, kLastTopology + 1> table{};
    // Entries that neither loop below touches, such as 0, 6 to 9 and 14 to 32, keep this value.
    table.fill(1);
    // Each row is a D3D topology followed by its hardware value. 5 maps to itself, and 10 to 13
    // move down by one.
    constexpr std::uint8_t kListed[][2] = {{1, 1},  {2, 2},   {3, 3},   {4, 4},   {5, 5},
                                           {10, 9}, {11, 10}, {12, 11}, {13, 12}};
    for (const auto& row : kListed) {
        table[row[0]] = row[1];
    }
    // Patch lists of 1-32 control points.
    for (std::uint32_t t = 33; t <= kLastTopology; ++t) {
        // 33 gives 32 and 64 gives 63, the largest value the 6-bit mask in EmitVfTopology lets
        // through.
        table[t] = static_cast<std::uint8_t>(t - 1);
    }
    return table;
}();

// The pipeline a draw with these counts runs with, or null when it records nothing.
PipelineState* DrawablePipeline(List& list, std::uint32_t count, std::uint32_t instances)
{
    PipelineState* bound = list.State().boundPipelineState;
    // These checks come before RequireRecording, so a draw that records nothing returns without
    // reaching it.
    if (bound == nullptr || !bound->IsGraphics() || count == 0 || instances == 0) {
        return nullptr;
    }
    list.RequireRecording();
    return bound;
}

// The fields go straight into the reservation.
[[gnu::always_inline]] inline void WritePrimitive(List& list, const PipelineState& pipeline, std::uint32_t access, std::uint32_t count,
                    std::uint32_t start, std::uint32_t instances, std::uint32_t startInstance, std::uint32_t base)
{
    const ReservedSpace space = list.ModeBuffer(PipelineMode::ThreeD).Reserve(PacketBytes(Packet::Primitive));
    std::uint32_t* dw = WritePacket(space.cpuAddress, Packet::Primitive);
    dw[1] = access;
    dw[2] = count;
    dw[3] = start;
    dw[4] = instances;
    dw[5] = startInstance;
    dw[6] = base;
    Keep(list.State().primitiveLocation, space);
    // This must come after the dwords are written, because ApplyViewInstancing multiplies the
    // instance count already in the packet.
    if (UsesViewInstancing(pipeline)) {
        ApplyViewInstancing(list, pipeline, space);
    }
}

}  // namespace

void DdiDrawInstanced(List& list, std::uint32_t vertexCount, std::uint32_t instanceCount, std::uint32_t startVertex,
                      std::uint32_t startInstance)
{
    if (PipelineState* bound = DrawablePipeline(list, vertexCount, instanceCount)) {
        // The packet uses the pipeline PrepareDrawInline returns, not the one passed in, so view
        // instancing is judged on the pipeline the state was prepared for.
        const PipelineState& pipeline = PrepareDrawInline(list, *bound);
        WritePrimitive(list, pipeline, 0, vertexCount, startVertex, instanceCount, startInstance, 0);
    }
}

void DdiDrawIndexedInstanced(List& list, std::uint32_t indexCount, std::uint32_t instanceCount,
                             std::uint32_t startIndex, std::int32_t baseVertex, std::uint32_t startInstance)
{
    if (PipelineState* bound = DrawablePipeline(list, indexCount, instanceCount)) {
        const PipelineState& pipeline = PrepareDrawInline(list, *bound);
        // A negative base vertex keeps its 32-bit pattern in the cast: -1 is written as
        // 0xFFFFFFFF.
        WritePrimitive(list, pipeline, kIndexedAccess, indexCount, startIndex, instanceCount, startInstance,
                       static_cast<std::uint32_t>(baseVertex));
    }
}

void DdiIaSetTopology(List& list, std::uint32_t topology)
{
    list.RequireRecording();
    FixedFunctionState& fixed = list.FixedFunction();
    // A replay writes the packet again but must not replace the application's saved topology.
    if (fixed.replaying == 0) {
        list.Draw().topology = topology;
    }
    EmitVfTopology(list, topology);
    // The hardware now has a current topology, so the next draw need not apply it again.
    fixed.stateRestoreMask &= ~restore_bit::kTopology;
}

void DdiDispatchRays(List& list, const void*)
{
    list.RequireRecording();
    FlushPendingTransitions(list);
    list.SwitchPipelineMode(PipelineMode::Compute);
}

void DdiRsSetShadingRateImage(List&, platform::ddi::D3D12DDI_HRESOURCE) {}

void DdiDispatchMesh(List& list, std::uint32_t x, std::uint32_t y, std::uint32_t z)
{
    list.RequireRecording();
    FlushPendingTransitions(list);
    // An empty dispatch still flushes the pending transitions, but leaves the pipeline mode as it
    // was.
    if (x == 0 || y == 0 || z == 0) {
        return;
    }
    list.SwitchPipelineMode(PipelineMode::ThreeD);
}

void EmitPrimitive(List& list, const PipelineState& pipeline, std::uint32_t vertexCount, std::uint32_t instanceCount,
                   std::uint32_t startVertex, std::uint32_t startInstance)
{
    // Writes the packet without the count checks or the state flush of DdiDrawInstanced, so the
    // caller must have done both.
    WritePrimitive(list, pipeline, 0, vertexCount, startVertex, instanceCount, startInstance, 0);
}

void EmitPrimitiveIndexed(List& list, const PipelineState& pipeline, std::uint32_t indexCount,
                          std::uint32_t instanceCount, std::uint32_t startIndex, std::int32_t baseVertex,
                          std::uint32_t startInstance)
{
    WritePrimitive(list, pipeline, kIndexedAccess, indexCount, startIndex, instanceCount, startInstance,
                   static_cast<std::uint32_t>(baseVertex));
}

std::uint32_t HardwareTopology(std::uint32_t topology)
{
    // The bound check keeps the table lookup in range for any 32-bit input.
    return topology <= kLastTopology ? kHardwareTopologies[topology] : 1u;
}

void EmitVfTopology(List& list, std::uint32_t topology)
{
    EmitPacket(list.ModeBuffer(PipelineMode::ThreeD), Packet::VfTopology)[1] = HardwareTopology(topology) & 0x3F;
}

std::uint32_t GetActiveViewCount(List& list, const PipelineState& pipeline, std::uint32_t* packed)
{
    // The list's mask counts only when the pipeline asks for it. Otherwise each view up to the
    // pipeline's count is active.
    const std::uint32_t mask = pipeline.viewInstancingMode == kListMaskMode ? list.State().viewInstanceMask : kAllViews;
    const std::uint32_t views = std::min(pipeline.viewInstanceCount, kMaxViews);
    std::uint32_t found = 0;
    for (std::uint32_t i = 0; i < views; ++i) {
        if ((mask & (1u << i)) == 0) {
            continue;
        }
        // Active views are packed without gaps, in ascending order. With four views and mask
        // 0b1010, view 1 adds 1 and view 3 adds 3 << 2 = 12, so packed is 13 and the result is 2.
        // Bits are only ORed in, so the caller must start from zero.
        if (packed != nullptr) {
            *packed |= i << (2 * found);
        }
        ++found;
    }
    return found;
}

void ApplyViewInstancing(List& list, const PipelineState& pipeline, const ReservedSpace& primitive)
{
    std::uint32_t packed = 0;
    const std::uint32_t views = GetActiveViewCount(list, pipeline, &packed);
    std::uint32_t* dw = primitive.Dwords();
    if (views == 0) {
        // The packet stays in the buffer but draws no instances, and the stage constants are left
        // alone.
        dw[kInstanceCountDword] = 0;
        return;
    }
    const StageConstantLayout& layout = pipeline.stages[static_cast<unsigned>(ShaderStage::Vertex)].constantLayout;
    if (layout.stage.present != 0) {
        const StageConstantRecord& record = list.StageConstants().stages[static_cast<unsigned>(ShaderStage::Vertex)];
        // The vertex stage gets the view count and the packed indices, from which an instance can
        // be matched to its view. The third constant is zero.
        const std::uint32_t values[3] = {views, packed, 0};
        for (unsigned k = 0; k < 3; ++k) {
            WriteStageConstant(record, layout, layout.stage, k, values[k]);
        }
    }
    // Three instances with two active views become six.
    dw[kInstanceCountDword] *= views;
}

}  // namespace VANTO
