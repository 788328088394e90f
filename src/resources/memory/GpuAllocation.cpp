/*
 * Turns each memory request into one zero-initialised argument block, finds the callback by its
 * position in the runtime's table and calls it with the reference's runtime device handle.
 * Allocation and deallocation pick the core-layer or the kernel table from the interface version;
 * the other operations use the kernel table. A missing table or entry comes back as E_FAIL, just
 * like a failed callback. Mapping and residency requests also report a paging fence value, and a
 * shared helper can wait for it before they return. Nothing is kept between calls: handles, fence
 * values and the queue record belong to the caller.
 */
#include "resources/memory/GpuAllocation.h"

#include "platform/ddi/CallbackTables.h"
#include "resources/ResourceInfo.h"

namespace VANTO {

namespace ddi = platform::ddi;

namespace {

// The position fixes the callback's type at compile time. A null table yields a null pointer of
// that same type, which Call then answers with E_FAIL, so callers need no check of their own.
template <unsigned Position>
auto KernelEntry(const CallbackReference& ref)
{
    using Entry = typename ddi::CallbackShape<ddi::D3DDDI_DEVICECALLBACKS, Position>::Type;
    return ref.table != nullptr ? ddi::CallbackAt<Position>(*static_cast<const ddi::D3DDDI_DEVICECALLBACKS*>(ref.table))
                                : Entry{};
}

// The same lookup on the core-layer table; the two are separate because a position is only
// meaningful within its own table type.
template <unsigned Position>
auto CoreEntry(const CallbackReference& ref)
{
    using Table = ddi::D3D12DDI_CORELAYER_DEVICECALLBACKS;
    using Entry = typename ddi::CallbackShape<Table, Position>::Type;
    return ref.table != nullptr ? ddi::CallbackAt<Position>(*static_cast<const Table*>(ref.table)) : Entry{};
}

// A table without the entry answers as a failed call would.
template <typename Entry, typename... Args>
HRESULT Call(Entry entry, Args... args)
{
    return entry != nullptr ? entry(args...) : E_FAIL;
}

// Only E_PENDING leads to a wait, and the wait's result then replaces it. With wait false the
// caller gets E_PENDING back and has to wait for the stored fence value itself before relying on
// the operation.
HRESULT WaitAfterPending(const CallbackReference& kernel, HRESULT hr, bool wait, const std::uint32_t* pagingFence,
                         const std::uint64_t* pagingFenceValue)
{
    if (wait && hr == E_PENDING) {
        return WaitForSyncObjectFromCpu(kernel, pagingFence, pagingFenceValue);
    }
    return hr;
}

// Stereo depends on primary: a presentable layout with exactly two array slices gets both flags,
// while a two-slice layout that is not presentable gets 0.
std::uint32_t AllocationFlags(const ResourceInfo* layout)
{
    std::uint32_t flags = 0;
    if (layout->Presentable()) {
        flags |= ddi::kAllocationFlagPrimary;
        if (layout->ArraySize() == 2) {
            flags |= ddi::kAllocationFlagStereo;
        }
    }
    return flags;
}

const void* SystemMemory(const ResourceInfo* layout)
{
    return reinterpret_cast<const void*>(static_cast<std::uintptr_t>(layout->GetSystemMemoryAddress()));
}

}  // namespace

// args holds only a pointer to the info block, and that block is local to its version's path, so
// the callback has to run while the block is still in scope. The shared lambda fills either form.
HRESULT CreateGpuAllocation(const AllocationCallbacks& callbacks, const ResourceInfo* layout,
                            std::uint32_t* allocation, const void* runtimeResource, std::uint32_t priority,
                            bool overridePriority)
{
    ddi::D3DDDICB_ALLOCATE args{};
    args.hResource = const_cast<void*>(runtimeResource);
    args.NumAllocations = 1;
    // Both forms share their first six fields; only the newer one carries a priority.
    auto call = [&](auto& info, const CallbackReference* ref, auto entryOf) -> HRESULT {
        if (ref == nullptr) {
            return E_FAIL;
        }
        info.pSystemMem = SystemMemory(layout);
        info.pPrivateDriverData = const_cast<ResourceInfo*>(layout);
        info.PrivateDriverDataSize = kAllocationPrivateDataSize;
        info.VidPnSourceId = layout->VidPnSourceId();
        // Or-ing keeps the priority-override bit that the core-layer path sets beforehand; a plain
        // assignment would drop it.
        info.Flags |= AllocationFlags(layout);
        const HRESULT hr = Call(entryOf(*ref), ref->runtimeDevice, &args);
        if (Succeeded(hr)) {
            *allocation = info.hAllocation;
        }
        return hr;
    };
    if (callbacks.UsesCoreLayer()) {
        ddi::D3DDDI_ALLOCATIONINFO2 info{};
        info.Flags = overridePriority ? ddi::kAllocationFlagOverridePriority : 0;
        info.Priority = priority;
        args.pAllocationInfo2 = &info;
        return call(info, callbacks.coreLayer, CoreEntry<ddi::CoreLayerCallback::Allocate>);
    }
    ddi::D3DDDI_ALLOCATIONINFO info{};
    args.pAllocationInfo = &info;
    return call(info, callbacks.kernel, KernelEntry<ddi::KernelCallback::pfnAllocateCb>);
}

HRESULT DestroyGpuAllocation(const AllocationCallbacks& callbacks, std::uint32_t* allocation,
                             const void* runtimeResource)
{
    ddi::D3DDDICB_DEALLOCATE2 args{};
    args.Flags = ddi::kDeallocateFlagsDefault;
    // With a resource handle the count stays 0 and the list null. Otherwise the list points
    // straight at the caller's handle, which is why that handle is cleared only after the callback
    // has run.
    if (runtimeResource != nullptr) {
        args.hResource = const_cast<void*>(runtimeResource);
    } else {
        args.NumAllocations = 1;
        args.HandleList = allocation;
    }
    // Stays the answer when the chosen reference is null; the caller's handle is cleared in that
    // case too.
    HRESULT hr = E_FAIL;
    if (callbacks.UsesCoreLayer()) {
        if (callbacks.coreLayer != nullptr) {
            hr = Call(CoreEntry<ddi::CoreLayerCallback::Deallocate>(*callbacks.coreLayer),
                      callbacks.coreLayer->runtimeDevice, &args);
        }
    } else if (callbacks.kernel != nullptr) {
        hr = Call(KernelEntry<ddi::KernelCallback::pfnDeallocate2Cb>(*callbacks.kernel), callbacks.kernel->runtimeDevice,
                  &args);
    }
    *allocation = 0;
    return hr;
}

HRESULT MapGpuVirtualAddress(const CallbackReference& kernel, const std::uint32_t* allocation,
                             const GpuMappingRequest& request, std::uint64_t* virtualAddress,
                             const std::uint32_t* pagingQueue, const std::uint32_t* pagingFence,
                             std::uint64_t* pagingFenceValue, bool wait)
{
    ddi::D3DDDI_MAPGPUVIRTUALADDRESS args{};
    args.hPagingQueue = *pagingQueue;
    args.BaseAddress = request.baseAddress;
    args.MinimumAddress = request.minimum;
    args.MaximumAddress = request.maximum;
    args.hAllocation = *allocation;
    args.OffsetInPages = request.offsetInPages;
    args.SizeInPages = request.sizeInPages;
    args.Protection = request.protection;
    args.DriverProtection = request.driverProtection;
    // If the table has no such entry, args keeps its zeros and both outputs are stored as 0.
    const HRESULT hr = Call(KernelEntry<ddi::KernelCallback::pfnMapGpuVirtualAddressCb>(kernel), kernel.runtimeDevice, &args);
    *virtualAddress = args.VirtualAddress;
    *pagingFenceValue = args.PagingFenceValue;
    // Has to come after the fence value is stored, because the wait reads it through the same
    // pointer.
    return WaitAfterPending(kernel, hr, wait, pagingFence, pagingFenceValue);
}

// The caller's handle serves as a list of one, so the pointer must stay valid until the callback
// returns.
HRESULT MakeAllocationsResident(const CallbackReference& kernel, const std::uint32_t* allocation,
                                const std::uint32_t* pagingQueue, const std::uint32_t* pagingFence,
                                std::uint64_t* pagingFenceValue, bool wait)
{
    ddi::D3DDDI_MAKERESIDENT args{};
    args.hPagingQueue = *pagingQueue;
    args.NumAllocations = 1;
    args.AllocationList = allocation;
    const HRESULT hr = Call(KernelEntry<ddi::KernelCallback::pfnMakeResidentCb>(kernel), kernel.runtimeDevice, &args);
    *pagingFenceValue = args.PagingFenceValue;
    return WaitAfterPending(kernel, hr, wait, pagingFence, pagingFenceValue);
}

HRESULT EvictAllocation(const CallbackReference& kernel, const std::uint32_t* allocation)
{
    ddi::D3DDDICB_EVICT args{};
    args.NumAllocations = 1;
    args.AllocationList = allocation;
    return Call(KernelEntry<ddi::KernelCallback::pfnEvictCb>(kernel), kernel.runtimeDevice, &args);
}

// Blocks the calling thread until the fence reaches the value, since no event handle is supplied
// for an asynchronous wait.
HRESULT WaitForSyncObjectFromCpu(const CallbackReference& kernel, const std::uint32_t* syncObject,
                                 const std::uint64_t* fenceValue)
{
    ddi::D3DDDICB_WAITFORSYNCHRONIZATIONOBJECTFROMCPU args{};
    args.ObjectCount = 1;
    args.ObjectHandleArray = syncObject;
    args.FenceValueArray = fenceValue;
    return Call(KernelEntry<ddi::KernelCallback::pfnWaitForSynchronizationObjectFromCpuCb>(kernel), kernel.runtimeDevice,
                &args);
}

// pData starts null, so a lock that fails without writing it stores 0. Narrowing to 32 bits loses
// nothing while pointers are 4 bytes, which the size check on CallbackReference demands.
HRESULT LockAllocation(const CallbackReference& kernel, const std::uint32_t* allocation, std::uint32_t* cpuAddress)
{
    ddi::D3DDDICB_LOCK2 args{};
    args.hAllocation = *allocation;
    const HRESULT hr = Call(KernelEntry<ddi::KernelCallback::pfnLock2Cb>(kernel), kernel.runtimeDevice, &args);
    *cpuAddress = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(args.pData));
    return hr;
}

