// What the GPU memory layer needs of its device: the runtime's two callback references, the allocation
// callbacks block, the device paging queue, the memory mode, the layout-library client, the CPU page
// pools and the adapter's GPU address-range table. The device embeds one and fills it at creation;
// every chunk pool of the device points at it.
#pragma once

#include "core/Core.h"

#include <cstdint>
#include <cstring>
#include <memory>

namespace VANTO {

class LayoutClient;
class VirtualPagePool;
struct CallbackHolder;

// A runtime callback table with the handle to pass as the first argument of every callback.
struct CallbackReference {
    const void* table = nullptr;     // position-indexed table of callback function pointers
    void* runtimeDevice = nullptr;   // the runtime's device handle
    CallbackHolder* holder = nullptr;
};
static_assert(sizeof(CallbackReference) == 12);

// Interface versions from here on allocate and deallocate through the core-layer table.
constexpr std::uint32_t kCoreLayerAllocationInterface = 0xC0014;

struct AllocationCallbacks {
    CallbackReference* coreLayer = nullptr;
    CallbackReference* kernel = nullptr;
    std::uint64_t ddiVersion = 0;   // (interface << 32) | build

    std::uint32_t Interface() const { return static_cast<std::uint32_t>(ddiVersion >> 32); }
    bool UsesCoreLayer() const { return Interface() >= kCoreLayerAllocationInterface; }
};
static_assert(sizeof(AllocationCallbacks) == 16);

// Every mapping and residency request of the device goes through this one queue and its fence.
struct DevicePagingQueue {
    std::uint32_t handle = 0;
    std::uint32_t fenceObject = 0;            // the paging fence's synchronisation object
    const volatile std::uint64_t* fenceCpuAddress = nullptr;
    CallbackReference* kernel = nullptr;
};
static_assert(sizeof(DevicePagingQueue) == 16);

struct CallbackHolder {
    CallbackReference coreLayer;   // the device-callback table passed at device creation
    CallbackReference kernel;      // D3DDDI_DEVICECALLBACKS
    AllocationCallbacks allocation;
    DevicePagingQueue pagingQueue;

    // Points the allocation block and the paging queue at this holder's own references.
    void Link()
    {
        coreLayer.holder = this;
        kernel.holder = this;
        allocation.coreLayer = &coreLayer;
        allocation.kernel = &kernel;
        pagingQueue.kernel = &kernel;
    }
};

enum class MemoryMode : std::uint32_t {
    GpuVirtualAddress = 0,   // allocations mapped into the adapter's address ranges
    CpuPage = 1,             // pages from the device's page pools; the CPU address is the GPU address
};

// One entry of the adapter's GPU address-range table.
struct GpuAddressRange {
    std::uint64_t base = 0;
    std::uint64_t end = 0;
};

constexpr unsigned kGpuAddressRangeCount = 11;
constexpr std::size_t kGpuAddressRangeTableBytes = 16 * kGpuAddressRangeCount;

struct DeviceMemoryContext {
    LayoutClient* layoutClient = nullptr;
    MemoryMode memoryMode = MemoryMode::GpuVirtualAddress;
    std::unique_ptr<VirtualPagePool> oneKindPagePool;   // CPU-page mode only
    std::unique_ptr<VirtualPagePool> twoKindPagePool;   // CPU-page mode only
    CallbackHolder callbacks;
    // The adapter's table of 11 {u64 base, u64 end} entries; it sits unaligned inside the adapter record.
    const void* addressRanges = nullptr;

    DeviceMemoryContext();
    ~DeviceMemoryContext();
    DeviceMemoryContext(const DeviceMemoryContext&) = delete;
    DeviceMemoryContext& operator=(const DeviceMemoryContext&) = delete;

    bool CpuPageMode() const { return memoryMode == MemoryMode::CpuPage; }

    GpuAddressRange AddressRange(unsigned index) const
    {
        GpuAddressRange range;
        if (addressRanges != nullptr && index < kGpuAddressRangeCount) {
            std::memcpy(&range, static_cast<const unsigned char*>(addressRanges) + 16 * index, sizeof(range));
        }
        return range;
    }

    // CPU-page mode: reserves both page pools (128 MB each); a failed reservation throws E_OUTOFMEMORY.
    // A pool that already existed is replaced and then deleted.
    void CreatePagePools();
    void DeletePagePools();
};

}  // namespace VANTO
