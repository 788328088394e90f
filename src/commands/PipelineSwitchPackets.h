// The packets written around a change of pipeline mode: the pipeline select with its flushes and the
// configuration register, the state-base-address packet, the first-stage entry allocation, the
// compute front-end state, the workaround-register sequence and the compute-state reset.
#pragma once

#include "commands/CommandBuffer.h"
#include "commands/CommandListFwd.h"
#include "commands/PipelineSelectBlock.h"

#include <array>
#include <cstdint>

namespace VANTO {

class Adapter;

inline constexpr std::uint32_t kStateBaseAddressBytes = 76;

// The 19-dword state-base-address packet with the cache-policy fields of the hardware-description
// record; the writer adds the addresses.
void EncodeStateBaseAddress(std::uint32_t* packet, const std::uint32_t* hardwareDescription);

// A state-base-address packet from the template whose surface-state base (DW4-5, modify bit set) is
// surfaceBase; under settings word 37 bit 30 shortened to 16 dwords.
ReservedSpace EmitSurfaceStateBaseAddress(const Adapter& adapter, CommandBuffer& buffer, std::uint64_t surfaceBase);

// The list's state-base-address packet, once, when its surface-state buffer holds a chunk: the surface
// states are addressed from that chunk. Its location becomes the list's.
void EmitStateBaseAddress(CommandListRyl9& list, CommandBuffer& buffer);

// The select dword with its flushes (when the hardware pipeline changes, or always with force), then
// the configuration write when it is needed; markTransition sets bit 15 of this one select.
void EmitPipelineSelectBlock(const PipelineSelectBlock& block, CommandListRyl9& list, CommandBuffer& buffer,
                             bool force, bool markTransition);
void EmitPipelineSwitchFlush(const PipelineSelectBlock& block, CommandBuffer& buffer, bool switching,
                             bool registersNeeded);
// Emits a freshly built block for a pipeline.
void EmitBuiltPipelineSelect(HardwarePipeline pipeline, CommandListRyl9& list, CommandBuffer& buffer, bool force);

void EmitDcFlushTextureInvalidate(CommandBuffer& buffer);

// The first stage's entry count from the adapter's values, and its four entry-allocation packets.
inline constexpr std::uint32_t kMaxFirstStageEntries = 352;
std::uint32_t FirstStageEntryCount(const Adapter& adapter);
void EmitEntryAllocation(std::uint32_t count, CommandBuffer& buffer);

// The compute front-end state again (after the last one the list wrote), or the pipeline's interface
// descriptor when the front-end state is no longer valid.
void EmitComputeFrontEndState(const std::array<std::uint32_t, 36>& dispatchState, CommandListRyl9& list,
                              CommandBuffer& buffer);
// The front-end state and interface descriptor of a prepared dispatch state, sharing the list's
// front-end state and descriptor block when it can (ComputeKernelLaunch.cpp).
void EmitComputeInterfaceDescriptor(const std::array<std::uint32_t, 36>& dispatchState, CommandListRyl9& list,
                                    CommandBuffer& buffer);

// Both into the current mode's buffer (mode 0 when the list has none).
void EmitRegister7000Switch(CommandListRyl9& list, bool on);
void EmitComputeStateReset(CommandListRyl9& list);

}  // namespace VANTO
