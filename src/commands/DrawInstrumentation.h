// What draws give the instrumentation tool: a call per draw, and with its hooks enabled each draw's own
// copies of the pipeline's shader-state packets, whose kernels the tool may replace by its own.
#pragma once

#include "commands/CommandListFwd.h"

#include <cstdint>

namespace VANTO {

class Device;
class InstrumentationBridge;
class PipelineState;

// The tool's draw hook, while the hook table's enable byte and callback context are both set. The
// metacommand path calls it too.
void CallDrawHook(const InstrumentationBridge& hooks, Device& device, std::uint64_t pipelineId, std::uint64_t listId,
                  std::uint64_t drawIndex);

// With the hooks enabled: the stage packets of the pipeline's stages (vertex, geometry, hull, domain,
// pixel) copied into the list, each kernel address replaced where the tool answers a substitute.
void EmitInstrumentedShaderPackets(const InstrumentationBridge& hooks, Device& device, CommandListRyl9& list,
                                   const PipelineState& pipeline, std::uint64_t drawIndex);

}  // namespace VANTO
