// The writers every compute-kernel launch shares: the interface-descriptor block and its load packet,
// the compute front-end state, the walker and the compute-state flush behind it. Pipeline binding,
// the mode switch, dispatch, indirect execution, the query-resolve programs and the metacommand kernels
// all go through them.
#pragma once

#include "commands/CommandBuffer.h"
#include "commands/CommandListFwd.h"
#include "commands/StateBuffer.h"

#include <cstdint>

namespace VANTO {

class Adapter;
class Device;

inline constexpr std::uint32_t kDescriptorsPerBlock = 16;
inline constexpr std::uint32_t kInterfaceDescriptorBytes = 32;

// Under settings word 12 bit 5 a full flush (24 bytes, room for 48); otherwise nothing (an empty answer).
ReservedSpace EmitConditionalCacheFlush(Device& device, CommandBuffer& buffer);
// Under settings word 3 bit 19 an atomic increment-style operation on the device's scratch dword
// (44 bytes); otherwise nothing.
ReservedSpace EmitConditionalMiAtomic(Device& device, CommandBuffer& buffer);
// A copy of the load packet at previous (when it has CPU bytes), else a new empty one.
ReservedSpace EmitInterfaceDescriptorLoad(CommandBuffer& buffer, const ReservedSpace* previous);
// count descriptors, 64-byte aligned, from the list's interface-descriptor buffer.
ReservedSpace AllocateInterfaceDescriptors(StateBuffer& buffer, std::uint32_t count);
// The walker copied from the prepared one; under settings word 27 bit 22 between writes of 0xFFFFFFFF
// and 0 to register 0x2600. Answers the walker's own location.
ReservedSpace EmitComputeWalker(const Adapter& adapter, CommandBuffer& buffer, const std::uint32_t* preparedWalker);
// Under settings word 38 bit 15, for a kernel whose descriptor dword 6 has bits 21:16 clear: a
// compute-state flush behind the walker.
void EmitPostWalkerStateFlush(const Adapter& adapter, CommandBuffer& buffer, const std::uint32_t* interfaceDescriptor);

// The entry at index of the list's current descriptor block (null when the list has none).
std::uint32_t* CurrentInterfaceDescriptor(CommandListRyl9& list);

}  // namespace VANTO
