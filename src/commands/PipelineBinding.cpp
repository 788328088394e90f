/*
 * Binds a pipeline state to a command list and writes the packets that move the hardware from the
 * previous pipeline to the new one. A pipeline with a background build is first swapped for its
 * finished build, and binding stops if the result is already bound. Root-table values are then
 * carried over where the workaround applies, and the compute or graphics path writes its packets
 * into the list's buffer for that mode. Both paths leave their results in the list's recording
 * state, which the next bind reads to decide what it can skip, blank or switch off. The
 * bound-pipeline pointer changes last.
 */
#include "commands/PipelineBinding.h"

#include "commands/CommandList.h"
#include "commands/GraphicsStateReplay.h"
#include "commands/PipelineSwitchPackets.h"
#include "commands/PipelineTransitions.h"
#include "commands/RootArguments.h"
#include "commands/StageConstants.h"
#include "entry/Adapter.h"
#include "entry/ddi/HandleLookup.h"
#include "pipeline/BackgroundCompilation.h"
#include "pipeline/PipelineState.h"
#include "pipeline/RootSignature.h"
#include "pipeline/ShaderObject.h"
#include "platform/ddi/RootSignatureArgs.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <utility>
#include <vector>

namespace VANTO {

namespace {

using List = CommandListRyl9;
namespace pd = platform::ddi;

// Recorded as the previous stage mask when the list had no pipeline before or a compute one. It
// has bits above the five stage bits.
constexpr std::uint32_t kNoGraphicsBefore = 0x7FFF;
constexpr std::uint32_t kAlwaysPartitioned = 0x3;   // pixel and vertex
constexpr std::uint32_t kStageBits = 0x1F;
constexpr std::uint32_t kInitialisationBits = 0x3;

// The pixel-output packet: its 4 dwords, the output bit of dword 1, the render-target count binding
// keeps in byte 13, and the bits a render-target-count slot takes over.
constexpr std::uint32_t kPixelOutputBytes = 16;
constexpr std::uint32_t kPixelOutputBit = 1u << 2;
// Bits 4:2, so this range includes the output bit (bit 2): clearing it turns output off too.
constexpr std::uint32_t kRenderTargetCountSlotBits = 0x1C;
constexpr unsigned kRenderTargetCountByte = 13;
constexpr std::uint32_t kAllTargets = 255;

// The traits a graphics binding computes; bit 17 is the workaround shader set's.
constexpr std::uint32_t kBindingTraits = 0x3FFF0;
constexpr std::uint32_t kShaderSetTrait = 1u << 17;

enum class TraitWord : std::uint8_t { PixelOutput, PixelControl, PixelDispatch, Raster, Blend };
// Set when (word & mask) == value, or != value where `differs` says so.
struct TraitRule {
    unsigned bit;
    TraitWord word;
    std::uint32_t mask;
    std::uint32_t value;
    // Inverts the test. Rule 10 has value 0 and differs set, so its trait is on when either of
    // bits 27:26 is set.
    bool differs;
};
// The rules fill bits 4 to 16. With bit 17 they make up exactly kBindingTraits, so a new rule
// outside that range would not be cleared on the next bind.
constexpr TraitRule kTraitRules[] = {
    {4, TraitWord::PixelOutput, 1u << 3, 1u << 3, false},
    {5, TraitWord::PixelOutput, 1u << 2, 1u << 2, false},
    {6, TraitWord::PixelControl, 1u << 5, 1u << 5, false},
    {7, TraitWord::PixelControl, 1u << 31, 1u << 31, false},
    {8, TraitWord::PixelControl, 1u << 28, 1u << 28, false},
    {9, TraitWord::PixelControl, 1u << 29, 1u << 29, false},
    {10, TraitWord::PixelControl, 3u << 26, 0, true},
    {11, TraitWord::Blend, 1u << 31, 1u << 31, false},
    {12, TraitWord::Blend, 1u << 27, 1u << 27, false},
    {13, TraitWord::PixelDispatch, 3u << 19, 1u << 19, true},
    {14, TraitWord::PixelDispatch, 3u << 21, 2u << 21, true},
    {15, TraitWord::PixelDispatch, 1u, 1u, false},
    {16, TraitWord::Raster, 7u << 18, 0, false},
};

std::uint32_t Word(const PipelineState& p, TraitWord word)
{
    switch (word) {
    case TraitWord::PixelOutput:
        // A packet too short to have dword 1 reads as 0, which leaves traits 4 and 5 clear.
        return p.pixelOutput.size() > 1 ? p.pixelOutput[1] : 0;
    case TraitWord::PixelControl:
        return p.pixelShaderControl;
    case TraitWord::PixelDispatch:
        return p.pixelDispatchEnable;
    case TraitWord::Raster:
        return p.rasterWord;
    case TraitWord::Blend: {
        std::uint32_t first = 0;
        std::memcpy(&first, p.blendRecord.data(), sizeof first);
        return first;
    }
    }
    return 0;
}

// Either initialisation bit set: a running initialisation holds the build mutex until it is done.
void WaitForInitialisation(PipelineState& p)
{
    if ((p.initialisationBits & kInitialisationBits) != 0) {
        // The guard protects nothing here. Taking the mutex blocks until the initialising thread
        // lets go, and it is released at once.
        std::lock_guard wait(p.buildMutex);
    }
}

void MarkBound(PipelineState& p)
{
    WaitForInitialisation(p);
    p.everBound.exchange(1);
    if (UsesBackgroundBuild(p)) {
        // Also only a wait: the shared lock is granted once no thread holds the state lock
        // exclusively, then dropped at the end of this block.
        std::shared_lock wait(p.link.stateLock);
    }
}

// Step 1: the optimised pipeline once it is built; otherwise its build is scheduled.
PipelineState& ResolveBackgroundBuild(List& list, PipelineState& p)
{
    if (!UsesBackgroundBuild(p)) {
        return p;
    }
    // A different object here is the finished build, and it is bound in place of p. Otherwise p
    // itself is bound now, and a later call with the same pipeline can pick up the build.
    if (PipelineState& bound = BoundPipeline(p); &bound != &p) {
        return bound;
    }
    if (p.IsGraphics()) {
        ScheduleGraphicsPipelineBuild(list.GetDevice(), p, false);
    } else {
        ScheduleComputePipelineBuild(list.GetDevice(), p, false);
    }
    return p;
}

// Root-table values recorded under the previous pipeline's programs (or the root signature) go to the
// new pipeline's programs and are converted again for the parameter's slot.
void RemapRootArguments(List& list, const PipelineState& previous, const PipelineState& next)
{
    RootArgumentState& root = list.RootArguments();
    RootSignature& rootSignature = *root.graphicsRootSignature;
    // An index must be valid in both arrays, so the shorter one sets the limit.
    const std::size_t parameters = std::min(rootSignature.Parameters().size(), rootSignature.ParameterOffsets().size());
    // Values are gathered before any is stored, because the second loop inserts keys into the same
    // per-parameter maps the first one searches.
    std::vector<std::pair<std::uint32_t, std::uint64_t>> carried;
    for (const auto& [index, values] : root.rootRemap) {
        if (index >= parameters) {
            continue;
        }
        // The value is looked up under the previous pipeline's program key if the parameter has
        // one, otherwise under the root signature's own key.
        const RootRemapKey key =
            ProgramRemapKey(rootSignature, index, &previous).value_or(RootSignatureRemapKey(rootSignature));
        if (const auto found = values.find(key); found != values.end()) {
            carried.emplace_back(index, found->second);
        }
    }
    for (const auto& [index, value] : carried) {
        const ReservedSpace block = GetWritableGraphicsRootArguments(list, rootSignature);
        list.State().constantsDirty = 1;
        // A compute pipeline adds no keys, but the value is still stored in the parameter's slot
        // below.
        if (next.IsGraphics()) {
            auto& values = root.rootRemap[index];
            values[RootSignatureRemapKey(rootSignature)] = value;
            if (const auto key = ProgramRemapKey(rootSignature, index, &next)) {
                values[*key] = value;
            }
        }
        StoreRootDescriptorTable(rootSignature, index, block, pd::D3D12DDI_GPU_DESCRIPTOR_HANDLE{value});
    }
}

void BindCompute(List& list, PipelineState& p)
{
    MarkBound(p);
    CommandBuffer& buffer = list.ModeBuffer(PipelineMode::Compute);
    if (list.CurrentMode() == PipelineMode::Compute) {
        EmitPipelineStateBlock(p.selectBlock, list, buffer);
    }
    EmitComputeInterfaceDescriptor(p.dispatchState, list, buffer);
    list.State().interfaceDescriptorWritten = 1;
    // The last dispatch data was laid out for the previous kernel.
    list.State().computeRootArgumentsDirty = 1;
    list.FoldDependency(std::max(p.requirementValues[0], p.requirementValues[1]));
    // Compute and graphics bindings are kept apart, so binding one kind leaves the other's pointer
    // in place.
    list.Binding().compute = &p;
}

// Orders two places in the buffer by chunk, then by offset. With the last primitive at chunk 2,
// offset 0x80, a packet at chunk 2, offset 0x40 comes before it and may have been used. With no
// primitive yet, the answer is true.
bool LiesAfterLastPrimitive(const ReservedSpace& space, const std::optional<ReservedSpace>& primitive)
{
    return !primitive || space.chunkIndex > primitive->chunkIndex ||
           (space.chunkIndex == primitive->chunkIndex && space.offset > primitive->offset);
}

// Step 5: vertex elements no draw used become no-ops; then the new pipeline's packet.
void EmitVertexElements(List& list, const PipelineState& p, CommandBuffer& buffer)
{
    RecordingState& state = list.State();
    if (state.vertexElements && state.vertexElements->cpuAddress != nullptr &&
        LiesAfterLastPrimitive(*state.vertexElements, state.primitiveLocation)) {
        std::memset(state.vertexElements->cpuAddress, 0, 8 * state.vertexElementCount + 4);
    }
    state.vertexElements.reset();
    state.vertexElementCount = 0;
    if (p.vertexElements.empty()) {
        return;
    }
    // The header's low byte is the packet's dword count minus 2, and each element takes two dwords
    // after the header. A low byte of 5 means 7 dwords: (5 + 1) / 2 = 3 elements, and 8 * 3 + 4 =
    // 28 bytes.
    const std::uint32_t count = ((p.vertexElements[0] & 0xFF) + 1) / 2;
    const std::uint32_t bytes = 8 * count + 4;
    if (bytes > 4 * p.vertexElements.size()) {
        return;   // a packet shorter than its header says is not copied
    }
    // The place and count are remembered so that the next bind can blank this packet if no
    // primitive follows it.
    state.vertexElements = buffer.ReserveAndCopy(p.vertexElements.data(), bytes);
    state.vertexElementCount = count;
}

// Steps 6 and 7: the render-target count the list's last copy carries decides whether output stays on.
void EmitPixelOutput(List& list, const PipelineState& p, CommandBuffer& buffer)
{
    RecordingState& state = list.State();
    std::uint32_t targets = 0;
    if (state.pixelOutputCopy && state.pixelOutputCopy->cpuAddress != nullptr) {
        // Must be read before the new copy replaces pixelOutputCopy below. Without an earlier copy
        // the count stays 0 and is handled as zero targets.
        targets = std::to_integer<std::uint32_t>(state.pixelOutputCopy->cpuAddress[kRenderTargetCountByte]);
    }
    // Starts as zeros, so a short or empty pipeline packet is padded to the full 16 bytes.
    std::uint32_t packet[4] = {};
    if (!p.pixelOutput.empty()) {
        std::memcpy(packet, p.pixelOutput.data(), std::min<std::size_t>(sizeof packet, 4 * p.pixelOutput.size()));
    }
    // Only counts 0 and 255 can switch output off, each unless the pipeline has its own keep flag;
    // a count of 4 leaves the bit alone. A render-target count override rules out both cases.
    const bool clear = (packet[1] & kPixelOutputBit) != 0 && p.renderTargetCountOverride == 0 &&
                       ((targets == 0 && p.keepsOutputAtZeroTargets == 0) ||
                        (targets == kAllTargets && p.keepsOutputAtAllTargets == 0));
    const ReservedSpace copy = buffer.ReserveAndCopy(packet, kPixelOutputBytes);
    // The edits go into the list's copy, so the pipeline's own packet stays unchanged for later
    // binds.
    std::uint32_t* dw = copy.Dwords();
    if (clear) {
        dw[1] &= ~kPixelOutputBit;
    }
    if (p.stages[static_cast<unsigned>(ShaderStage::Pixel)].constantLayout.stage.present != 0) {
        dw[1] &= ~kRenderTargetCountSlotBits;
    }
    state.pixelOutputCopy = copy;
}

void BindGraphics(List& list, PipelineState& p, PipelineState* previous)
{
    Adapter& adapter = list.GetAdapter();
    RecordingState& state = list.State();
    CommandBuffer& buffer = list.ModeBuffer(PipelineMode::ThreeD);
    // A compute pipeline before this one counts as none, so the transition, the stage mask and the
    // blend comparison below all treat this as a first graphics bind.
    const PipelineState* previousGraphics = previous != nullptr && previous->IsGraphics() ? previous : nullptr;

    MarkBound(p);
    if (list.CurrentMode() == PipelineMode::ThreeD) {
        EmitPipelineStateBlock(p.selectBlock, list, buffer);
    }
    // A recorded segment never changes again, so the copy runs unlocked.
    buffer.AppendSegment(PipelineTransition(p, previousGraphics, adapter));

    StageConstantState& constants = list.StageConstants();
    // The list's current mask is part of the union, so a bind can add stages but not drop them.
    // With 0x3 partitioned, a pipeline with 0x13 repartitions to 0x13; a following one with 0x3
    // still yields 0x13 and writes nothing.
    const std::uint32_t mask = (p.stageMask & kStageBits) | constants.pushConstantStageMask | kAlwaysPartitioned;
    if (mask != constants.pushConstantStageMask) {
        EmitPushConstantAllocation(list);
        PartitionPushConstants(list, mask);
        constants.pushConstantStageMask = mask;
    }

    EmitVertexElements(list, p, buffer);
    EmitPixelOutput(list, p, buffer);
    EmitStageStates(p, list, buffer);

    state.stageMask = p.stageMask;
    state.previousStageMask = previousGraphics != nullptr ? previousGraphics->stageMask : kNoGraphicsBefore;
    // Bit 0 of the comparison set means the blend state already in effect can stay.
    if (previousGraphics == nullptr || (CompareBlendStates(previousGraphics->blendRecord, p.blendRecord) & 1u) == 0) {
        EmitBlendState(p, list, buffer);
    }
    state.pipelineModeByte = p.modeByte;
    state.sampleCountPending = p.sampleCount > 1 ? 1 : 0;

    list.FoldDependency(std::max(p.requirementValues[0], p.requirementValues[1]));
    list.Binding().graphics = &p;
    if (adapter.Switches().workaround) {
        // Replaces bits 17:4 and keeps the other trait bits, which binding does not compute.
        state.pipelineTraits = (state.pipelineTraits & ~kBindingTraits) | PipelineTraitBits(p, adapter);
    }
}

}  // namespace

bool UsesBackgroundBuild(const PipelineState& pipeline) { return pipeline.CompileMode() == kCompileWithRebuild; }

void EmitPipelineStateBlock(const PipelineSelectBlock& block, List& list, CommandBuffer& buffer)
{
    // Blocks are compared by address, not content, so another pipeline's block is written even if
    // it is identical.
    if (list.State().lastPipelineBlock != &block) {
        EmitPipelineSelectBlock(block, list, buffer, false, false);
    }
}

std::uint32_t PipelineTraitBits(const PipelineState& pipeline, Adapter& adapter)
{
    std::uint32_t bits = 0;
    for (const TraitRule& rule : kTraitRules) {
        const bool equal = (Word(pipeline, rule.word) & rule.mask) == rule.value;
        // For rule 13, a field value of 1 in bits 20:19 gives equal = true and differs = true, so
        // the bit stays 0; a field value of 2 sets bit 13.
        bits |= (equal != rule.differs ? 1u : 0u) << rule.bit;
    }
    const ShaderObject* pixel = pipeline.description.pixel;
    if (adapter.PixelShaderMatches().AdmitsShader(pixel != nullptr ? pixel->HandleMemory() : nullptr)) {
        bits |= kShaderSetTrait;
    }
    return bits;
}

void SetPipelineState(List& list, PipelineState& pipeline)
{
    PipelineState& p = ResolveBackgroundBuild(list, pipeline);
    RecordingState& state = list.State();
    PipelineState* previous = state.boundPipelineState;
    // Compared after the background build is resolved, so setting the same pipeline again still
    // rebinds once its finished build takes over.
    if (&p == previous) {
        return;
    }
    if (state.variantCache.pipeline != &p) {
        // The cached variant belongs to one pipeline, so a change of pipeline empties it.
        state.variantCache = {0, &p, nullptr};
    }
    // The remap dereferences the graphics root signature and looks values up by the previous
    // graphics pipeline, so both must exist.
    if (list.GetAdapter().Switches().rootRemap && list.RootArguments().graphicsRootSignature != nullptr &&
        previous != nullptr && previous->IsGraphics()) {
        RemapRootArguments(list, *previous, p);
    }
    if (p.GetKind() == PipelineState::Kind::Compute) {
        BindCompute(list, p);
    } else if (p.IsGraphics()) {
        BindGraphics(list, p, previous);
    }
    // Until here the field still names the old pipeline, so the steps above run with the previous
    // binding in the list's state.
    state.boundPipelineState = &p;
}

void DdiSetPipelineState(List& list, pd::D3D12DDI_HPIPELINESTATE pipeline)
{
    list.RequireRecording();
    SetPipelineState(list, GetExistingObject(pipeline));
}

void DdiSetPipelineState1(List& list, pd::D3D12DDI_HSTATEOBJECT stateObject)
{
    list.RequireRecording();
    // Only records the state object; no packets are written and the bound pipeline stays as it is.
    list.State().stateObject = GetObjectFromHandle(stateObject);
}

}  // namespace VANTO
