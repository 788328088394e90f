// Facts about hardware surface-format codes (the 9-bit codes of the surface-state format field).
#pragma once

#include "resources/views/SurfaceState.h"

#include <cstdint>

namespace VANTO {

// The trait bit that lets resource planning choose surface compression for a format.
constexpr std::uint32_t kSurfaceCompressibleTrait = 1u << 20;

// The trait word of a code; only kSurfaceCompressibleTrait is defined. Codes above 511 answer 0.
std::uint32_t GetFormatTraits(std::uint32_t hardwareCode);

// The channel selects a format reads by default (missing channels read zero or one); identity for
// formats with four channels and for codes above 511.
ChannelSelects GetFormatChannelDefaults(std::uint32_t hardwareCode);

// The 32-bit clear value of one colour component: integer formats get the value converted
// (saturated where it does not fit), every other format the float's own bits.
std::uint32_t ConvertClearColorComponent(std::uint32_t hardwareCode, float value);

}  // namespace VANTO