HRESULT UnlockAllocation(const CallbackReference& kernel, std::uint32_t allocation)
{
    ddi::D3DDDICB_UNLOCK2 args{allocation};
    return Call(KernelEntry<ddi::KernelCallback::pfnUnlock2Cb>(kernel), kernel.runtimeDevice, &args);
}

// Never waits: an E_PENDING answer goes to the caller along with the fence value to wait for.
// Without a kernel reference it returns before that value is written.
HRESULT UpdateAllocationSegment(const DevicePagingQueue& queue, std::uint32_t allocation, std::uint32_t segment,
                                std::uint64_t* pagingFenceValue)
{
    // PropertyMaskValue: the supported segment set and the preferred segment.
    constexpr std::uint32_t kSegmentProperties = 6;
    if (queue.kernel == nullptr) {
        return E_FAIL;
    }
    ddi::D3DDDI_UPDATEALLOCPROPERTY args{};
    args.hPagingQueue = queue.handle;
    args.hAllocation = allocation;
    // Segments count from 1 and the set has one bit per segment: segment 3 gives 1 << 2 = 4.
    // Segment 0 gives an empty set and must skip the shift, whose count would wrap around.
    args.SupportedSegmentSet = segment != 0 ? 1u << (segment - 1) : 0;
    args.PreferredSegment = segment;
    args.PropertyMaskValue = kSegmentProperties;
    const HRESULT hr = Call(KernelEntry<ddi::KernelCallback::pfnUpdateAllocationPropertyCb>(*queue.kernel),
                            queue.kernel->runtimeDevice, &args);
    *pagingFenceValue = args.PagingFenceValue;
    return hr;
}

