// The small field writers the blit encoders apply to packets and surface states.
#pragma once

#include "resources/views/SurfaceState.h"

#include <cstdint>

namespace VANTO {

// PIPE_CONTROL DW2-3: the 48-bit address with its two low bits cleared (DW2 keeps its own two low
// bits), DW3 address bits 47:32.
void SetPipeControlAddress(std::uint32_t* packet, std::uint64_t address);

// A buffer surface state's element count: count - 1 spread over DW2 6:0, DW2 29:16 (its bits 20:7)
// and DW3 31:21 (its bits 31:21); DW2 13:7 become 0, every other bit stays.
void SetBufferSurfaceSize(SurfaceState& state, std::uint32_t count);
std::uint32_t GetBufferSurfaceSize(const SurfaceState& state);

// DW0 26:18 the code's bits 8:0, DW0 27 the code's bit 12 (the library's format flag).
void SetSurfaceFormat(SurfaceState& state, std::uint32_t formatCode);

}  // namespace VANTO
