// A resource: its surfaces (layout objects planned by the memory-layout library, and their GPU
// addresses once bound), its copy of the description, its heap link and its allocation information.
// It lives in memory of its own; the runtime's handle memory holds its address in word 0, and the
// resource keeps the handle's address in its last member. Views, descriptors, command lists and queues
// read it through the accessors below.
#pragma once

#include "platform/ddi/ResourceArgs.h"
#include "resources/ResourceRecords.h"
#include "resources/SurfacePlanning.h"

#include <cstdint>
#include <memory>
#include <mutex>

namespace VANTO {

class Device;
class ExtensionHeap;
class Heap;
class ResourceInfo;
class ResourceInPlaceObjectA;
class ResourceInPlaceObjectB;

// Flag bytes of a resource.
struct ResourceFlagBytes {
    bool reserved = false;
    bool combinedDepthStencil = false;   // the format's family is R32G8X24 or R24G8
    bool primary = false;                // its heap is a swap-chain heap
    bool extensionHeap = false;          // the description carried the extension-heap marker
};

// How a resource is created; all clear for an opened one.
struct ResourceCreation {
    bool reserved = false;
    bool primary = false;
    bool extensionMarker = false;
    bool cpuNotAvailable = false;
};

// Borrowed-allocation word: the surfaces only name allocations their heap owns.
namespace BorrowedAllocation {
inline constexpr std::uint32_t Created = 1;
inline constexpr std::uint32_t Opened = 2;
}  // namespace BorrowedAllocation

class alignas(16) Resource {
public:
    // Resource::Resource: plans the surfaces, copies the description, binds a placed resource in its
    // backing resource's heap and keeps the clear value. Throws VANTO::Exception; what was made is
    // released again first.
    Resource(const ResourceArgs& desc, DescriptionLayout layout, Device& device,
             platform::ddi::D3D10DDI_HRTRESOURCE runtimeResource,
             platform::ddi::D3D12DDI_HPROTECTEDRESOURCESESSION session, const ResourceCreation& creation,
             const platform::ddi::D3D12DDI_CLEAR_VALUES* clearValue, void* handleMemory);
    // Resource::ResourceFromOpened: the layout comes back from the shared allocation's private data
    // and the description from the layout; the heap binds it.
    struct Opened {};
    Resource(Opened, const platform::ddi::D3D12DDIARG_OPENHEAP_0003& args, Device& device,
             platform::ddi::D3D10DDI_HRTRESOURCE runtimeResource,
             platform::ddi::D3D12DDI_HPROTECTEDRESOURCESESSION session, void* handleMemory);
    ~Resource() = default;
    Resource(const Resource&) = delete;
    Resource& operator=(const Resource&) = delete;

    // Resource::Destroy: the memory, then the in-place parts and the extension-heap reference. Throws
    // what the release throws.
    void Destroy();

    // BindResourceMemory: the surfaces' GPU addresses from a base address and offset, with the
    // allocation record of the memory (null for an extension heap). Callback failures are thrown.
    void BindMemory(std::uint64_t baseAddress, const BufferChunk* allocation, std::uint64_t offset);
    // A placed resource: its backing resource's heap at the placement offset.
    void BindToPlacement(const ResourceArgs& desc);

    // The release of the surfaces (Resource::ReleaseMemory) and of one surface's allocation.
    void ReleaseMemory();
    void ReleaseSurfaceAllocation(SurfaceRecord& surface);
    // The page-table heap (a reserved resource's, or the auxiliary tile pool): evicted and deleted.
    void ReleasePageTableHeap();
    void ReleaseLayoutPieces(SurfaceRecord& surface);
    void ReleasePresentObjects();

    // ---- What the rest of the driver reads. ----
    Device& GetDevice() const { return *device_; }
    const StoredDescription& Description() const { return description_; }
    std::uint32_t ResourceFlags() const { return resourceFlags_; }
    const ResourceFlagBytes& FlagBytes() const { return flags_; }
    bool CpuAccessible() const { return surfaces_.cpuAccessible; }
    bool IsAccelerationStructure() const { return accelerationStructure_; }
    platform::ddi::D3D10DDI_HRTRESOURCE RuntimeResource() const { return runtimeResource_; }
    platform::ddi::D3D12DDI_HPROTECTEDRESOURCESESSION ProtectedSession() const { return session_; }
    bool HasProtectedSession() const { return session_.pDrvPrivate != nullptr; }
    const platform::ddi::D3D12DDI_CLEAR_VALUES& ClearValue() const { return clearValue_; }
    void* HandleMemory() const { return handleMemory_; }

