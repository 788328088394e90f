// A heap: one kernel allocation with its GPU virtual address (or, for an extension heap, a block of CPU
// memory), always made together with a backing resource that spans it. Later resources are placed in
// it by naming that backing resource. Heaps live in memory of their own; the runtime's handle memory
// holds the address (a reserved resource's page-table heap has no handle memory).
#pragma once

#include "platform/ddi/ResourceArgs.h"
#include "resources/Resource.h"
#include "resources/memory/BufferChunk.h"

#include <cstdint>
#include <memory>
#include <mutex>

namespace VANTO {

class Device;
class ExtensionHeap;
class LayoutClient;

// Memory kinds, from the heap description's CPU page property and memory pool.
namespace HeapMemoryKind {
inline constexpr std::uint32_t WriteCombine = 1;
inline constexpr std::uint32_t GpuOnly = 2;
inline constexpr std::uint32_t WriteBack = 4;
inline constexpr std::uint32_t SystemPool = 8;
inline constexpr std::uint32_t Opened = 16;
}  // namespace HeapMemoryKind

std::uint32_t HeapMemoryKindOf(const platform::ddi::D3D12DDIARG_CREATEHEAP_0001& desc);

// A successful lock that hands back no address.
constexpr HRESULT kLockWithoutAddress = MakeHr(0xC02625E4u);

class alignas(16) Heap {
public:
    // Heap::Heap: the memory of an ordinary heap, or the CPU block of an extension heap, bound to the
    // backing resource when one is given. Failures are thrown; the heap then holds what was made.
    Heap(const platform::ddi::D3D12DDIARG_CREATEHEAP_0001& desc, Resource* backing, Device& device,
         platform::ddi::D3D10DDI_HRTRESOURCE runtimeResource, bool committed, bool extension, void* handleMemory);
    // Heap::HeapFromOpened: maps a shared allocation into this device and binds the opened resource.
    struct Opened {};
    Heap(Opened, Resource& resource, Device& device, platform::ddi::D3D10DDI_HRTRESOURCE runtimeResource,
         void* handleMemory);
    ~Heap() = default;
    Heap(const Heap&) = delete;
    Heap& operator=(const Heap&) = delete;

    // The teardown of DestroyHeapAndResource: the heap-range entry, the allocation and its layout, the
    // extension-heap reference. A failed deallocation is thrown.
    void Destroy();

    // Heap::Map: the CPU address, locking the allocation on the first map. Throws the lock's HRESULT,
    // or kLockWithoutAddress. The runtime calls it unserialised: the count, the lock and the unlock of
    // one heap are taken under the heap's map mutex.
    void* Map();
    // UnmapHeap of an ordinary heap: the last unmap unlocks and forgets the CPU address. A failed
    // unlock is thrown.
    void Unmap();

    const BufferChunk& Allocation() const { return allocation_; }
    BufferChunk& Allocation() { return allocation_; }
    std::uint64_t GpuAddress() const { return allocation_.gpuAddress; }
    std::uint32_t Size() const { return allocation_.size; }
    // The whole size, also of a heap of 4 GB or more: its layout's, or an extension heap's block.
    std::uint64_t Bytes() const;
    ResourceInfo* Layout() const { return allocation_.layout; }
    platform::ddi::D3D10DDI_HRTRESOURCE RuntimeResource() const { return runtimeResource_; }
    std::uint32_t MapCount() const
    {
        std::lock_guard lock(mapMutex_);
        return mapCount_;
    }
    std::uint32_t MemoryKind() const { return memoryKind_; }
    Device& GetDevice() const { return *device_; }
    ExtensionHeap* Extension() const { return extensionHeap_.get(); }
    const std::shared_ptr<ExtensionHeap>& ExtensionRef() const { return extensionHeap_; }
    void* HandleMemory() const { return handleMemory_; }

private:
    void CreateMemory(const platform::ddi::D3D12DDIARG_CREATEHEAP_0001& desc, Resource* backing, bool committed);
    void CreateExtensionMemory(Resource* backing);
    void MapOpenedMemory(Resource& resource);
    // The GPU virtual address of the allocation for its layout: locked in CPU-page mode, else mapped.
    void MapAllocation(ResourceInfo& allocationLayout, Resource* backing);
    HRESULT LockForCpu();
    // A construction that failed gives back the allocation and layout it made.
    void ReleaseAfterFailure();

    BufferChunk allocation_;
    platform::ddi::D3D10DDI_HRTRESOURCE runtimeResource_{};
    std::uint32_t mapCount_ = 0;
    mutable std::mutex mapMutex_;   // mapCount_ and the record's CPU address while the heap is mapped
    std::uint32_t memoryKind_ = 0;
    Device* device_;
    std::shared_ptr<ExtensionHeap> extensionHeap_;
    void* handleMemory_ = nullptr;
};

// The deletion of a heap made outside any handle memory (a reserved resource's page-table heap).
void DeleteHeap(Heap* heap);

}  // namespace VANTO
