// The per-stage profile of root-constant candidates of a pipeline state: the values a shader's root
// constants take at draw time, sampled over frames. Pipeline-state creation makes one only for a stage
// whose threshold setting of the device is set; the draw path samples it under its mutex.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace VANTO {

struct RootConstantCandidate {
    std::uint32_t liveValueCount = 0;   // 0 once every sampled value has retired
    std::uint32_t slotIndex = 0;        // its bit in the profile's slot mask, modulo 32
};

struct RootConstantProfile {
    std::mutex mutex;
    std::uint32_t liveCount = 0;        // the first this-many candidates are the live ones
    // Every candidate, retired ones behind the live range; the profile owns them all.
    std::vector<std::unique_ptr<RootConstantCandidate>> candidates;
    std::uint32_t slotMask = 0;         // bit n set while a live candidate has slot index n
    bool compactionPending = false;
    bool samplingActive = false;
};

}  // namespace VANTO
