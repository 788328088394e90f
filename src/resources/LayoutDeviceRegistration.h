// What the device hands the memory-layout library when it is created: the device-registration record
// of client operation 52 (the runtime's handles, the kernel callbacks the library may call, the paging
// queue and the adapter's GPU address-range table) and the shapes of the escape registration.
#pragma once

#include "core/Core.h"

#include <cstddef>
#include <cstdint>

namespace VANTO {

// 29 words, passed to the library and then discarded.
struct LayoutDeviceInfo {
    std::uint32_t runtimeAdapter;        // 0: AdapterRecord u32 at 4677
    const void* runtimeDevice;           // 1
    std::uint32_t reserved2[2];          // 2, 3
    std::uint32_t unwritten4;            // 4
    std::uint32_t pagingQueue;           // 5
    std::uint32_t pagingFence;           // 6
    const void* kernelCallbacks[12];     // 7-18: kernel positions 0, 1, 41, 42, 29, 30, 40, 43, 31, 37, 38, 9
    const void* runtimeDevice2;          // 19
    const void* coreAllocate;            // 20: core-layer positions 12 and 13 from 0xC0014 on
    const void* coreDeallocate;          // 21
    std::uint32_t reserved22[7];         // 22-28
};
static_assert(sizeof(LayoutDeviceInfo) == 29 * 4);
static_assert(offsetof(LayoutDeviceInfo, kernelCallbacks) == 7 * 4 && offsetof(LayoutDeviceInfo, coreAllocate) == 20 * 4);

// The kernel positions of words 7 to 18, in order.
inline constexpr unsigned kLayoutKernelCallbackPositions[12] = {0, 1, 41, 42, 29, 30, 40, 43, 31, 37, 38, 9};

// Client operation 52. The library may point `addressRanges` at a table of its own; the device then
// copies 176 bytes from there over the adapter's table.
struct LayoutDeviceRegistration {
    const LayoutDeviceInfo* info;
    const void* addressRanges;     // 11 x {u64 base, u64 end}
    std::uint8_t zero;
    std::uint16_t value4889;       // AdapterRecord bytes 4889-4890
    std::uint8_t value4891;        // AdapterRecord byte 4891
};
static_assert(sizeof(LayoutDeviceRegistration) == 16);
static_assert(offsetof(LayoutDeviceRegistration, value4889) == 10 && offsetof(LayoutDeviceRegistration, value4891) == 12);

}  // namespace VANTO
