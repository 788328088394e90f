// The device's frame-capture record: active only when a capture frame or hotkey is configured. It holds
// the heap and resource the capture made through the driver's own DDI and the fence it waits on.
#pragma once

#include <cstdint>
#include <set>

namespace VANTO {

class Device;

struct FrameCaptureRecord {
    bool active = false;
    void* heapHandle = nullptr;        // handle memory of the capture's heap
    void* resourceHandle = nullptr;    // and of its resource
    std::uint32_t syncObject = 0;
    std::uint64_t frame = 0;
    std::set<std::uint64_t> captureFrames;
};

// The per-frame step (wait for the capture fence, capture the frame when it is due, count it). The
// capture code comes with the diagnostics; until then a record never becomes active.
void RunFrameCaptureStep(FrameCaptureRecord& record, Device& device);

}  // namespace VANTO