    ResourceSurfaces& Surfaces() { return surfaces_; }
    const ResourceSurfaces& Surfaces() const { return surfaces_; }
    ResourceInfo* MainLayout() const { return surfaces_.main.chunk.layout; }
    std::uint64_t GpuAddress() const { return surfaces_.main.chunk.gpuAddress; }
    // The resource's own kernel allocation (a committed resource's is its heap's; 0 when placed).
    std::uint32_t AllocationHandle() const { return surfaces_.main.chunk.allocation; }
    void SetAllocationHandle(std::uint32_t allocation) { surfaces_.main.chunk.allocation = allocation; }
    // The allocation information of the description as the application gave it.
    const AllocationInfoRecord& AllocationInfo() const { return surfaces_.allocationInfo; }
    void SetAllocationInfo(const AllocationInfoRecord& record) { surfaces_.allocationInfo = record; }
    std::uint32_t Borrowed() const { return borrowedAllocation_; }
    // What its heap's layout must hold: the main layout's size, or in the standard swizzle the
    // standard-layout sizes of the main layout and the planes.
    std::uint64_t LayoutSize() const;
    // The bytes of memory it covers from its start: the main surface, the planes as binding lays them
    // behind it, and every separate auxiliary surface.
    std::uint64_t MemoryExtent() const;

    // The heap whose memory it uses (null when reserved) and, when placed, its backing resource.
    Heap* GetHeap() const { return heap_; }
    void SetHeap(Heap* heap) { heap_ = heap; }
    Resource* Backing() const { return backing_; }
    // A placed resource's offset inside its backing resource's heap.
    std::uint64_t PlacementOffset() const { return placementOffset_; }
    const std::shared_ptr<ExtensionHeap>& ExtensionHeapRef() const { return extensionHeap_; }
    void SetExtensionHeap(std::shared_ptr<ExtensionHeap> heap) { extensionHeap_ = std::move(heap); }

    // A reserved resource's page-table heap, made by the tile-mapping calls under the resource mutex.
    Heap* PageTableHeap() const { return pageTableHeap_; }
    void SetPageTableHeap(Heap* heap) { pageTableHeap_ = heap; }
    std::mutex& Mutex() { return mutex_; }

    ResourceInPlaceObjectA* InPlaceObjectA() const { return inPlaceA_; }
    ResourceInPlaceObjectB* InPlaceObjectB() const { return inPlaceB_; }
    void SetInPlaceObjects(ResourceInPlaceObjectA* a, ResourceInPlaceObjectB* b)
    {
        inPlaceA_ = a;
        inPlaceB_ = b;
    }

private:
    void InitialiseFields(Device& device, platform::ddi::D3D10DDI_HRTRESOURCE runtimeResource,
                          platform::ddi::D3D12DDI_HPROTECTEDRESOURCESESSION session);
    void CopyDescription(const ResourceArgs& desc);
    void KeepClearValue(const platform::ddi::D3D12DDI_CLEAR_VALUES* clearValue);
    void CreateLayoutFromPrivateData(const platform::ddi::D3D12DDIARG_OPENHEAP_0003& args);
    void DescribeFromLayout();
    // Zeroes bytes of the resource's own allocation through a CPU lock, on adapters whose memory the
    // CPU reaches everywhere.
    void ClearAuxSurfaceMemory(std::uint64_t offset, std::uint64_t size);

    ResourceSurfaces surfaces_;
    StoredDescription description_;
    ResourceFlagBytes flags_;
    std::shared_ptr<ExtensionHeap> extensionHeap_;
    platform::ddi::D3D10DDI_HRTRESOURCE runtimeResource_{};
    Resource* backing_ = nullptr;
    std::uint64_t placementOffset_ = 0;
    std::uint32_t resourceFlags_ = 0;
    std::uint32_t borrowedAllocation_ = 0;
    Device* device_ = nullptr;
    platform::ddi::D3D12DDI_CLEAR_VALUES clearValue_{};
    Heap* pageTableHeap_ = nullptr;
    std::mutex mutex_;
    platform::ddi::D3D12DDI_HPROTECTEDRESOURCESESSION session_{};
    ResourceInPlaceObjectA* inPlaceA_ = nullptr;
    ResourceInPlaceObjectB* inPlaceB_ = nullptr;
    bool accelerationStructure_ = false;
    Heap* heap_ = nullptr;
    ResourceFlagBytes* flagBlock_ = &flags_;
    void* handleMemory_ = nullptr;
};

// The layout library's value for a protected session, when the video DLL answers one; 0 otherwise.
std::uint32_t ProtectedSessionValue(Device& device, platform::ddi::D3D12DDI_HPROTECTEDRESOURCESESSION session);

}  // namespace VANTO
