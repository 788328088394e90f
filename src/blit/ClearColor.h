// The clear colour of a UAV written through a wider integer format: the kernel stores raw bits, so
// the colour is converted on the CPU to the bit pattern of the view's own format and packed into
// the element of the write format.
#pragma once

#include "blit/UavClearPlan.h"

#include <cstdint>

namespace VANTO {

// Four float words (R, G, B, A) in, converted by the plan's format and packed in place.
void ConvertClearColor(const UavClearPlan& plan, std::uint32_t (&colour)[4]);

// Packs four channel values by the plan's component count and write format (0x002: the packed value
// in every word; 0x083: its low half in words 0 and 2, its high half in 1 and 3). Any other count or
// write format leaves the colour as it was.
void PackClearColor(const UavClearPlan& plan, std::uint32_t (&colour)[4], const std::uint32_t (&channels)[4]);

// Half precision in the low 16 bits, truncated: overflow gives the largest finite half, never
// infinity; any NaN gives 0xFE00.
std::uint32_t FloatToHalf(float value);

// 0 to 255, rounded; NaN gives 0.
std::uint32_t FloatToUnorm8(float value);

namespace FloatClass {
inline constexpr std::uint32_t NegativeInfinity = 0;
inline constexpr std::uint32_t NegativeNormal = 1;
inline constexpr std::uint32_t NegativeDenormal = 2;
inline constexpr std::uint32_t NegativeZero = 3;
inline constexpr std::uint32_t PositiveZero = 4;
inline constexpr std::uint32_t PositiveDenormal = 5;
inline constexpr std::uint32_t PositiveNormal = 6;
inline constexpr std::uint32_t PositiveInfinity = 7;
inline constexpr std::uint32_t NaN = 8;
}  // namespace FloatClass

// The class of a float's bit pattern (FloatClass).
std::uint32_t ClassifyFloat(std::uint32_t bits);

}  // namespace VANTO
