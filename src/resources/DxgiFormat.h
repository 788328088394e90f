// DXGI format values as the runtime passes them.
#pragma once

#include <cstdint>

namespace VANTO {

// Every table indexed by a format guards its lookup: the runtime validates formats, callers inside
// the driver need not.
using DxgiFormat = std::uint32_t;

// The highest value of the public format list that the hardware tables describe.
constexpr DxgiFormat kLastKnownDxgiFormat = 115;

}  // namespace VANTO
