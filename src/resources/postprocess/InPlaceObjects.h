// The device parts of the post-processing passes (anti-aliasing, sharpening), built in the device's
// handle memory behind its 12-byte record when the adapter enables them, and what the device hands
// their build.
#pragma once

#include <cstddef>
#include <cstdint>

namespace VANTO {

class Device;
class DeviceInPlaceObjectA;
class DeviceInPlaceObjectB;

inline constexpr std::uint32_t kDeviceInPlaceObjectASize = 976;   // 968 rounded up to 16
inline constexpr std::uint32_t kDeviceInPlaceObjectBSize = 832;   // 828 rounded up to 16

// Twelve words for both device parts.
struct InPlaceInitBlock {
    std::uint32_t zero0;
    const void* adapterHandle;
    void* driverDevice;
    const void* runtimeDevice;
    const void* commandListTable;    // the runtime's direct command-list table handle
    const void* fillTable;           // the adapter's saved table-fill operation
    const void* kernelCallbacks;
    std::uint32_t zero7;
    std::uint32_t versionLow;        // the create arguments' runtime version
    std::uint32_t versionHigh;       // 0xC0032
    const void* pagingQueueRecord;   // handle, synchronisation object, fence address
    std::uint32_t pagingFence;
};
static_assert(sizeof(InPlaceInitBlock) == 48);

namespace InPlaceObjects {

// Places and builds the enabled parts in `memory`: the anti-aliasing part first, the sharpening part
// behind it (or first when it is alone). For its duration the build replaces the runtime's
// command-list table callback and the adapter's negotiated version and restores both. A part that
// fails stays absent (null); the device is created all the same.
void Build(Device& device, const InPlaceInitBlock& init, std::byte* memory, DeviceInPlaceObjectA*& partA,
           DeviceInPlaceObjectB*& partB);

// The anti-aliasing part, then the sharpening part; each pointer is cleared.
void Teardown(DeviceInPlaceObjectA*& partA, DeviceInPlaceObjectB*& partB);

}  // namespace InPlaceObjects

}  // namespace VANTO
