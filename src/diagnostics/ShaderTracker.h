// A shader-statistics tracker of a device: it writes its final report when deleted. The trackers come
// with the diagnostics; a device starts with none.
#pragma once

#include <cstdint>

namespace VANTO {

struct StageUsageRecord;

class ShaderTracker {
public:
    virtual ~ShaderTracker() = default;
    // A pipeline stage's usage record, with the device's usage word; the tracker keeps its own entries.
    virtual void RegisterStage(const StageUsageRecord&, std::uint32_t) {}
};

}  // namespace VANTO
