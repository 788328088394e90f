/*
 * Builds, maps and tears down the memory behind a heap. A constructor makes a buffer layout for
 * the heap, creates a kernel allocation from it or takes over an opened resource's allocation,
 * gives it an address, and binds the backing resource at offset 0; an extension heap gets only a
 * block of CPU memory. Layout, allocation handle, both addresses and the paging fence share one
 * record, allocation_, which Map, Unmap and the teardown work on. The destructor releases neither
 * allocation nor layout, so Destroy must run before a finished heap is deleted; DeleteHeap does
 * its own release.
 */
#include "resources/Heap.h"

#include "core/Exception.h"
#include "entry/device/Device.h"
#include "resources/AdapterFacts.h"
#include "resources/ExtensionHeap.h"
#include "resources/LayoutClient.h"
#include "resources/LayoutObjects.h"
#include "resources/ResourceInfo.h"
#include "resources/memory/GpuAllocation.h"

#include <algorithm>

namespace VANTO {

namespace pd = platform::ddi;

namespace {

// Flag words of a heap's buffer layout.
constexpr std::uint32_t kHeapFlag0 = 0x40000;
constexpr std::uint32_t kHeapFlag1 = 0x10;
constexpr std::uint32_t kFlag2WriteBack = 0x4;
// Also part of kNoSegmentChange2, so a heap layout that carries this bit is not moved to another
// segment by Heap::Map.
constexpr std::uint32_t kFlag2CpuNotAvailable = 0x1000000;
// Set on both layouts when the first allocation attempt answers E_INVALIDARG. It too is part of
// kNoSegmentChange2, so a heap that needed the second attempt stays in its segment.
constexpr std::uint32_t kFlag2RetryAllocation = 0x2000000;
// What a resource layout takes over from its heap's layout in flag word 2.
constexpr std::uint32_t kFlag2FromHeap = 0x3040004;
// What an opened heap's layout takes over from the opened resource's layout.
constexpr std::uint32_t kFlag2FromOpened = 0x2040000;
constexpr std::uint32_t kFlag3FromOpened = 0x80000;
// Flag bits of a heap layout that forbid moving its allocation to another segment.
constexpr std::uint32_t kNoSegmentChange0 = 0x80080;
constexpr std::uint32_t kNoSegmentChange1 = 0x1000;
// The two parts join to 0x43140000, which includes kFlag2CpuNotAvailable and
// kFlag2RetryAllocation.
constexpr std::uint32_t kNoSegmentChange2 = 0x03040000 | 0x40100000;
constexpr std::uint32_t kBufferFormatCode = 0x145;
constexpr std::uint32_t kHeapBaseAlignment = 0x10000;
constexpr std::uint32_t kHeapPriority = pd::kAllocationPriorityNormal;
constexpr std::uint64_t kProtectionReadWrite = 1;


// Widens a 32-bit CPU address by copying its top bit upwards: 0x00401000 stays as it is, while
// 0x80001000 becomes 0xFFFFFFFF80001000. The cast through the signed type does this; a plain
// widening would fill with zeros.
std::uint64_t SignExtend32(std::uint32_t address)
{
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int32_t>(address)));
}

// Describes a heap as a buffer of one row whose width is the heap's size in bytes, so a 2 MB heap
// asks for width 0x200000 and height 1. Flag word 2 and the protection value stay zero here; the
// callers fill them in before the layout is created.
LayoutRequest HeapLayoutRequest(std::uint64_t width)
{
    LayoutRequest request{};
    request.resourceType = static_cast<std::uint32_t>(LayoutResourceType::Buffer);
    request.formatCode = kBufferFormatCode;
    request.width = width;
    request.height = 1;
    request.depth = 1;
    request.arraySize = 1;
    request.baseAlignment = kHeapBaseAlignment;
    request.flags[0] = kHeapFlag0;
    request.flags[1] = kHeapFlag1;
    return request;
}

