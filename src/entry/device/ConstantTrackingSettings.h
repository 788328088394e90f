// The device's settings of shader constant tracking, which decide when a tracked input has been seen
// long enough and which of its values deserve a pipeline variant. No setting fills them: the block
// starts zeroed, and no pipeline makes trackers while every stage's threshold is unset.
#pragma once

#include <array>
#include <cstdint>

namespace VANTO {

struct ConstantTrackingSettings {
    static constexpr unsigned kProgramKinds = 8;

    std::uint32_t learningFrames = 0;     // frames of learning; also the frame candidates are promoted at
    std::uint32_t minHits = 0;            // with a busy program (busiest frame at least busyDrawLimit draws)
    std::uint32_t stableFrames = 0;
    std::uint32_t minHitsQuiet = 0;       // otherwise
    std::uint32_t stableFramesQuiet = 0;
    std::array<std::uint32_t, kProgramKinds> drawLimits{};   // by program kind; not applied
    std::uint32_t busyDrawLimit = 0;
    std::uint8_t countUnstableFrames = 0;
};

}  // namespace VANTO
