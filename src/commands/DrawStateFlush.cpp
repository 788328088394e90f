// The draw-state flush, in the order the hardware needs it.
#include "commands/DrawStateFlush.h"

#include "commands/Bundles.h"
#include "commands/CommandList.h"
#include "commands/DrawInstrumentation.h"
#include "commands/Draws.h"
#include "commands/FixedFunctionState.h"
#include "commands/PacketWriters.h"
#include "commands/PendingTransitions.h"
#include "commands/PipelineSwitchPackets.h"
#include "commands/PipelineVariants.h"
#include "commands/RootArguments.h"
#include "commands/StageConstants.h"
#include "entry/Adapter.h"
#include "pipeline/PipelineState.h"
#include "pipeline/RootSignature.h"
#include "platform/ddi/CommandListShapes.h"
#include "platform/ddi/DeviceShapes.h"

#include <bit>
#include <cstring>

namespace VANTO {

namespace {

using List = CommandListRyl9;
namespace pd = platform::ddi;
namespace sh = platform::ddi::shape;

constexpr std::uint32_t kStreamOutputFlush = 0x00100000;
constexpr std::uint32_t kStreamOutputPacketBytes = 32;
constexpr unsigned kSampleCountDword = 8;
constexpr std::uint32_t kRootSlotClearBytes = 8;

// The entry of the adapter's own direct table, the one the application's calls reach.
template <typename Shape>
pd::Pfn<Shape> Entry(const List& list, unsigned slot)
{
    // The cast checks nothing: Shape must be the signature that belongs to the slot, so change the
    // two together at each call.
    return reinterpret_cast<pd::Pfn<Shape>>(DirectEntry(list, slot));
}

// Holds the replay flag for one replay, also when an entry throws past its own catch.
class ReplayScope {
public:
    // The flag is set and cleared, not counted: a scope nested in another would end the outer
    // replay early.
    explicit ReplayScope(FixedFunctionState& fixed) : fixed_(fixed) { fixed_.replaying = 1; }
    ~ReplayScope() { fixed_.replaying = 0; }
    ReplayScope(const ReplayScope&) = delete;
    ReplayScope& operator=(const ReplayScope&) = delete;

private:
    FixedFunctionState& fixed_;
};

const GraphicsStage& VertexStage(const PipelineState& pipeline)
{
    return pipeline.stages[static_cast<unsigned>(ShaderStage::Vertex)];
}

// Step 1 of the stage-state flush: a block that an earlier draw filled with other view-instancing
// values is not written again; the vertex stage takes a fresh one.
void RenewViewInstancingBlock(List& list, const PipelineState& pipeline)
{
    std::uint32_t packed = 0;
    // Fills packed as well as returning the view count; the two are the first words of the block
    // compared below.
    const std::uint32_t views = GetActiveViewCount(list, pipeline, &packed);
    const GraphicsStage& vertex = VertexStage(pipeline);
    const StageConstantLayout& layout = vertex.constantLayout;
    if (views == 0 || layout.stage.present == 0) {
        return;
    }
    StageConstantRecord& record = list.StageConstants().stages[static_cast<unsigned>(ShaderStage::Vertex)];
    const std::uint32_t wanted[3] = {views, packed, 0};
    std::uint32_t stored[3] = {};
    for (unsigned k = 0; k < 3; ++k) {
        // A word the record does not hold reads as 0.
        stored[k] = ReadStageConstant(record, layout, layout.stage, k).value_or(0);
    }
    // The wanted count is not 0 here, so a stored 0 means that no earlier draw filled the block
    // and it can be used as it is. Stored {2, p, 0} against wanted {2, p, 0} is kept as well;
    // against {4, q, 0} it is renewed.
    if (stored[0] == 0 || std::memcmp(stored, wanted, sizeof wanted) == 0) {
        return;
    }
    // The old block still belongs to an earlier draw, so the record is marked in use before the
    // renewal.
    record.inUse = 1;
    RenewStageConstants(list, ShaderStage::Vertex, vertex, pipeline.extraConstant);
}

}  // namespace

// Every step tests its flag here first, so that a draw with nothing to do calls none of them.
PipelineState& PrepareDraw(List& list, PipelineState& bound)
{
    // Taken before anything can return, so a draw uses one index on this path. PrepareDrawInline
    // takes it itself when it skips this function, which keeps the numbering the same either way.
    const std::uint64_t drawIndex = list.TakeCommandIndex();
    if (!list.Pending().Empty()) {
        FlushPendingTransitions(list);
    }
    // The choice comes before the hooks so that the tool sees the identifier and the packets of
    // the variant. From here on use pipeline, not bound; a variant is also bound to the list, so
    // steps that read boundPipelineState agree with it.
    PipelineState& pipeline = SelectsItself(bound) ? bound : SelectDrawPipeline(list, bound);
    const Adapter& adapter = list.GetAdapter();
    const InstrumentationBridge& hooks = adapter.Instrumentation();
    if (hooks.HookEnable() != 0) {
        CallDrawHook(hooks, list.GetDevice(), pipeline.pipelineId, list.ListIdentifier(), drawIndex);
        EmitInstrumentedShaderPackets(hooks, list.GetDevice(), list, pipeline, drawIndex);
    }
    list.SwitchPipelineMode(PipelineMode::ThreeD);
    // Asked after the switch, not before, so that state the switch marks as pending is flushed by
    // this draw.
    if (NothingToFlushAfterModeSwitch(list, pipeline)) {
        return pipeline;
    }
    // A reference, not a snapshot: each test below sees the masks as the steps before it left
    // them.
    const FixedFunctionState& fixed = list.FixedFunction();
    if (fixed.stateRestoreMask != 0) {
        ReplayClobberedState(list);
    }
    // Called without a flag test of its own, since view instancing and heap slots can need work
    // with no flag raised.
    FlushGraphicsStageState(list, pipeline);
    if (fixed.streamOutputMask != 0) {
        EmitStreamOutputBuffers(list);
    }
    if (list.State().sampleCountPending != 0) {
        UpdateSampleCountField(list);
    }
    if (fixed.deferredPacketsPending != 0) {
        FlushDeferredPackets(list);
    }
    const RecordingState& state = list.State();
    if (state.pipelineTraits != state.lastPipelineTraits && adapter.Switches().workaround) {
        ApplyTraitsWorkaround(list);
    }
    if (state.boundPipelineState != nullptr && state.boundPipelineState->rootSlotToClear != kNoRootSlot) {
        ClearPipelineRootSlot(list);
    }
    if (fixed.depthStencilPresent != 0) {
        RefitViewportsToDepthBuffer(list);
    }
    return pipeline;
}

void FlushGraphicsStageState(List& list, PipelineState& pipeline)
{
    // Renewing blocks and refreshing slots can change the stage constants, so both come before the
    // packets and binding tables that are built from them.
    if (UsesViewInstancing(pipeline)) {
        RenewViewInstancingBlock(list, pipeline);
    }
    RefreshStageConstantSlots(list, pipeline);
    EmitStageConstantsWhenDirty(list, pipeline);
}

void EmitStageConstantsWhenDirty(List& list, const PipelineState& pipeline)
{
    RecordingState& state = list.State();
    if (state.constantsDirty != 0) {
        // Lowered before emitting, so a change marked during the emission is kept for the next
        // flush. The root arguments are marked in use at the same time, as the packets below are
        // built from them.
        state.constantsDirty = 0;
        state.rootArgumentsInUse = 1;
        EmitStageConstantPackets(list, list.RootArguments().graphicsRootSignature, pipeline);
        EmitStageBindingTables(list, pipeline);
    }
}

// The setters clear their own bits as they write, so the mask is read again before each one: binding
// render targets asks for the scissors, which then follow in the same replay.
void ReplayClobberedState(List& list)
{
    FixedFunctionState& fixed = list.FixedFunction();
    // Returns before the scope exists, so the replay flag is raised only when there is something
    // to replay.
    if (fixed.stateRestoreMask == 0) {
        return;
    }
    const pd::D3D12DDI_HCOMMANDLIST handle = list.Handle();
    const auto due = [&fixed](std::uint32_t bits) { return (fixed.stateRestoreMask & bits) != 0; };
    ReplayScope scope(fixed);
    if (due(restore_bit::kTopology)) {
        Entry<sh::IaSetTopology>(list, 24)(handle, list.Draw().topology);
    }
    if (due(restore_bit::kVertexBuffer0)) {
        Entry<sh::IaSetVertexBuffers>(list, 46)(handle, 0, 1, &fixed.vertexBuffer0);
    }
    if (due(restore_bit::kRenderTargets)) {
        // The saved descriptors lie contiguous: one handle with the single-range flag names them all.
        const pd::D3D12DDI_CPU_DESCRIPTOR_HANDLE targets{reinterpret_cast<std::size_t>(fixed.renderTargets.data())};
        // These handles point into the list's own saved copies, not into an application heap.
        const pd::D3D12DDI_CPU_DESCRIPTOR_HANDLE depth{reinterpret_cast<std::size_t>(&fixed.depthStencil)};
        // A count of 0 or an absent depth buffer is passed as a null handle, which unbinds rather
        // than naming stale saved records.
        Entry<sh::OmSetRenderTargets>(list, 48)(handle, fixed.renderTargetCount,
                                                fixed.renderTargetCount != 0 ? &targets : nullptr, 1,
                                                fixed.depthStencilPresent != 0 ? &depth : nullptr);
    }
    // Has to stay below the render targets: a scissor bit raised by that entry would otherwise
    // wait for the next draw.
    if (due(restore_bit::kScissors)) {
        Entry<sh::RsSetScissorRects>(list, 26)(handle, fixed.scissorCount, fixed.scissors.data());
    }
    if (due(restore_bit::kViewports)) {
        Entry<sh::RsSetViewports>(list, 25)(handle, fixed.viewportCount, fixed.viewports.data());
    }
    if (due(restore_bit::kBlendFactor)) {
        Entry<sh::OmSetBlendFactor>(list, 27)(handle, fixed.blendFactor);
    }
}

void EmitStreamOutputBuffers(List& list)
{
    FixedFunctionState& fixed = list.FixedFunction();
    if (fixed.streamOutputMask == 0) {
        return;
    }
    CommandBuffer& buffer = list.CurrentCommandBuffer();
    // Mask 5 writes slots 0 and 2. The mask is only read here, not cleared.
    for (unsigned slot = 0; slot < kMaxStreamOutputSlots; ++slot) {
        if ((fixed.streamOutputMask & (1u << slot)) == 0) {
            continue;
        }
        const std::optional<ReservedSpace>& image = fixed.streamOutputPackets[slot];
        if (image && image->cpuAddress != nullptr) {
            buffer.ReserveAndCopy(image->cpuAddress, kStreamOutputPacketBytes);
        } else {
            // A slot whose bit is set but which has no image still gets its packet, so the
            // hardware does not keep the slot's previous buffer.
            EmitPacket(buffer, Packet::StreamOutputBuffer);
        }
    }
    // One flush after the last slot covers all the packets of the loop.
    EmitFlush(buffer, kStreamOutputFlush);
}

void UpdateSampleCountField(List& list)
{
    RecordingState& state = list.State();
    const PipelineState* pipeline = state.boundPipelineState;
    const std::optional<ReservedSpace>& table = list.FixedFunction().bindingTable;
    // The field is written only for a multisampled pipeline and an existing binding table that the
    // CPU can reach.
    if (pipeline != nullptr && pipeline->sampleCount > 1 && state.sampleCountPending != 0 && table &&
        table->cpuAddress != nullptr) {
        // bit_width - 1 is the base-2 logarithm for a power of two: 4 samples have width 3, so the
        // logarithm is 2 and the field becomes 128; 8 samples give 192. Multiplying by 64 puts the
        // value at bit 6.
        const auto log2Samples = static_cast<std::uint32_t>(std::bit_width(pipeline->sampleCount) - 1);
        std::uint32_t& field = table->Dwords()[kSampleCountDword];
        field = 0;
        field = (64u * log2Samples) & ~0x3Fu;
    }
    // Lowered even when nothing was written, so a single-sampled pipeline does not bring each
    // later draw back here.
    state.sampleCountPending = 0;
}

void FlushDeferredPackets(List& list)
{
    FixedFunctionState& fixed = list.FixedFunction();
    // With no packets stored the flag stays raised, and the request stands until there are some.
    if (fixed.deferredPacketsPending == 0 || fixed.deferredPackets.empty()) {
        return;
    }
    const auto bytes = static_cast<std::uint32_t>(fixed.deferredPackets.size() * sizeof(DeferredPacket));
    list.CurrentCommandBuffer().ReserveAndCopy(fixed.deferredPackets.data(), bytes);
    // Only the flag is reset; the packets stay stored. Raising the flag again, as
    // DdiDiscardResource does, is therefore enough to have them written once more.
    fixed.deferredPacketsPending = 0;
}

void ApplyTraitsWorkaround(List& list)
{
    RecordingState& state = list.State();
    // PrepareDraw has tested this already; the step repeats it so that it also holds when called
    // by itself.
    if (!list.GetAdapter().Switches().workaround || state.pipelineTraits == state.lastPipelineTraits) {
        return;
    }
    state.lastPipelineTraits = state.pipelineTraits;
    // Traits 0x361AF need the workaround. 0x360AF do not, because none of the bits in 0x9F00 is
    // set.
    const bool on = TraitsNeedWorkaround(state.pipelineTraits);
    // The register is written only when the state flips: traits can change many times with the
    // same answer and record nothing.
    if ((state.traitsWorkaroundActive != 0) != on) {
        EmitRegister7000Switch(list, on);
        state.traitsWorkaroundActive = on ? 1 : 0;
    }
}

// A parameter the bound root signature does not have is left alone: the application may bind another
// root signature than the pipeline's, and the write would leave the block.
void ClearPipelineRootSlot(List& list)
{
    const PipelineState* pipeline = list.State().boundPipelineState;
    const RootSignature* rootSignature = list.RootArguments().graphicsRootSignature;
    if (pipeline == nullptr || pipeline->rootSlotToClear == kNoRootSlot || rootSignature == nullptr) {
        return;
    }
    const std::vector<std::uint32_t>& offsets = rootSignature->ParameterOffsets();
    // The index is checked before it is used. The sum is 64-bit so that a large offset cannot
    // wrap: in a block of 64 bytes offset 56 passes and offset 60 does not.
    if (pipeline->rootSlotToClear >= offsets.size() ||
        std::uint64_t{offsets[pipeline->rootSlotToClear]} + kRootSlotClearBytes > rootSignature->ArgumentBlockSize()) {
        return;
    }
    // The writable block is asked for only once the write is known to fit.
    const ReservedSpace block = GetWritableGraphicsRootArguments(list, *rootSignature);
    std::memset(block.cpuAddress + offsets[pipeline->rootSlotToClear], 0, kRootSlotClearBytes);
}

void RefitViewportsToDepthBuffer(List& list)
{
    FixedFunctionState& fixed = list.FixedFunction();
    const std::optional<ReservedSpace>& output = list.State().pixelOutputCopy;
    if (!list.GetAdapter().Setting(46, 6) || fixed.depthStencilPresent == 0 || !output ||
        output->cpuAddress == nullptr) {
        return;
    }
    const std::uint32_t dw1 = output->Dwords()[1];
    // Goes on only with bit 3 set and bit 1 clear: a low nibble of 0x8 passes, 0xA does not.
    if ((dw1 & 0x2) != 0 || (dw1 & 0x8) == 0) {
        return;
    }
    const SurfaceExtent depth = DepthBufferExtent(fixed);
    // One dimension falling short is enough: a viewport extent of 1920 by 1080 over a depth buffer
    // of 1920 by 1000 is encoded again, while 1920 by 1080 returns here.
    if (depth.width >= fixed.viewportExtent[0] && depth.height >= fixed.viewportExtent[1]) {
        return;
    }
    list.CurrentCommandBuffer().Reserve(0, 2 * PacketBytes(Packet::SfClipViewportPointers));
    // Encodes from the saved viewport array, the same one that ReplayClobberedState hands to the
    // viewport entry.
    EncodeViewports(list, fixed.viewportCount, fixed.viewports.data(), true);
}

}  // namespace VANTO