// queue.kernel must be set first, as CallbackHolder::Link does. On failure the record keeps its
// previous values.
HRESULT CreatePagingQueue(DevicePagingQueue& queue)
{
    if (queue.kernel == nullptr) {
        return E_FAIL;
    }
    ddi::D3DDDI_CREATEPAGINGQUEUE args{};
    const HRESULT hr =
        Call(KernelEntry<ddi::KernelCallback::pfnCreatePagingQueueCb>(*queue.kernel), queue.kernel->runtimeDevice, &args);
    if (Succeeded(hr)) {
        queue.handle = args.hPagingQueue;
        queue.fenceObject = args.hSyncObject;
        queue.fenceCpuAddress = static_cast<const volatile std::uint64_t*>(args.FenceValueCPUVirtualAddress);
    }
    return hr;
}

// The fence fields are cleared even when no callback could be made, so the fence must not be read
// through this record afterwards, whatever the result.
HRESULT DestroyPagingQueue(DevicePagingQueue& queue)
{
    HRESULT hr = E_FAIL;
    if (queue.kernel != nullptr) {
        ddi::D3DDDI_DESTROYPAGINGQUEUE args{queue.handle};
        hr = Call(KernelEntry<ddi::KernelCallback::pfnDestroyPagingQueueCb>(*queue.kernel), queue.kernel->runtimeDevice,
                  &args);
    }
    queue.fenceObject = 0;
    queue.fenceCpuAddress = nullptr;
    return hr;
}

}  // namespace VANTO
