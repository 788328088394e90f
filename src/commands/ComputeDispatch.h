// Direct compute dispatch (slot 4) and the steps indirect execution shares with it: the per-dispatch
// data the kernel reads, and the walker with its instrumentation calls and trailing flush.
#pragma once

#include "commands/CommandListFwd.h"

#include <cstdint>

namespace VANTO {

class Device;
class InstrumentationBridge;
class PipelineState;
class RootSignature;

// Pending transitions are flushed first; a list without a compute pipeline state, a state built
// without a program or a zero group count records nothing more.
void DdiDispatch(CommandListRyl9& list, std::uint32_t x, std::uint32_t y, std::uint32_t z);

// Writes new dispatch data unless the last one still holds: root arguments unchanged and, for a kernel
// that reads the descriptor heap's address, the same heap bound.
void PrepareComputeDispatchData(CommandListRyl9& list, const RootSignature* rootSignature, PipelineState& pipeline);

// The tool's calls, the walker patched with the group counts and the list's descriptor and data, and
// the trailing compute-state flush.
void EmitComputeDispatch(CommandListRyl9& list, PipelineState& pipeline, std::uint32_t x, std::uint32_t y,
                         std::uint32_t z);

// True, with the replacement kernel's offset, when the tool substitutes the kernel.
bool QueryInstrumentationKernel(const InstrumentationBridge& bridge, Device& device, std::uint64_t kernelHash,
                                std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
                                std::uint32_t& replacement);

}  // namespace VANTO
