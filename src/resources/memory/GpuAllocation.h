// The thin layer through which the driver asks the runtime for kernel allocations: create, destroy,
// map into the GPU virtual address space, lock and unlock, make resident, wait for the paging fence.
// Each operation fills one argument block, calls one callback position and returns the callback's
// HRESULT (or the wait's, when it waited); none of them throws or takes a lock.
#pragma once

#include "resources/memory/DeviceMemoryContext.h"

#include <cstdint>

namespace VANTO {

class ResourceInfo;

// The layout object itself travels as the allocation's private driver data.
constexpr std::uint32_t kAllocationPrivateDataSize = 2192;

// Newer interface versions allocate through the core layer with a priority; older ones through the
// kernel table. The handle is stored only on success.
HRESULT CreateGpuAllocation(const AllocationCallbacks& callbacks, const ResourceInfo* layout,
                            std::uint32_t* allocation, const void* runtimeResource, std::uint32_t priority,
                            bool overridePriority);
// With a runtime resource handle every allocation of that resource goes; otherwise the one handle.
// The caller's handle is cleared whatever the result, so no handle is destroyed twice.
HRESULT DestroyGpuAllocation(const AllocationCallbacks& callbacks, std::uint32_t* allocation,
                             const void* runtimeResource);

struct GpuMappingRequest {
    std::uint64_t baseAddress = 0;   // 0: anywhere in [minimum, maximum)
    std::uint64_t minimum = 0;
    std::uint64_t maximum = 0;
    std::uint64_t sizeInPages = 0;
    std::uint64_t offsetInPages = 0;
    std::uint64_t protection = 0;
    std::uint64_t driverProtection = 0;
};

// The virtual address and paging fence value are stored whatever the map answered. With wait set an
// E_PENDING answer waits once on the paging fence for that value and returns the wait's result.
HRESULT MapGpuVirtualAddress(const CallbackReference& kernel, const std::uint32_t* allocation,
                             const GpuMappingRequest& request, std::uint64_t* virtualAddress,
                             const std::uint32_t* pagingQueue, const std::uint32_t* pagingFence,
                             std::uint64_t* pagingFenceValue, bool wait);
// One allocation through the kernel table; E_PENDING handled as for the mapping.
HRESULT MakeAllocationsResident(const CallbackReference& kernel, const std::uint32_t* allocation,
                                const std::uint32_t* pagingQueue, const std::uint32_t* pagingFence,
                                std::uint64_t* pagingFenceValue, bool wait);
// One allocation through the kernel table's evict (flags 0, nothing to trim).
HRESULT EvictAllocation(const CallbackReference& kernel, const std::uint32_t* allocation);
HRESULT WaitForSyncObjectFromCpu(const CallbackReference& kernel, const std::uint32_t* syncObject,
                                 const std::uint64_t* fenceValue);
// The CPU-address slot is written in every case (null when the callback left it so).
HRESULT LockAllocation(const CallbackReference& kernel, const std::uint32_t* allocation, std::uint32_t* cpuAddress);
// Most callers ignore the result; heap unmapping throws it.
HRESULT UnlockAllocation(const CallbackReference& kernel, std::uint32_t allocation);
// Moves an allocation to one segment (supported set and preferred segment); the paging fence value is
// stored whatever the callback answered.
HRESULT UpdateAllocationSegment(const DevicePagingQueue& queue, std::uint32_t allocation, std::uint32_t segment,
                                std::uint64_t* pagingFenceValue);

// The device paging queue (priority 0) and its fence; destroying clears the fence handle and address.
HRESULT CreatePagingQueue(DevicePagingQueue& queue);
HRESULT DestroyPagingQueue(DevicePagingQueue& queue);

// Sizes and addresses the callbacks take.
constexpr std::uint64_t kPageSize = 4096;

// The callers that make chunks and buffers turn any failure but E_PENDING into E_OUTOFMEMORY.
constexpr bool MappedOrPending(HRESULT hr) { return hr == S_OK || hr == E_PENDING; }

}  // namespace VANTO