// Turns a null layout into E_OUTOFMEMORY, so callers can use the reference unchecked. The layout
// belongs to the caller, which puts it into allocation_ so that the failure path and Destroy can
// find it.
ResourceInfo& CreateHeapLayout(Device& device, LayoutRequest& request)
{
    request.createSwitch = 1;
    ResourceInfo* layout = CreateLayoutObject(device.Memory().layoutClient, request);
    if (layout == nullptr) {
        Throw(E_OUTOFMEMORY);
    }
    return *layout;
}

// While a heap's allocation is made from its backing resource's layout, the layout describes the heap.
class BorrowedHeapSize {
public:
    // The resource's own values are saved in the initialiser list, before the body overwrites
    // them. Both layouts are held by reference and must outlive this object.
    BorrowedHeapSize(ResourceInfo& resource, const ResourceInfo& heap, bool borrow)
        : resource_(resource), heap_(heap), borrow_(borrow), size_(resource.MainSize()),
          alignment_(resource.BaseAlignment()), word_(resource.AllocationInfoWord())
    {
        if (borrow_) {
            resource_.SetMainSize(heap.MainSize());
            resource_.SetBaseAlignment(heap.BaseAlignment());
            resource_.SetAllocationInfoWord(heap.AllocationInfoWord());
        }
    }
    // Runs on the exception path as well, so a failed allocation does not leave the resource's
    // layout with the heap's size.
    ~BorrowedHeapSize()
    {
        if (borrow_) {
            resource_.SetMainSize(size_);
            resource_.SetBaseAlignment(alignment_);
            resource_.SetAllocationInfoWord(word_);
        }
    }
    // A copy would restore the saved values a second time, possibly over newer ones.
    BorrowedHeapSize(const BorrowedHeapSize&) = delete;
    BorrowedHeapSize& operator=(const BorrowedHeapSize&) = delete;

private:
    ResourceInfo& resource_;
    const ResourceInfo& heap_;
    bool borrow_;
    std::uint64_t size_;
    std::uint32_t alignment_;
    std::uint64_t word_;
};

}  // namespace

std::uint32_t HeapMemoryKindOf(const pd::D3D12DDIARG_CREATEHEAP_0001& desc)
{
    // Rows: CPU page property not available, write-combine, write-back; columns: memory pool L0, L1.
    static constexpr std::uint32_t kKinds[3][2] = {
        {HeapMemoryKind::GpuOnly, HeapMemoryKind::GpuOnly},
        {HeapMemoryKind::WriteCombine, HeapMemoryKind::SystemPool},
        {HeapMemoryKind::WriteBack, HeapMemoryKind::SystemPool},
    };
    // The property indexes the table, so values of 3 and above are caught first and give kind 0,
    // which matches none of the named kinds.
    if (desc.CPUPageProperty >= 3) {
        return 0;
    }
    // A pool other than 1 falls into the first column. Property 1 with pool 1 gives SystemPool,
    // and with pool 0 WriteCombine.
    return kKinds[desc.CPUPageProperty][desc.MemoryPool == 1 ? 1 : 0];
}

// An extension heap returns early: it has no kernel allocation, and its GPU address stays 0, which
// later tells Destroy that there is no range entry to remove. For an ordinary heap the backing
// resource is bound only after CreateMemory has produced both the handle and the address.
Heap::Heap(const pd::D3D12DDIARG_CREATEHEAP_0001& desc, Resource* backing, Device& device,
           pd::D3D10DDI_HRTRESOURCE runtimeResource, bool committed, bool extension, void* handleMemory)
    : runtimeResource_(runtimeResource), memoryKind_(HeapMemoryKindOf(desc)), device_(&device),
      handleMemory_(handleMemory)
{
    if (extension) {
        CreateExtensionMemory(backing);
        return;
    }
    try {
        CreateMemory(desc, backing, committed);
        if (backing != nullptr) {
            backing->SetAllocationHandle(allocation_.allocation);
            backing->BindMemory(allocation_.gpuAddress, &allocation_, 0);
            backing->SetHeap(this);
        }
    } catch (...) {
        // A constructor that throws never gets its destructor run, so the allocation and layout
        // made so far must be given back here before the exception goes on.
        ReleaseAfterFailure();
        throw;
    }
    // Command lists find heaps by address; the destroy takes the entry out again.
    if (!device.LegacyCompile() && allocation_.gpuAddress != 0) {
        // Entered after the try block, so a heap whose memory could not be made never appears
        // among the ranges. The size comes from Bytes(), which also holds for 4 GB and more.
        device.HeapRanges().Insert(allocation_.gpuAddress, allocation_, Bytes());
    }
}

