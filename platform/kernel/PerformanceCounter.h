// QueryPerformanceCounter / QueryPerformanceFrequency over the monotonic clock.
#pragma once

#include <cstdint>
#include <optional>

namespace platform {

// Counts since an arbitrary start; never goes back.
std::uint64_t ReadPerformanceCounter();
// Counts per second: 10 MHz (100-ns counts), as on current Windows.
constexpr std::uint64_t kPerformanceFrequency = 10000000;
inline std::uint64_t PerformanceCounterFrequency() { return kPerformanceFrequency; }

// ---- Test hook ----
// While set, the counter reads this value.
void SetPerformanceCounterValue(std::optional<std::uint64_t> value);

}  // namespace platform
