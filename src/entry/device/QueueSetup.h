// The writers of a new queue's set-up batches: the pipeline switch, the 3D default state, the base
// addresses of the device's windows and the scratch programming. Each reserves its packets in a batch
// buffer (their size plus the 4120 bytes of headroom, chaining to a new chunk when short).
#pragma once

#include "commands/CommandBuffer.h"
#include "commands/PipelineSelectBlock.h"

#include <cstdint>

namespace VANTO {

class AdapterRecord;
class Device;
class SystemRoutineBlock;

// The select dword alone; for compute, when bit 4 of the settings word at 840 is set, the 11-word
// compute part; then the configuration register write: three reservations.
void EmitPipelineSwitchBlock(BatchBuffer& batch, const PipelineSelectBlock& block, const AdapterRecord& record);
// The five per-stage table pointers, then the stage registers (bit 28 of the settings word at 840
// picks which).
void EmitStageStatePackets(BatchBuffer& batch, const AdapterRecord& record);
void EmitExtentPacket(BatchBuffer& batch);
// The device's flush and routine-address templates as one block, then the queue's scratch address.
void EmitSystemRoutineCommands(BatchBuffer& batch, const SystemRoutineBlock& routine, std::uint64_t scratchAddress);
// The pattern register (bit 0 of the settings word at 840 picks its value) and the sample pattern.
void EmitPatternPackets(BatchBuffer& batch, const AdapterRecord& record);
// The base-address packet with the address windows of four pools built on the device only to learn
// them: the general state from a first-range pool without tracking, then a state-range pool, another
// and a tracking first-range pool.
void EmitStateBaseAddressWindows(BatchBuffer& batch, Device& device);

}  // namespace VANTO