std::uint64_t Heap::Bytes() const
{
    if (extensionHeap_ != nullptr) {
        return extensionHeap_->Size();
    }
    // The layout gives the full 64-bit size. The record's own size field is 32 bits wide, so for a
    // 5 GB heap it would read 1 GB.
    return allocation_.layout != nullptr ? allocation_.layout->GetSize(3) : allocation_.size;
}

// Sizes the block from the backing resource's width, or 0 without one, and binds the block's CPU
// address where an ordinary heap binds a GPU address. The null chunk passed to BindMemory reflects
// that no allocation stands behind it. The resource's heap pointer is not set here; the creating
// caller does that.
void Heap::CreateExtensionMemory(Resource* backing)
{
    extensionHeap_ = ExtensionHeap::Make(device_);
    const std::uint64_t width = backing != nullptr ? backing->Description().width : 0;
    extensionHeap_->Allocate(static_cast<std::uint32_t>(width));
    if (backing != nullptr) {
        backing->BindMemory(reinterpret_cast<std::uintptr_t>(extensionHeap_->Memory()), nullptr, 0);
        backing->SetExtensionHeap(extensionHeap_);
    }
}

void Heap::CreateMemory(const pd::D3D12DDIARG_CREATEHEAP_0001& desc, Resource* backing, bool committed)
{
    Device& device = *device_;
    DeviceMemoryContext& memory = device.Memory();

    LayoutRequest request = HeapLayoutRequest(desc.ByteSize);
    std::uint32_t& flags2 = request.flags[2];
    if (desc.CPUPageProperty == 2) {
        flags2 |= kFlag2WriteBack;
    }
    // Property 0 alone is not enough: where the CPU reaches all memory, the heap stays without
    // this flag and Map may still move it to another segment.
    if (desc.CPUPageProperty == 0 && !CpuReachesAllMemory(device)) {
        flags2 |= kFlag2CpuNotAvailable;
    }
    flags2 |= kLayoutFlag2Linear;
    // Has to follow the page-property tests because it overrides them: a primary heap with
    // property 2 first gains the write-back bit 0x4, then loses it here and gains 0x1000000.
    if ((desc.Flags & pd::kHeapFlagPrimary) != 0) {
        flags2 = (flags2 & ~kFlag2WriteBack) | kFlag2CpuNotAvailable;
    }
    if (backing != nullptr && backing->HasProtectedSession()) {
        request.protectionValue = ProtectedSessionValue(device, backing->ProtectedSession());
    }
    ResourceInfo& heapLayout = CreateHeapLayout(device, request);
    // Stored at once, so that any throw further down lets ReleaseAfterFailure find the layout.
    allocation_.layout = &heapLayout;

    // The backing resource must fit; a heap made without one is described by its own layout alone.
    ResourceInfo* resourceLayout = backing != nullptr ? backing->MainLayout() : &heapLayout;
    if (backing != nullptr && backing->LayoutSize() > heapLayout.GetSize(3)) {
        Throw(E_INVALIDARG);
    }

    // Normally the allocation is made from the resource's layout while that layout carries the
    // heap's size. A committed resource with compression data in its main surface keeps its own
    // size instead, unless it is a depth-stencil one.
    bool borrow = backing != nullptr;
    if (backing != nullptr && committed && (backing->Surfaces().auxMask & kAuxCompressionInMain) != 0 &&
        (backing->ResourceFlags() & ResourceFlag::DepthStencil) == 0 && !backing->FlagBytes().combinedDepthStencil) {
        borrow = false;
    }
    // The masked bits are replaced, not added: with 0x02000000 in the resource's word and
    // 0x01000004 in the heap's, the resource ends with 0x01000004 among these bits. Its other bits
    // stay. Without a backing resource both names mean the same layout and nothing changes.
    resourceLayout->SetFlags(2, (resourceLayout->Flags(2) & ~kFlag2FromHeap) | (heapLayout.Flags(2) & kFlag2FromHeap));
    {
        BorrowedHeapSize borrowed(*resourceLayout, heapLayout, borrow && resourceLayout != &heapLayout);
        const void* runtime = runtimeResource_.handle;
        HRESULT hr = CreateGpuAllocation(memory.callbacks.allocation, resourceLayout, &allocation_.allocation, runtime,
                                         kHeapPriority, true);
        // One more attempt with the retry flag in both layouts: the resource's feeds the
        // allocation call, and the heap's is the one Map consults later. Other errors, and a
        // second failure, are thrown.
        if (hr == E_INVALIDARG) {
            heapLayout.SetFlags(2, heapLayout.Flags(2) | kFlag2RetryAllocation);
            resourceLayout->SetFlags(2, resourceLayout->Flags(2) | kFlag2RetryAllocation);
            hr = CreateGpuAllocation(memory.callbacks.allocation, resourceLayout, &allocation_.allocation, runtime,
                                     kHeapPriority, true);
        }
        ThrowIfFailed(hr);
        // Must stay inside this scope: once the borrowing ends, the resource's word goes back to
        // its earlier value and what the allocation call left there is lost to the heap.
        heapLayout.SetAllocationInfoWord(resourceLayout->AllocationInfoWord());
    }
    MapAllocation(*resourceLayout, backing);
}

