// The state flush between a draw's entry and its primitive packet: one fixed order of steps, each of
// which tests a flag or mask first and writes nothing in the common case. Pending transitions, the
// pipeline variant, the instrumentation hooks, the 3D mode, the state internal work overwrote (applied
// again through the list's own DDI entries), the stage constants and binding tables, stream-output
// buffers, the sample-count field, deferred packets, the traits workaround, the pipeline's root slot
// and the viewports against a smaller depth buffer.
#pragma once

#include "commands/CommandList.h"
#include "commands/Draws.h"
#include "commands/PipelineVariants.h"
#include "commands/StageConstants.h"
#include "entry/Adapter.h"
#include "pipeline/PipelineState.h"

#include <cstdint>

namespace VANTO {

inline constexpr std::uint32_t kNoRootSlot = 0xFFFFFFFF;

// Steps 2-14 of a draw whose counts and pipeline passed the checks: takes the draw index, flushes, and
// answers the pipeline state the primitive is written for (a variant of bound, or bound itself).
PipelineState& PrepareDraw(CommandListRyl9& list, PipelineState& bound);

// The flags every step after the mode switch tests, read in one pass.
[[gnu::always_inline]] inline bool NothingToFlushAfterModeSwitch(CommandListRyl9& list, const PipelineState& pipeline)
{
    const FixedFunctionState& fixed = list.FixedFunction();
    const RecordingState& state = list.State();
    const PipelineState* bound = state.boundPipelineState;
    const std::uint32_t pending = fixed.stateRestoreMask | fixed.streamOutputMask | state.constantsDirty |
                                  state.sampleCountPending | fixed.deferredPacketsPending |
                                  fixed.depthStencilPresent | (state.pipelineTraits ^ state.lastPipelineTraits);
    return pending == 0 && !UsesViewInstancing(pipeline) && !HasHeapSlots(pipeline) &&
           (bound == nullptr || bound->rootSlotToClear == kNoRootSlot);
}

// The common draw, where no step has anything to do: nothing pending, no variant to choose, no
// instrumentation, the 3D mode prepared and nothing changed since the last draw.
[[gnu::always_inline]] inline bool DrawFlushesNothing(CommandListRyl9& list, const PipelineState& bound)
{
    return list.Pending().Empty() && SelectsItself(bound) && list.GetAdapter().Instrumentation().HookEnable() == 0 &&
           list.InPreparedMode(PipelineMode::ThreeD) && NothingToFlushAfterModeSwitch(list, bound);
}

// PrepareDraw, with the common case tested inline.
[[gnu::always_inline]] inline PipelineState& PrepareDrawInline(CommandListRyl9& list, PipelineState& bound)
{
    if (DrawFlushesNothing(list, bound)) {
        list.TakeCommandIndex();
        return bound;
    }
    return PrepareDraw(list, bound);
}

// The pipeline a draw runs with: a variant of bound when one applies, bound to the list; else bound.
PipelineState& SelectDrawPipeline(CommandListRyl9& list, PipelineState& bound);

// The view-instancing constants, the stage heap slots, and the constant packets and binding tables
// when anything they read changed. Indirect draws run it too.
void FlushGraphicsStageState(CommandListRyl9& list, PipelineState& pipeline);
// The constant packets and binding tables when the stage constants or root arguments changed.
void EmitStageConstantsWhenDirty(CommandListRyl9& list, const PipelineState& pipeline);

// The single steps; each reads the list's bound pipeline state where it needs one.
void ReplayClobberedState(CommandListRyl9& list);
void EmitStreamOutputBuffers(CommandListRyl9& list);
void UpdateSampleCountField(CommandListRyl9& list);
void FlushDeferredPackets(CommandListRyl9& list);
void ApplyTraitsWorkaround(CommandListRyl9& list);
void ClearPipelineRootSlot(CommandListRyl9& list);
void RefitViewportsToDepthBuffer(CommandListRyl9& list);

// The workaround register's condition on a traits word.
constexpr bool TraitsNeedWorkaround(std::uint32_t t)
{
    const bool a = (t & 0x18) == 0x18 && (t & 0x40) != 0;
    return (t & 0x36086) == 0x36086 && (a || (t & 0x29) == 0x29) && (t & 0x9F00) != 0;
}

}  // namespace VANTO
