// The state flush between a draw's entry and its primitive packet: one fixed order of steps, each of
// which tests a flag or mask first and writes nothing in the common case. Pending transitions, the
// pipeline variant, the instrumentation hooks, the 3D mode, the state internal work overwrote (applied
// again through the list's own DDI entries), the stage constants and binding tables, stream-output
// buffers, the sample-count field, deferred packets, the traits workaround, the pipeline's root slot
// and the viewports against a smaller depth buffer.
#pragma once

#include "commands/CommandListFwd.h"

#include <cstdint>

namespace VANTO {

class PipelineState;

// Steps 2-14 of a draw whose counts and pipeline passed the checks: takes the draw index, flushes, and
// answers the pipeline state the primitive is written for (a variant of bound, or bound itself).
PipelineState& PrepareDraw(CommandListRyl9& list, PipelineState& bound);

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
