// Allocations, GPU virtual-address mapping, locking, residency, paging queues and GPU memory access.
#include "platform/runtime/FakeKernelDriver.h"

#include "core/Core.h"
#include "platform/runtime/FakeKernelRecords.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <shared_mutex>
#include <string>

namespace platform::runtime {

using VANTO::E_INVALIDARG;
using VANTO::E_OUTOFMEMORY;
using VANTO::E_PENDING;
using VANTO::S_OK;

namespace {

// Mapping requests count offsets and sizes in this unit, while the address space and the backings
// work in bytes.
constexpr std::uint64_t kPage = HostBacking::kPageSize;

// A layout object (the driver's private data of an allocation) holds three surface descriptions,
// 648 bytes apart, each with its byte size at offset 280.
std::uint64_t LayoutObjectSize(const void* data, std::uint32_t size)
{
    constexpr std::uint32_t kSizeField = 280;
    constexpr std::uint32_t kStride = 648;
    // The third size field starts at 280 + 2 * 648 = 1576 and takes 8 bytes, so 1584 bytes is the
    // least that can be read. Shorter data gives 0, which means the size is unknown, not that the
    // call failed.
    if (data == nullptr || size < kSizeField + 2 * kStride + 8) {
        return 0;
    }
    std::uint64_t total = 0;
    for (std::uint32_t i = 0; i < 3; ++i) {
        std::uint64_t part;
        // Copied with memcpy because the private data is a plain byte block with no promised
        // alignment for a 64-bit read.
        std::memcpy(&part, static_cast<const std::uint8_t*>(data) + kSizeField + i * kStride, sizeof part);
        total += part;
    }
    return total;
}

std::string Hex(std::uint64_t v)
{
    char text[24];
    std::snprintf(text, sizeof text, "0x%016" PRIx64, v);
    return text;
}

}  // namespace

FakeKernelDriver::FakeKernelDriver() : sizeRule_(LayoutObjectSize) {}

// Runs before the members are destroyed, while the recorded errors can still be handed to the
// process-wide list.
FakeKernelDriver::~FakeKernelDriver() { KeepUnclaimedErrors(); }

D3DKMT_HANDLE FakeKernelDriver::NewHandle(HandleKind kind)
{
    // The kind fills the top four bits and a counter per kind the rest: the first allocation is
    // 0x10000001, the first paging queue 0x20000001, the first fence 0x30000001. No handle is 0,
    // so 0 can stand for none. The counters are plain integers, so the caller must hold the
    // exclusive lock.
    return ((kind + 1u) << 28) | ++nextHandle_[kind];
}

D3DKMT_HANDLE FakeKernelDriver::NewAllocation(std::unique_ptr<HostBacking> backing, bool internal)
{
    auto record = std::make_unique<AllocationRecord>();
    record->handle = NewHandle(kAllocationHandle);
    record->backing = std::move(backing);
    record->internal = internal;
    // Taken before the move, which leaves record null by the time of the return.
    const D3DKMT_HANDLE handle = record->handle;
    allocations_[handle] = std::move(record);
    return handle;
}

// Internal allocations are reported as unknown, which keeps the caller-facing operations away from
// them. The pointer stays good while other entries come and go, because the map owns each record
// on the heap, but only as long as the lock is held.
FakeKernelDriver::AllocationRecord* FakeKernelDriver::FindAllocation(D3DKMT_HANDLE allocation)
{
    auto it = allocations_.find(allocation);
    return it == allocations_.end() || it->second->internal ? nullptr : it->second.get();
}

// Mappings and the locked range go before the record: ResolveLocked looks their handle up with
// at(), which would throw if either outlived the allocation. An unknown handle is ignored, so a
// list naming one allocation twice does no harm.
void FakeKernelDriver::DestroyAllocationLocked(D3DKMT_HANDLE allocation)
{
    auto it = allocations_.find(allocation);
    if (it == allocations_.end()) {
        return;
    }
    for (std::uint64_t base : it->second->mappings) {
        addressSpace_.Remove(base);
    }
    if (it->second->lockCount != 0) {
        lockedRanges_.erase(reinterpret_cast<std::uintptr_t>(it->second->backing->CpuAddress()));
    }
    allocations_.erase(it);
}

// All or nothing: the entries are created one by one, and the first refusal destroys those already
// made.
ddi::HRESULT FakeKernelDriver::Allocate(ddi::D3DDDICB_ALLOCATE& args, bool info2)
{
    if (args.NumAllocations == 0 || args.pAllocationInfo == nullptr) {
        return E_INVALIDARG;
    }
    std::lock_guard lock(mutex_);
    std::vector<D3DKMT_HANDLE> made;
    // Both forms share their first six fields; only the newer one carries a priority.
    auto add = [&](auto& info, std::uint32_t priority) {
        // A size of 0 without existing memory makes an empty backing, which the first mapping
        // grows to the extent it needs.
        const std::uint64_t size = sizeRule_(info.pPrivateDriverData, info.PrivateDriverDataSize);
        std::unique_ptr<HostBacking> backing;
        if (info.pSystemMem != nullptr) {
            if (size == 0) {
                return false;  // existing memory of unknown extent
            }
            backing = std::make_unique<HostBacking>(const_cast<void*>(info.pSystemMem), size);
        } else {
            backing = std::make_unique<HostBacking>(size);
        }
        AllocationRecord& record = *allocations_[NewAllocation(std::move(backing), false)];
        if (info.pPrivateDriverData != nullptr) {
            const auto* p = static_cast<const std::uint8_t*>(info.pPrivateDriverData);
            // Copied, since the caller's buffer need not outlive the call.
            record.privateData.assign(p, p + info.PrivateDriverDataSize);
        }
        // The resource handle groups allocations, so that Deallocate can free them together
        // without a list.
        record.resource = args.hResource;
        record.flags = info.Flags;
        record.priority = priority;
        made.push_back(record.handle);
        return true;
    };
    for (std::uint32_t i = 0; i < args.NumAllocations; ++i) {
        const bool ok = info2 ? add(args.pAllocationInfo2[i], args.pAllocationInfo2[i].Priority)
                              : add(args.pAllocationInfo[i], 0);
        if (!ok) {
            for (D3DKMT_HANDLE h : made) {
                DestroyAllocationLocked(h);
            }
            return E_INVALIDARG;
        }
    }
    // Handles are written only after every entry succeeded, so a refused call leaves the caller's
    // array as it was. Each entry added exactly one handle, so made[i] belongs to entry i.
    for (std::uint32_t i = 0; i < args.NumAllocations; ++i) {
        (info2 ? args.pAllocationInfo2[i].hAllocation : args.pAllocationInfo[i].hAllocation) = made[i];
    }
    return S_OK;
}

ddi::HRESULT FakeKernelDriver::Deallocate(const ddi::D3DDDICB_DEALLOCATE2& args)
{
    std::lock_guard lock(mutex_);
    // Handles are gathered first because destroying one erases it from the map the loop walks.
    std::vector<D3DKMT_HANDLE> doomed;
    // A resource takes precedence, and the handle list is then ignored. Otherwise the whole list
    // must be known, so one bad handle frees nothing.
    if (args.hResource != nullptr) {
        for (const auto& [handle, record] : allocations_) {
            if (!record->internal && record->resource == args.hResource) {
                doomed.push_back(handle);
            }
        }
    } else if (AllocationsKnown(args.NumAllocations, args.HandleList)) {
        doomed.assign(args.HandleList, args.HandleList + args.NumAllocations);
    }
    // Also reached for a resource that has no allocations left, so freeing the same resource twice
    // fails the second time.
    if (doomed.empty()) {
        return E_INVALIDARG;
    }
    for (D3DKMT_HANDLE h : doomed) {
        DestroyAllocationLocked(h);
    }
    return S_OK;
}

ddi::HRESULT FakeKernelDriver::MapLocked(D3DKMT_HANDLE allocation, std::uint64_t base, std::uint64_t minimum,
                                         std::uint64_t maximum, std::uint64_t offsetPages, std::uint64_t sizePages,
                                         std::uint64_t& address)
{
    auto it = allocations_.find(allocation);
    constexpr std::uint64_t kMaxPages = 1ull << 36;  // the whole 48-bit space
    // Besides refusing empty and oversized requests, the limits keep the arithmetic below from
    // wrapping: offset and size sum to at most 2^37 pages, far inside 64 bits once turned into
    // bytes.
    if (it == allocations_.end() || sizePages == 0 || sizePages > kMaxPages || offsetPages > kMaxPages) {
        return E_INVALIDARG;
    }
    AllocationRecord& record = *it->second;
    const std::uint64_t bytes = sizePages * kPage;
    // The backing must reach the end of the mapped part, not just its size: 3 pages at page offset
    // 2 need 5 pages.
    const std::uint64_t end = (offsetPages + sizePages) * kPage;
    if (end > record.backing->Size()) {
        // The layout's page rounding is not visible here: a mapping may extend an unlocked allocation.
        if (record.lockCount != 0) {
            // A locked allocation has given out its CPU address and is listed under it in
            // lockedRanges_; growing it could move the memory and leave both stale.
            return E_INVALIDARG;
        }
        if (!record.backing->Grow(end)) {
            return E_OUTOFMEMORY;
        }
    }
    // A nonzero base is a demand for that exact address and fails when the range is taken; 0 lets
    // the address space choose between minimum and maximum.
    if (base != 0) {
        if (!GpuAddressSpace::IsCanonical(base) || !addressSpace_.CanPlaceAt(base, bytes)) {
            return E_INVALIDARG;
        }
    } else {
        const auto placed = addressSpace_.Place(minimum, maximum, bytes);
        if (!placed) {
            return E_OUTOFMEMORY;
        }
        base = *placed;
    }
    // The mapping is recorded twice: in the address space for lookups by address, and in the
    // record so that destroying the allocation can remove it.
    addressSpace_.Insert({base, bytes, allocation, offsetPages * kPage});
    record.mappings.push_back(base);
    address = base;
    return S_OK;
}

// Advances the queue's counter and its fence together, so a wait for the returned value is already
// satisfied. The callers wake sleeping waiters afterwards with NotifyFenceWaiters.
std::uint64_t FakeKernelDriver::NextPagingFenceValue(PagingQueue& queue)
{
    // Paging completes at once: the fence reaches the new value before the caller sees it.
    SetFenceValueLocked(queue.fence, ++queue.submitted);
    return queue.submitted;
}

ddi::HRESULT FakeKernelDriver::MapGpuVirtualAddress(ddi::D3DDDI_MAPGPUVIRTUALADDRESS& args)
{
    std::lock_guard lock(mutex_);
    auto queue = pagingQueues_.find(args.hPagingQueue);
    // Queue and allocation are checked before mapping, so a bad queue leaves no mapping behind.
    // FindAllocation also shuts out internal allocations, which MapLocked by itself would accept.
    if (queue == pagingQueues_.end() || FindAllocation(args.hAllocation) == nullptr) {
        return E_INVALIDARG;
    }
    std::uint64_t address = 0;
    const ddi::HRESULT hr = MapLocked(args.hAllocation, args.BaseAddress, args.MinimumAddress, args.MaximumAddress,
                                      args.OffsetInPages, args.SizeInPages, address);
    // A failed mapping uses up no fence value and leaves the output fields alone.
    if (VANTO::Failed(hr)) {
        return hr;
    }
    args.VirtualAddress = address;
    args.PagingFenceValue = NextPagingFenceValue(*queue->second);
    NotifyFenceWaiters();
    // With E_PENDING the mapping exists and the outputs are filled just the same; only the answer
    // differs, which sends the caller down its waiting path.
    return mapPending_ ? E_PENDING : S_OK;
}

// Checks the whole list before the caller changes a record, so no rollback is needed. An empty or
// null list counts as unknown, while repeated handles pass.
bool FakeKernelDriver::AllocationsKnown(std::uint32_t count, const D3DKMT_HANDLE* allocations)
{
    if (count == 0 || allocations == nullptr) {
        return false;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        if (FindAllocation(allocations[i]) == nullptr) {
            return false;
        }
    }
    return true;
}

ddi::HRESULT FakeKernelDriver::MakeResident(ddi::D3DDDI_MAKERESIDENT& args, D3DKMT_HANDLE pagingQueue)
{
    std::lock_guard lock(mutex_);
    auto queue = pagingQueues_.find(args.hPagingQueue != 0 ? args.hPagingQueue : pagingQueue);
    if (queue == pagingQueues_.end() || !AllocationsKnown(args.NumAllocations, args.AllocationList)) {
        return E_INVALIDARG;
    }
    for (std::uint32_t i = 0; i < args.NumAllocations; ++i) {
        // Residency is a flag, not a count: after two calls for one allocation, a single Evict
        // clears it.
        FindAllocation(args.AllocationList[i])->resident = true;
    }
    // No memory budget is modelled, so the caller is never asked to free something first.
    args.NumBytesToTrim = 0;
    args.PagingFenceValue = NextPagingFenceValue(*queue->second);
    NotifyFenceWaiters();
    return residencyPending_ ? E_PENDING : S_OK;
}

ddi::HRESULT FakeKernelDriver::Evict(ddi::D3DDDICB_EVICT& args)
{
    std::lock_guard lock(mutex_);
    // One unknown handle refuses the call before a flag has changed.
    if (!AllocationsKnown(args.NumAllocations, args.AllocationList)) {
        return E_INVALIDARG;
    }
    for (std::uint32_t i = 0; i < args.NumAllocations; ++i) {
        FindAllocation(args.AllocationList[i])->resident = false;
    }
    args.NumBytesToTrim = 0;
    return S_OK;
}

ddi::HRESULT FakeKernelDriver::Lock(ddi::D3DDDICB_LOCK2& args)
{
    std::lock_guard lock(mutex_);
    // Cleared first, so a refused lock leaves no old pointer in the block.
    args.pData = nullptr;
    AllocationRecord* record = FindAllocation(args.hAllocation);
    // An allocation of still unknown size has no memory to point to until a mapping has grown it.
    if (record == nullptr || record->backing->Size() == 0) {
        return E_INVALIDARG;
    }
    if (record->backing->IsSparse()) {
        return E_OUTOFMEMORY;  // larger than this process can map in one piece
    }
    // Only the first of nested locks enters the range, which is what lets ResolveLocked translate
    // CPU addresses inside it. After two locks and one unlock the count is 1 and the range still
    // resolves.
    if (record->lockCount++ == 0) {
        lockedRanges_[reinterpret_cast<std::uintptr_t>(record->backing->CpuAddress())] = record->handle;
    }
    args.pData = record->backing->CpuAddress();
    return S_OK;
}

ddi::HRESULT FakeKernelDriver::UpdateAllocationProperty(ddi::D3DDDI_UPDATEALLOCPROPERTY& args)
{
    std::lock_guard lock(mutex_);
    // Every allocation lives in one CPU-visible segment here: the move is done at once.
    args.PagingFenceValue = 0;
    // The fence value of 0 set above is one that paging fences start at, so waiting for it ends at
    // once.
    return FindAllocation(args.hAllocation) != nullptr ? S_OK : E_INVALIDARG;
}

ddi::HRESULT FakeKernelDriver::Unlock(const ddi::D3DDDICB_UNLOCK2& args)
{
    std::lock_guard lock(mutex_);
    AllocationRecord* record = FindAllocation(args.hAllocation);
    // An unlock without a matching lock is refused, which keeps the unsigned count from wrapping
    // below 0.
    if (record == nullptr || record->lockCount == 0) {
        return E_INVALIDARG;
    }
    if (--record->lockCount == 0) {
        lockedRanges_.erase(reinterpret_cast<std::uintptr_t>(record->backing->CpuAddress()));
    }
    return S_OK;
}

ddi::HRESULT FakeKernelDriver::CreatePagingQueue(ddi::D3DDDI_CREATEPAGINGQUEUE& args)
{
    std::lock_guard lock(mutex_);
    auto queue = std::make_unique<PagingQueue>();
    queue->handle = NewHandle(kPagingQueueHandle);
    // The queue's handle is given as the fence's owner; Live() counts only fences with owner 0, so
    // this one is left out.
    queue->fence = NewFence(0, queue->handle);
    args.hPagingQueue = queue->handle;
    args.hSyncObject = queue->fence;
    // The caller polls the fence through this pointer, without a callback, so the queue must
    // outlive such reads.
    args.FenceValueCPUVirtualAddress = FindFence(queue->fence)->memory.get();
    pagingQueues_[queue->handle] = std::move(queue);
    return S_OK;
}

ddi::HRESULT FakeKernelDriver::DestroyPagingQueue(const ddi::D3DDDI_DESTROYPAGINGQUEUE& args)
{
    std::lock_guard lock(mutex_);
    auto it = pagingQueues_.find(args.hPagingQueue);
    if (it == pagingQueues_.end()) {
        return E_INVALIDARG;
    }
    // The fence handle is kept only in the queue's record, so the fence has to go before the
    // record is erased.
    DestroyFenceLocked(it->second->fence);
    pagingQueues_.erase(it);
    return S_OK;
}

void FakeKernelDriver::SetMapPending(bool pending)
{
    // The flag is a plain bool that MapGpuVirtualAddress reads under the same mutex, so it may be
    // switched while other threads are mapping.
    std::lock_guard lock(mutex_);
    mapPending_ = pending;
}

void FakeKernelDriver::SetResidencyPending(bool pending)
{
    std::lock_guard lock(mutex_);
    residencyPending_ = pending;
}

void FakeKernelDriver::SetCpuWaitTimeout(std::chrono::milliseconds timeout)
{
    std::lock_guard lock(mutex_);
    cpuWaitTimeout_ = timeout;
}

void FakeKernelDriver::SetSizeRule(SizeRule rule)
{
    std::lock_guard lock(mutex_);
    // Affects later allocations only. Allocate calls the rule with mutex_ held, so a rule must not
    // call back into this driver, or it would block on that lock.
    sizeRule_ = std::move(rule);
}

D3DKMT_HANDLE FakeKernelDriver::CreateAllocation(std::uint64_t size)
{
    std::lock_guard lock(mutex_);
    // The size is taken as given, past the size rule. No resource is set, so the allocation is
    // freed by its handle.
    return NewAllocation(std::make_unique<HostBacking>(size), false);
}

D3DKMT_HANDLE FakeKernelDriver::OpenSharedAllocation(D3DKMT_HANDLE allocation, ddi::HANDLE resource)
{
    std::lock_guard lock(mutex_);
    AllocationRecord* shared = FindAllocation(allocation);
    // A sparse allocation has no single CPU range that a second backing could be built on.
    if (shared == nullptr || shared->backing->IsSparse()) {
        return 0;
    }
    // The second backing takes the size the first has now; growth of the first later on does not
    // reach it.
    auto backing = std::make_unique<HostBacking>(shared->backing->CpuAddress(), shared->backing->Size());
    const std::vector<std::uint8_t> privateData = shared->privateData;
    const std::uint32_t flags = shared->flags;
    AllocationRecord& record = *allocations_[NewAllocation(std::move(backing), false)];
    record.privateData = privateData;
    record.flags = flags;
    // The opener's resource, not the first owner's, so that a Deallocate by resource from the
    // opener finds this handle.
    record.resource = resource;
    return record.handle;
}

std::uint64_t FakeKernelDriver::MapAllocation(D3DKMT_HANDLE allocation, std::uint64_t minimum, std::uint64_t maximum)
{
    std::lock_guard lock(mutex_);
    AllocationRecord* record = FindAllocation(allocation);
    std::uint64_t address = 0;
    // The size is rounded up to whole pages: 5000 bytes give (5000 + 4095) / 4096 = 2 pages, and
    // MapLocked then grows the backing to 8192 bytes. A size of 0 gives 0 pages, which MapLocked
    // refuses, so an allocation of unknown size ends in the exception.
    if (record == nullptr ||
        VANTO::Failed(MapLocked(allocation, 0, minimum, maximum, 0, (record->backing->Size() + kPage - 1) / kPage,
                                address))) {
        throw std::runtime_error("cannot map allocation " + Hex(allocation));
    }
    return address;
}

ddi::HRESULT FakeKernelDriver::DestroyAllocation(D3DKMT_HANDLE allocation)
{
    std::lock_guard lock(mutex_);
    if (FindAllocation(allocation) == nullptr) {
        return E_INVALIDARG;
    }
    DestroyAllocationLocked(allocation);
    return S_OK;
}

void FakeKernelDriver::RegisterHostRange(const void* memory, std::size_t size)
{
    std::lock_guard lock(mutex_);
    // Registering the same base again replaces its size. Reads go straight to this memory, so it
    // must stay valid until it is unregistered.
    hostRanges_[reinterpret_cast<std::uintptr_t>(memory)] = size;
}

void FakeKernelDriver::UnregisterHostRange(const void* memory)
{
    std::lock_guard lock(mutex_);
    hostRanges_.erase(reinterpret_cast<std::uintptr_t>(memory));
}

// Turns a GPU address into its owner and host pointer. CPU addresses are looked up among locked
// allocations, then registered ranges, and the others among the mappings. The result points into
// the tables, so the caller must hold the lock while using it.
std::optional<FakeKernelDriver::Resolved> FakeKernelDriver::ResolveLocked(std::uint64_t address) const
{
    if (!GpuAddressSpace::IsCanonical(address)) {
        return std::nullopt;
    }
    if (GpuAddressSpace::IsCpuAddress(address)) {
        // Zero- or sign-extended 32-bit CPU address.
        const std::uint32_t high = static_cast<std::uint32_t>(address >> 32);
        const std::uintptr_t cpu = static_cast<std::uint32_t>(address);
        // 0xFFFFFFFF80001000 passes as the sign-extended form of 0x80001000; 0xFFFFFFFF00001000
        // does not, since bit 31 of its low half is clear.
        if (high != 0 && !(high == 0xFFFFFFFFu && (cpu & 0x80000000u))) {
            return std::nullopt;
        }
        // upper_bound finds the first base above the address, so the entry before it is the only
        // candidate. With bases 0x1000 and 0x5000, address 0x4800 is tried at offset 0x3800 from
        // the first and matches only if that allocation is larger.
        auto locked = lockedRanges_.upper_bound(cpu);
        if (locked != lockedRanges_.begin()) {
            --locked;
            AllocationRecord* record = allocations_.at(locked->second).get();
            const std::uint64_t offset = cpu - locked->first;
            if (offset < record->backing->Size()) {
                return Resolved{record, offset, record->backing->CpuAddress() + offset, record->backing->Size() - offset};
            }
        }
        // Same search over registered memory, reached also when the nearest locked allocation ends
        // before the address.
        auto range = hostRanges_.upper_bound(cpu);
        if (range != hostRanges_.begin()) {
            --range;
            const std::uint64_t offset = cpu - range->first;
            if (offset < range->second) {
                return Resolved{nullptr, 0, reinterpret_cast<const std::uint8_t*>(cpu), range->second - offset};
            }
        }
        return std::nullopt;
    }
    const GpuMapping* mapping = addressSpace_.Find(address);
    if (mapping == nullptr) {
        return std::nullopt;
    }
    AllocationRecord* record = allocations_.at(mapping->allocation).get();
    // A mapping may start inside its allocation: 0x10 bytes into one made at allocation offset
    // 0x2000 is offset 0x2010.
    const std::uint64_t offset = mapping->allocationOffset + (address - mapping->base);
    // Sparse backings have no continuous CPU memory; a null host tells the caller to go through
    // the backing with the offset instead.
    const std::uint8_t* host = record->backing->IsSparse() ? nullptr : record->backing->CpuAddress() + offset;
    // Counts to the end of the mapping, not of the allocation, because addresses past it may
    // belong to something else.
    return Resolved{record, offset, host, mapping->base + mapping->size - address};
}

FakeKernelDriver::Resolved FakeKernelDriver::ResolveRangeLocked(std::uint64_t address, std::size_t bytes) const
{
    const auto resolved = ResolveLocked(address);
    if (!resolved) {
        throw GpuAccessError("GPU address " + Hex(address) + " lies outside every allocation");
    }
    // A range may end exactly where the mapping ends, but one that crosses into a neighbouring
    // mapping is refused, even if both show the same allocation.
    if (bytes > resolved->bytesToEnd) {
        throw GpuAccessError("GPU range of " + std::to_string(bytes) + " bytes at " + Hex(address) +
                             " runs past the end of its allocation");
    }
    return *resolved;
}

void FakeKernelDriver::ReadGpu(std::uint64_t address, void* out, std::size_t bytes) const
{
    // Held through the copy, so the allocation cannot be destroyed or grown in the middle of it,
    // while other readers go on.
    std::shared_lock lock(mutex_);
    const Resolved r = ResolveRangeLocked(address, bytes);
    if (r.host != nullptr) {
        std::memcpy(out, r.host, bytes);
    } else {
        r.allocation->backing->Read(r.offset, out, bytes);
    }
}

std::vector<std::uint8_t> FakeKernelDriver::ReadGpu(std::uint64_t address, std::size_t bytes) const
{
    std::vector<std::uint8_t> out(bytes);
    // The overload takes the lock, so none is taken here.
    ReadGpu(address, out.data(), bytes);
    return out;
}

void FakeKernelDriver::WriteGpu(std::uint64_t address, const void* in, std::size_t bytes)
{
    // Exclusive although no table changes: it keeps ReadGpu on other threads from seeing half of
    // the write.
    std::lock_guard lock(mutex_);
    const Resolved r = ResolveRangeLocked(address, bytes);
    if (r.host != nullptr) {
        std::memcpy(const_cast<std::uint8_t*>(r.host), in, bytes);
    } else {
        r.allocation->backing->Write(r.offset, in, bytes);
    }
}

std::optional<GpuView> FakeKernelDriver::Resolve(std::uint64_t address) const
{
    std::shared_lock lock(mutex_);
    const auto r = ResolveLocked(address);
    if (!r) {
        return std::nullopt;
    }
    // The lock ends with the call, so the view's pointer is good only while the caller keeps the
    // allocation or registered range alive.
    return GpuView{r->host, r->bytesToEnd, r->allocation != nullptr ? r->allocation->handle : 0};
}

std::optional<AllocationInfo> FakeKernelDriver::Allocation(D3DKMT_HANDLE allocation) const
{
    std::shared_lock lock(mutex_);
    auto it = allocations_.find(allocation);
    // Repeats the filter of FindAllocation, which is not callable from a const method.
    if (it == allocations_.end() || it->second->internal) {
        return std::nullopt;
    }
    const AllocationRecord& r = *it->second;
    AllocationInfo info;
    info.handle = r.handle;
    info.size = r.backing->Size();
    info.gpuAddress = r.mappings.empty() ? 0 : r.mappings.front();
    // Shown only while locked, when a caller could have got it from Lock.
    info.cpuAddress = r.lockCount != 0 ? r.backing->CpuAddress() : nullptr;
    info.lockCount = r.lockCount;
    info.resident = r.resident;
    info.offered = r.offered;
    info.sparse = r.backing->IsSparse();
    info.flags = r.flags;
    info.priority = r.priority;
    info.resource = r.resource;
    info.privateData = r.privateData;
    return info;
}

LiveCounts FakeKernelDriver::Live() const
{
    std::shared_lock lock(mutex_);
    LiveCounts counts;
    for (const auto& [handle, record] : allocations_) {
        counts.allocations += record->internal ? 0 : 1;
    }
    for (const auto& [handle, fence] : fences_) {
        // Fences that belong to a queue carry its handle as owner and go with it, so they are not
        // counted separately.
        counts.syncObjects += fence->owner == 0 ? 1 : 0;
    }
    counts.pagingQueues = pagingQueues_.size();
    counts.contexts = contexts_.size();
    counts.hwQueues = hwQueues_.size();
    return counts;
}

std::uint64_t FakeKernelDriver::LiveAllocationBytes() const
{
    std::shared_lock lock(mutex_);
    std::uint64_t bytes = 0;
    for (const auto& [handle, record] : allocations_) {
        // Uses the current size, so growth by a mapping is included, and a shared allocation
        // counts once for each handle opened on it.
        bytes += record->internal ? 0 : record->backing->Size();
    }
    return bytes;
}

}  // namespace platform::runtime
