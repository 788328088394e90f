// The writes a command list makes itself as memory packets, without the blit engine: immediate
// buffer writes (slot 56) and atomic buffer copies (slot 51).
#pragma once

#include "commands/CommandListFwd.h"
#include "platform/ddi/DdiHandles.h"

#include <cstdint>

namespace VANTO {

// Each parameter: a 64-bit GPU address and a 32-bit value in 16 bytes. Mode 2 (a marker written after
// the work before it) stores with an atomic packet, every other mode with a memory write; destinations
// below 256 are not written.
inline constexpr std::uint32_t kImmediateWriteMarkerOut = 2;
void DdiWriteBufferImmediate(CommandListRyl9& list, std::uint32_t count, const void* parameters,
                             const std::uint32_t* modes);

// A 4- or 8-byte copy that reads the source with an atomic packet and writes what it read to the
// destination; other widths copy nothing. A predicated list brackets it with the predicate enable.
void DdiAtomicCopyBuffer(CommandListRyl9& list, platform::ddi::D3D12DDI_BUFFER_LOCATION dst,
                         platform::ddi::D3D12DDI_BUFFER_LOCATION src, std::uint64_t width);

}  // namespace VANTO
