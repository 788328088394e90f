#include "platform/kernel/PerformanceCounter.h"

#include <atomic>
#include <ctime>

namespace platform {

namespace {

// The override is a value plus a flag so that reading stays lock-free.
std::atomic<bool> overridden{false};
std::atomic<std::uint64_t> overrideValue{0};

}  // namespace

std::uint64_t ReadPerformanceCounter()
{
    if (overridden.load(std::memory_order_acquire)) {
        return overrideValue.load(std::memory_order_relaxed);
    }
    struct timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * kPerformanceFrequency + static_cast<std::uint64_t>(ts.tv_nsec) / 100;
}

void SetPerformanceCounterValue(std::optional<std::uint64_t> value)
{
    overrideValue.store(value.value_or(0), std::memory_order_relaxed);
    overridden.store(value.has_value(), std::memory_order_release);
}

}  // namespace platform