// Fills in the address and size of an allocation that already exists. allocationLayout decides who
// does the mapping, while the page size, the byte count and the cache policy come from the heap's
// layout. Only CreateMemory passes a backing resource; opened heaps pass null and so never map a
// separate stencil.
void Heap::MapAllocation(ResourceInfo& allocationLayout, Resource* backing)
{
    DeviceMemoryContext& memory = device_->Memory();
    ResourceInfo& heapLayout = *allocation_.layout;
    HRESULT hr = S_OK;
    std::uint64_t address = 0;
    // In this mode the locked CPU address, sign-extended, serves as the GPU address, and no
    // mapping request is made.
    if (memory.CpuPageMode()) {
        hr = LockForCpu();
        address = SignExtend32(allocation_.cpuAddress);
    } else {
        const GpuAddressRange range = memory.AddressRange(heapLayout.Uses64KPages() ? 1 : 0);
        pd::D3DDDI_MAPGPUVIRTUALADDRESS map{};
        map.hPagingQueue = memory.callbacks.pagingQueue.handle;
        map.MinimumAddress = range.base;
        map.MaximumAddress = range.end;
        map.hAllocation = allocation_.allocation;
        // The whole allocation: the layout's 32-bit width would cut a heap of 4 GB or more short.
        map.SizeInPages = (heapLayout.GetSize(3) + kPageSize - 1) / kPageSize;
        map.Protection = kProtectionReadWrite;
        map.DriverProtection = heapLayout.GetCachePolicyBits();
        if (allocationLayout.LibraryMapsMemory()) {
            const bool withStencil =
                backing != nullptr && (backing->Surfaces().auxMask & kAuxSeparateStencil) != 0;
            ResourceInfo* objects[2] = {&allocationLayout,
                                        withStencil ? backing->Surfaces().aux[kSlotSeparateStencil].chunk.layout : nullptr};
            std::uint64_t addresses[2] = {};
            const LayoutMapRequest request{&map, static_cast<std::uint8_t>(withStencil ? 2 : 1), objects, addresses};
            hr = memory.layoutClient->MapLayoutMemory(&request);
            allocation_.pagingFence = map.PagingFenceValue;
            // The wait here lets the paging work finish, yet the result goes back to E_PENDING,
            // which the check below accepts. Only a failed wait replaces it.
            if (hr == E_PENDING) {
                const HRESULT waited = WaitForSyncObjectFromCpu(*memory.callbacks.pagingQueue.kernel,
                                                                &memory.callbacks.pagingQueue.fenceObject,
                                                                &allocation_.pagingFence);
                hr = Failed(waited) ? waited : E_PENDING;
            }
            address = addresses[0];
            if (withStencil && MappedOrPending(hr)) {
                // The library placed the separate-stencil surface on its own.
                backing->Surfaces().aux[kSlotSeparateStencil].chunk.gpuAddress = addresses[1];
            }
        } else {
            GpuMappingRequest mapping;
            mapping.minimum = map.MinimumAddress;
            mapping.maximum = map.MaximumAddress;
            mapping.sizeInPages = map.SizeInPages;
            mapping.protection = map.Protection;
            mapping.driverProtection = map.DriverProtection;
            hr = MapGpuVirtualAddress(*memory.callbacks.pagingQueue.kernel, &allocation_.allocation, mapping, &address,
                                      &memory.callbacks.pagingQueue.handle, &memory.callbacks.pagingQueue.fenceObject,
                                      &allocation_.pagingFence, true);
        }
    }
    // E_PENDING counts as mapped, with the fence kept in the record. Throwing before gpuAddress is
    // set means no half-made address is ever stored.
    if (!MappedOrPending(hr)) {
        Throw(hr);
    }
    allocation_.gpuAddress = address;
    allocation_.size = static_cast<std::uint32_t>(heapLayout.GetSize(3));
}

