// Record once, copy on bind: the first time any list enters the 3D pipeline with a graphics pipeline
// state bound, the state's pre-encoded packets are recorded into the state's own buffer; every entry
// afterwards, on any list, copies that recording into the list's command buffer, followed by the
// packets that depend on the list (register pairs, stage state, blend and depth-stencil state).
#pragma once

#include "commands/CommandBuffer.h"
#include "commands/CommandListFwd.h"

namespace VANTO {

class Adapter;
class PipelineState;

// The full-state recording of a graphics pipeline state, made under its mutex on first use.
const CommandSegment& FullStateRecording(PipelineState& state, const Adapter& adapter);

void ReplayGraphicsPipelineState(PipelineState& state, CommandListRyl9& list, CommandBuffer& buffer);

// The state's blend record copied into the list's blend-state buffer and the pointer packet naming it.
void EmitBlendState(const PipelineState& state, CommandListRyl9& list, CommandBuffer& buffer);

// The constant blocks of the five stages (vertex, hull, domain, geometry, pixel) from the state's
// layouts and data.
void EmitStageStates(PipelineState& state, CommandListRyl9& list, CommandBuffer& buffer);

}  // namespace VANTO
