// Descriptor-heap DDIs and descriptor copies.
#include "core/Exception.h"
#include "entry/Adapter.h"
#include "entry/ddi/HandleLookup.h"
#include "entry/device/Device.h"
#include "resources/views/DescriptorCopy.h"
#include "resources/views/DescriptorDdi.h"
#include "resources/views/DescriptorHeap.h"

#include <cstring>
#include <memory>

namespace VANTO {

namespace rt = platform::ddi;

namespace {

// The driver's words at the head of every handle memory.
constexpr std::size_t kDriverHandleBytes = 12;

}  // namespace

// The size does not depend on the description: the handle memory holds a pointer, and
// CreateDescriptorHeap allocates the DescriptorHeap itself separately.
std::size_t CalcPrivateDescriptorHeapSize(Device&, const void* desc)
{
    RequireArgument(desc != nullptr);
    return kDriverHandleBytes;
}

HRESULT CreateDescriptorHeap(Device& device, const void* desc, rt::D3D12DDI_HDESCRIPTORHEAP heap)
{
    RequireArgument(desc != nullptr && heap.pDrvPrivate != nullptr);
    std::memset(heap.pDrvPrivate, 0, kDriverHandleBytes);
    // The unique_ptr owns the object until release() at the end, so a throw from Construct also
    // frees it.
    auto object = std::make_unique<DescriptorHeap>(device, heap.pDrvPrivate);
    *static_cast<DescriptorHeap**>(heap.pDrvPrivate) = object.get();
    try {
        // fetch_add returns the count before the addition, so the serial is the counter's new
        // value: a counter at 0 gives serial 1. A construction that fails still uses up its
        // number.
        object->Construct(device.Memory(), device.DescriptorHeapSerial().fetch_add(1) + 1,
                          device.GetAdapter().Switches().views.prefillNullDescriptors,
                          *static_cast<const rt::D3D12DDIARG_CREATE_DESCRIPTOR_HEAP*>(desc));
    } catch (...) {
        // The runtime destroys no heap whose creation failed: nothing of it may stay behind.
        *static_cast<DescriptorHeap**>(heap.pDrvPrivate) = nullptr;
        throw;
    }
    // A heap without the CPU-visible flag has start handle 0, so the device is given its block
    // size here. That size includes the reserved null descriptors: 10 CBV/SRV/UAV descriptors give
    // 10 x 64 + 320 = 960 bytes.
    if (object->CpuStart() == 0) {
        device.CoverNullCpuStart(object->BlockSize());
    }
    object.release();
    return S_OK;
}

void DestroyDescriptorHeap(Device&, rt::D3D12DDI_HDESCRIPTORHEAP heap)
{
    std::unique_ptr<DescriptorHeap> object(&GetExistingObject(heap));
    // The destructor calls ResetStorage once more; by then the heap is unlisted and its storage is
    // null, so the second call changes nothing.
    object->ResetStorage();
    object.reset();
    *static_cast<DescriptorHeap**>(heap.pDrvPrivate) = nullptr;
}

std::uint32_t GetDescriptorSizeInBytes(Device&, std::uint32_t heapType) { return DescriptorSize(heapType); }

std::size_t GetCpuDescriptorHandleForHeapStart(Device&, rt::D3D12DDI_HDESCRIPTORHEAP heap)
{
    return GetExistingObject(heap).CpuStart();
}

// Unlike the CPU start, this is also set for heaps that are neither CPU visible nor shader
// visible.
std::uint64_t GetGpuDescriptorHandleForHeapStart(Device&, rt::D3D12DDI_HDESCRIPTORHEAP heap)
{
    return GetExistingObject(heap).GpuStart();
}

bool CopyDescriptors(Device& device, std::uint32_t destinationRanges, const rt::D3D12DDI_CPU_DESCRIPTOR_HANDLE* destinationStarts,
                     const std::uint32_t* destinationSizes, std::uint32_t sourceRanges,
                     const rt::D3D12DDI_CPU_DESCRIPTOR_HANDLE* sourceStarts, const std::uint32_t* sourceSizes,
                     std::uint32_t heapType)
{
    // The device's floor replaces the default of 1, which would turn away only a null handle.
    return CopyDescriptorRanges(destinationRanges, destinationStarts, destinationSizes, sourceRanges, sourceStarts,
                                sourceSizes, heapType, device.DescriptorAddressFloor());
}

void CopyDescriptorsSimple(Device& device, std::uint32_t count, rt::D3D12DDI_CPU_DESCRIPTOR_HANDLE destination,
                           rt::D3D12DDI_CPU_DESCRIPTOR_HANDLE source, std::uint32_t heapType)
{
    CopyDescriptorRun(count, destination, source, heapType, device.DescriptorAddressFloor());
}

}  // namespace VANTO
