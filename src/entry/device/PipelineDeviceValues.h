// Device values that pipeline construction reads: the usage-tracking switches and tracker slots of the
// stage usage records, and the two values the compute compile puts into a program's overrides. No
// setting fills them yet: every tracker slot starts unset (-1) and every switch off.
#pragma once

#include <array>
#include <cstdint>

namespace VANTO {

struct PipelineDeviceValues {
    static constexpr unsigned kStageCodes = 15;
    static constexpr std::uint32_t kUntracked = 0xFFFFFFFF;

    // Per stage code, the value the stage's usage records are retired against; kUntracked: none.
    std::array<std::uint32_t, kStageCodes> trackerSlots = [] {
        std::array<std::uint32_t, kStageCodes> slots{};
        slots.fill(kUntracked);
        return slots;
    }();
    // Binding kinds 0 and 1 are collected only while their switch is on.
    std::array<std::uint8_t, 2> bindingTracking{};
    // Every usage record keeps this minus 1; the tracker registration receives it too.
    std::uint32_t usageWord = 0;
    // Compute overrides: the byte at 80 and the word at 81.
    std::uint8_t overrideByte = 0;
    std::uint32_t overrideWord = 0;
};

}  // namespace VANTO
