// Binding a pipeline state on a command list. A pipeline whose background build finished is replaced
// by the optimised one, and one whose build has not started gets it scheduled; root-table values
// recorded under the previous pipeline's programs are carried over to the new one's; then the new
// pipeline's hardware state is written: for graphics the prepared transition block from the previous
// pipeline and the packets that depend on the list, for compute its interface descriptor.
#pragma once

#include "commands/CommandListFwd.h"
#include "platform/ddi/DdiHandles.h"

#include <cstdint>

namespace VANTO {

class Adapter;
class CommandBuffer;
class PipelineState;
struct PipelineSelectBlock;

// Slot 29: E_INVALIDARG for a null pipeline handle or a handle holding no pipeline.
void DdiSetPipelineState(CommandListRyl9& list, platform::ddi::D3D12DDI_HPIPELINESTATE pipeline);
// Slot 63: keeps the state object; writes nothing.
void DdiSetPipelineState1(CommandListRyl9& list, platform::ddi::D3D12DDI_HSTATEOBJECT stateObject);

void SetPipelineState(CommandListRyl9& list, PipelineState& pipeline);

// A pipeline whose replacement can be built in the background (compile mode 3).
bool UsesBackgroundBuild(const PipelineState& pipeline);

// The pipeline's select block, unless it is the one the list wrote last.
void EmitPipelineStateBlock(const PipelineSelectBlock& block, CommandListRyl9& list, CommandBuffer& buffer);

// Bits 4-17 of the list's pipeline traits, from the pipeline's pre-encoded pixel, raster and blend words.
std::uint32_t PipelineTraitBits(const PipelineState& pipeline, Adapter& adapter);

}  // namespace VANTO
