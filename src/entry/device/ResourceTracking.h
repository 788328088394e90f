// The device's two resource-tracking objects and the bytes that switch them on. A command list hands
// each auxiliary record of a resource it tracked to the object of that record, with the list's handle:
// the first (separate-stencil) record to the first object, the second (hierarchical-depth) record to
// the second. What the objects do with a record is not known: they keep what they were given.
#pragma once

#include "platform/ddi/DdiHandles.h"
#include "resources/SurfacePlanning.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

namespace VANTO {

struct TrackedRecord {
    SurfaceRecord record;
    platform::ddi::D3D12DDI_HCOMMANDLIST list;
};

// Lists close on several threads at once.
class ResourceTracker {
public:
    void Take(const SurfaceRecord& record, platform::ddi::D3D12DDI_HCOMMANDLIST list)
    {
        std::lock_guard lock(mutex_);
        taken_.push_back({record, list});
    }
    std::vector<TrackedRecord> Taken() const
    {
        std::lock_guard lock(mutex_);
        return taken_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<TrackedRecord> taken_;
};

struct ResourceTracking {
    std::array<ResourceTracker, 2> trackers;
    // A resource that returns to the common state is tracked when byte n is set and it has record n.
    std::array<std::uint8_t, 2> trackingBytes{};
    // Each barrier call's resource operations end with the hand-over of the list's tracked resources.
    std::uint8_t immediateHandOver = 0;
};

}  // namespace VANTO
