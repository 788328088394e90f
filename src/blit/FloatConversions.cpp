// Saturating float-to-integer conversions: truncation toward zero, NaN to 0, and no conversion of a
// value the integer cannot hold (what the hardware's truncating conversion gives instead).
#include "blit/BlitRoutines.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace VANTO {

namespace {

constexpr float kTwo31 = 2147483648.0f;
constexpr std::int32_t kIndefinite = std::numeric_limits<std::int32_t>::min();

// INT32_MIN for NaN and for anything outside the 32-bit range, as the truncating instruction gives.
std::int32_t TruncateOrIndefinite(float value)
{
    return value >= -kTwo31 && value < kTwo31 ? static_cast<std::int32_t>(value) : kIndefinite;
}

}  // namespace

std::int32_t ClampFloatToRangeScaled(float value, float low, float high, float scale)
{
    float x = value;
    if (value == std::numeric_limits<float>::infinity()) {
        x = high;
    } else if (value < low) {
        x = low;
    } else if (std::isnan(value)) {
        x = 0.0f;
    }
    return TruncateOrIndefinite((high < x ? high : x) * scale);
}

std::int32_t ClampFloatToRange(float value, float low, float high)
{
    return ClampFloatToRangeScaled(value, low, high, 1.0f);
}

std::int32_t ClampFloatToInt(float value)
{
    if (std::isnan(value)) {
        return 0;
    }
    if (value >= kTwo31) {
        return std::numeric_limits<std::int32_t>::max();
    }
    return TruncateOrIndefinite(value);   // below -2^31 saturates to INT32_MIN
}

}  // namespace VANTO