HRESULT Heap::LockForCpu()
{
    return LockAllocation(*device_->Memory().callbacks.pagingQueue.kernel, &allocation_.allocation,
                          &allocation_.cpuAddress);
}

// The resource must already be opened, since its layout and allocation handle are the input. The
// binding then runs the other way, as in the ordinary constructor.
Heap::Heap(Opened, Resource& resource, Device& device, pd::D3D10DDI_HRTRESOURCE runtimeResource,
           void* handleMemory)
    : runtimeResource_(runtimeResource), memoryKind_(HeapMemoryKind::Opened), device_(&device),
      handleMemory_(handleMemory)
{
    try {
        MapOpenedMemory(resource);
        allocation_.size = static_cast<std::uint32_t>(allocation_.layout->GetSize(3));
        resource.SetAllocationHandle(allocation_.allocation);
        resource.BindMemory(allocation_.gpuAddress, &allocation_, 0);
        resource.SetHeap(this);
    } catch (...) {
        ReleaseAfterFailure();
        throw;
    }
}

// Creates only a layout, sized from the opened resource; the allocation itself exists already and
// its handle is taken from the resource. The heap's layout also serves as the allocation layout,
// so the choice of mapping path follows the heap's flags.
void Heap::MapOpenedMemory(Resource& resource)
{
    Device& device = *device_;
    ResourceInfo& resourceLayout = *resource.MainLayout();
    LayoutRequest request = HeapLayoutRequest(resourceLayout.GetSize(3));
    request.flags[2] = (CpuReachesAllMemory(device) ? 0 : kFlag2CpuNotAvailable) | kLayoutFlag2Linear;
    if (resource.HasProtectedSession()) {
        request.protectionValue = ProtectedSessionValue(device, resource.ProtectedSession());
    }
    ResourceInfo& heapLayout = CreateHeapLayout(device, request);
    heapLayout.SetFlags(2, heapLayout.Flags(2) | (resourceLayout.Flags(2) & kFlag2FromOpened));
    heapLayout.SetFlags(3, heapLayout.Flags(3) | (resourceLayout.Flags(3) & kFlag3FromOpened));
    allocation_.layout = &heapLayout;
    allocation_.allocation = resource.AllocationHandle();
    MapAllocation(heapLayout, nullptr);
}

// Resetting the record at the end leaves no stale handle or address behind. It touches only
// allocation_, not the extension block.
void Heap::ReleaseAfterFailure()
{
    DeviceMemoryContext& memory = device_->Memory();
    if (allocation_.allocation != 0) {
        DestroyGpuAllocation(memory.callbacks.allocation, &allocation_.allocation, runtimeResource_.handle);
    }
    DestroyLayoutObject(memory.layoutClient, allocation_.layout);
    allocation_ = BufferChunk{};
}

