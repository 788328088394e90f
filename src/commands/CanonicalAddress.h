// The small flush writers other writers share. With the adapter's marker switch on, the flushes that
// name the device's scratch buffer also store to it: the post-sync write of the packet's own CPU
// address into the scratch dword, canonical address.
#pragma once

#include "commands/CommandBuffer.h"
#include "commands/CommandListFwd.h"

#include <cstdint>

namespace VANTO {

class Device;

// The marker form of the flush at `flush`: DW1 bit 14 (bit 15 clear), DW2-3 the scratch address with
// DW2 bits 1:0 kept, DW4-5 the packet's CPU address sign-extended. Nothing without the switch.
void ApplyCanonicalGpuAddress(Device& device, std::uint32_t* flush);

// After vertex-buffer binding and copies: an empty flush first when the adapter asks for it, then
// the vertex-cache invalidation with its marker.
void EmitVertexCacheInvalidate(Device& device, CommandBuffer& buffer);

// After UAV clears: a flush that stores 0 into the device's scratch dword.
void EmitUavClearCompletion(CommandListRyl9& list);

}  // namespace VANTO
