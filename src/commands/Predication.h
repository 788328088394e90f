// Predication of recorded work: the GPU runs predicated work only while its predicate registers say so.
// A copy list starts with predication off in each of its buffers; SetPredication sets it on or off.
#pragma once

#include "commands/CommandBuffer.h"
#include "commands/CommandListFwd.h"
#include "platform/ddi/DdiHandles.h"

#include <cstdint>

namespace VANTO {

// Both predicate result registers := 1, so everything runs.
void EmitPredicationOff(CommandBuffer& buffer);

// Enabled: the 64-bit value at address is compared with 0 (operation 1 runs the work while it is zero,
// operation 0 while it is not) and the result copied into the second result register; disabled: off.
void EmitPredicationPackets(CommandBuffer& buffer, bool enable, std::uint64_t address, std::uint32_t operation);

// Slot 23: predication from the value in a buffer at offset; a null buffer turns it off.
void DdiSetPredication(CommandListRyl9& list, platform::ddi::D3D12DDI_HRESOURCE buffer, std::uint64_t offset,
                       std::uint32_t operation);

}  // namespace VANTO