// The range entry is keyed by the GPU address, so it goes while the record still holds that
// address. The test mirrors the one in the constructor.
void Heap::Destroy()
{
    Device& device = *device_;
    if (!device.LegacyCompile() && allocation_.gpuAddress != 0) {
        device.HeapRanges().Remove(allocation_.gpuAddress);
    }
    allocation_.DestroyAllocation(device.Memory().callbacks.allocation, device.Memory().layoutClient,
                                  runtimeResource_.handle);
    extensionHeap_.reset();
}

// An extension heap hands out its block without lock or count. Otherwise the first map locks the
// allocation and later ones only raise the count, so two maps need two unmaps before the address
// is forgotten.
void* Heap::Map()
{
    if (extensionHeap_ != nullptr) {
        return extensionHeap_->Memory();
    }
    std::lock_guard lock(mapMutex_);
    if (allocation_.cpuAddress != 0) {
        ++mapCount_;
        return allocation_.Cpu();
    }
    DeviceMemoryContext& memory = device_->Memory();
    HRESULT hr = LockForCpu();
    const ResourceInfo* layout = allocation_.layout;
    const bool segmentChangeAllowed = layout != nullptr && (layout->Flags(0) & kNoSegmentChange0) == 0 &&
                                      (layout->Flags(1) & kNoSegmentChange1) == 0 &&
                                      (layout->Flags(2) & kNoSegmentChange2) == 0;
    // Only E_FAIL leads to a move, and a single bit from the kNoSegmentChange masks is enough to
    // forbid it; the lock's error is then thrown unchanged.
    if (hr == E_FAIL && segmentChangeAllowed) {
        // The allocation is not in CPU-visible memory: move it there and lock again.
        const void* context = layout->Read<const void*>(ResourceInfo::kOffContext);
        // The low five bits of the context byte name the segment: 0x25 gives 5. Without a context
        // the segment is 0.
        const std::uint32_t segment =
            context != nullptr ? static_cast<const std::uint8_t*>(context)[ResourceInfo::kCtxSegment] & 0x1F : 0;
        DevicePagingQueue& queue = memory.callbacks.pagingQueue;
        hr = UpdateAllocationSegment(queue, allocation_.allocation, segment, &allocation_.pagingFence);
        // The move may still be under way, so the CPU waits for its fence before the second lock.
        if (hr == E_PENDING) {
            hr = WaitForSyncObjectFromCpu(*queue.kernel, &queue.fenceObject, &allocation_.pagingFence);
        }
        if (Succeeded(hr)) {
            hr = LockForCpu();
        }
    }
    ThrowIfFailed(hr);
    if (allocation_.cpuAddress == 0) {
        Throw(kLockWithoutAddress);
    }
    // Counted only after the lock has succeeded, so a map that throws needs no matching unmap.
    ++mapCount_;
    return allocation_.Cpu();
}

void Heap::Unmap()
{
    std::lock_guard lock(mapMutex_);
    // An unmap without a map leaves the count at 0 rather than wrapping it.
    if (mapCount_ == 0 || --mapCount_ != 0) {
        return;
    }
    ThrowIfFailed(UnlockAllocation(*device_->Memory().callbacks.pagingQueue.kernel, allocation_.allocation));
    // Cleared only after the unlock has succeeded. The zero is what makes the next Map lock again.
    allocation_.cpuAddress = 0;
}

// The device reference is read before the heap is deleted, and the allocation is released first
// because the destructor would not do it.
void DeleteHeap(Heap* heap)
{
    if (heap == nullptr) {
        return;
    }
    Device& device = heap->GetDevice();
    heap->Allocation().DestroyAllocation(device.Memory().callbacks.allocation, device.Memory().layoutClient,
                                         heap->RuntimeResource().handle);
    delete heap;
}

}  // namespace VANTO
