/*
 * Chunks circulate here so that memory is reused before more is made. A host acquisition searches
 * the free list and calls the allocator when nothing there fits; a retired chunk waits in a list
 * of its own until Rewind puts it back on the free list. The Release functions free one chunk the
 * caller holds, while the Destroy family frees what is free or retired and leaves handed-out
 * chunks to their holders. freeMutex_ guards the free, retired and spare lists with the scan
 * cursors, trackingMutex_ the tracking list.
 */
#include "resources/memory/ChunkPool.h"

#include "core/Exception.h"
#include "resources/LayoutObjects.h"
#include "resources/memory/DeviceMemoryContext.h"
#include "resources/memory/GpuAllocation.h"
#include "resources/memory/PoolAddress.h"
#include "resources/memory/VirtualPagePool.h"

#include <cstdlib>

namespace VANTO {

MemoryPool::MemoryPool(DeviceMemoryContext* device, bool tracking, void* client)
    : MemoryPool(device, PoolWindow::None, tracking, client)
{
}

// Both cursors are initialised from free_, so free_ must be declared before them in the class.
MemoryPool::MemoryPool(DeviceMemoryContext* device, PoolWindow window, bool tracking, void* client)
    : device_(device), tracking_(tracking), scan_(free_.end()), best_(free_.end()), client_(client)
{
    const PoolWindowRange range = WindowOf(device, window);
    windowBase_ = range.base;
    windowSize_ = range.size;
}

MemoryPool::~MemoryPool() = default;

bool MemoryPool::TryReuse(std::uint32_t size, BufferChunk& out)
{
    std::lock_guard lock(freeMutex_);
    return TakeBestFit(size, out);
}

// The caller holds freeMutex_. An exact size ends the scan at once, otherwise the smallest larger
// chunk wins: with 16384, 4096 and 8192 free, a request for 5000 takes the 8192 chunk.
bool MemoryPool::TakeBestFit(std::uint32_t size, BufferChunk& out)
{
    out = BufferChunk{};
    if (free_.empty() || scan_ == free_.end()) {
        return false;
    }
    List::iterator taken = free_.end();
    for (; scan_ != free_.end(); ++scan_) {
        const std::uint32_t chunkSize = scan_->size;
        if (chunkSize == size) {
            taken = scan_;
            break;
        }
        // The strict comparison keeps the earliest of several equally good chunks.
        if (chunkSize > size && (best_ == free_.end() || chunkSize < best_->size)) {
            best_ = scan_;
        }
    }
    if (taken == free_.end()) {
        taken = best_;
    }
    const bool found = taken != free_.end();
    if (found) {
        // The chunk keeps its full size, which may exceed the size asked for.
        out = *taken;
        // The list node moves to spare_ instead of being freed, and Retire fills it again without
        // allocating.
        spare_.splice(spare_.end(), free_, taken);
    }
    // The cursors may still point at the node that just left free_, so both are reset before the
    // lock is dropped.
    scan_ = free_.begin();
    best_ = free_.end();
    return found;
}

void MemoryPool::Track(const BufferChunk& chunk)
{
    if (!tracking_ || chunk.size == 0) {
        return;
    }
    std::lock_guard lock(trackingMutex_);
    tracked_.push_back(chunk);
}

void MemoryPool::Untrack(const BufferChunk& chunk)
{
    if (!tracking_) {
        return;
    }
    std::lock_guard lock(trackingMutex_);
    tracked_.remove_if([&](const BufferChunk& entry) { return entry.Equals(chunk); });
}

// The chunk becomes reusable only after the next Rewind. Its tracking entry stays, since the
// memory still exists, and the caller's record is cleared so that it no longer refers to the
// chunk.
void MemoryPool::Retire(BufferChunk& chunk)
{
    if (chunk.size == 0) {
        return;
    }
    {
        std::lock_guard lock(freeMutex_);
        if (spare_.empty()) {
            retired_.push_back(chunk);
        } else {
            spare_.front() = chunk;
            retired_.splice(retired_.end(), spare_, spare_.begin());
        }
    }
    chunk = BufferChunk{};
}

void MemoryPool::Rewind()
{
    std::lock_guard lock(freeMutex_);
    // Splicing appends the retired nodes without copying and leaves retired_ empty.
    free_.splice(free_.end(), retired_);
    scan_ = free_.begin();
    best_ = free_.end();
}

// ---- host chunks ----

BufferChunk MemoryPool::AcquireHostChunk(std::uint32_t size) { return AcquireHost(HostFlavour::HostChunk, size); }
BufferChunk MemoryPool::Suballocate(std::uint32_t size) { return AcquireHost(HostFlavour::Suballocate, size); }

BufferChunk MemoryPool::AcquireHost(HostFlavour flavour, std::uint32_t size)
{
    BufferChunk chunk;
    if (size == 0) {
        return chunk;
    }
    const std::uint32_t alignment = flavour == HostFlavour::HostChunk ? 4096 : 32;
    // aligned_alloc wants a size that is a multiple of the alignment. For 100 bytes this gives
    // 4096 as a host chunk and 128 as a suballocation.
    const std::uint32_t rounded = RoundUpOrThrow(size, alignment);
    // A reused chunk is not tracked again, because retiring it did not remove its entry.
    if (TryReuse(rounded, chunk)) {
        return chunk;
    }
    void* memory = std::aligned_alloc(alignment, rounded);
    if (memory == nullptr) {
        Throw(E_OUTOFMEMORY);
    }
    chunk.cpuAddress = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(memory));
    chunk.gpuAddress = SignExtendCpuAddress(chunk.cpuAddress);
    chunk.size = rounded;
    try {
        // Adding the list entry can throw; the new block has no other owner yet, so it is freed
        // here before the exception goes on.
        Track(chunk);
    } catch (...) {
        std::free(memory);
        throw;
    }
    return chunk;
}

// ---- releases ----

void MemoryPool::FreeChunkMemory(ChunkRelease kind, BufferChunk& chunk)
{
    if (kind == ChunkRelease::Host) {
        if (chunk.size != 0) {
            std::free(chunk.Cpu());
        }
        return;
    }
    const bool pagePool = kind == ChunkRelease::PagePool || kind == ChunkRelease::PagePool2;
    if (device_ == nullptr) {
        return;
    }
    CallbackHolder& callbacks = device_->callbacks;
    // The unlock needs the allocation handle, so it comes before the destruction.
    if (pagePool && chunk.cpuAddress != 0 && chunk.allocation != 0) {
        UnlockAllocation(callbacks.kernel, chunk.allocation);
    }
    if (chunk.allocation != 0) {
        DestroyGpuAllocation(callbacks.allocation, &chunk.allocation, nullptr);
    }
    if (chunk.layout != nullptr) {
        DestroyLayoutObject(device_->layoutClient, chunk.layout);
        chunk.layout = nullptr;
    }
    if (pagePool && device_->CpuPageMode()) {
        VirtualPagePool* pages =
            kind == ChunkRelease::PagePool ? device_->oneKindPagePool.get() : device_->twoKindPagePool.get();
        if (pages != nullptr) {
            pages->Free(chunk.cpuAddress);
        }
    }
}

void MemoryPool::Release(ChunkRelease kind, BufferChunk& chunk, bool untrack)
{
    // An empty host chunk has nothing to free or untrack.
    if (kind == ChunkRelease::None || (kind == ChunkRelease::Host && chunk.size == 0)) {
        return;
    }
    // The tracking entry is the record as it was handed out, before its words were cleared.
    const BufferChunk handedOut = chunk;
    FreeChunkMemory(kind, chunk);
    if (untrack) {
        Untrack(handedOut);
    }
    chunk = BufferChunk{};
}

void MemoryPool::ReleaseBufferChunk(BufferChunk& chunk, bool untrack) { Release(ChunkRelease::GpuOnly, chunk, untrack); }
void MemoryPool::ReleaseChunk(BufferChunk& chunk, bool untrack) { Release(ChunkRelease::PagePool, chunk, untrack); }
void MemoryPool::ReleaseChunk2(BufferChunk& chunk, bool untrack) { Release(ChunkRelease::PagePool2, chunk, untrack); }
void MemoryPool::ReleaseHostChunk(BufferChunk& chunk) { Release(ChunkRelease::Host, chunk, true); }

void MemoryPool::DestroyChunks(ChunkRelease kind)
{
    // Retired chunks join the free list first so that one pass frees both. Rewind takes freeMutex_
    // itself and therefore runs before the guard below.
    Rewind();
    List chunks;
    {
        std::lock_guard lock(freeMutex_);
        chunks.splice(chunks.end(), free_);
        spare_.clear();
        // free_ is empty now, and the cursors must not follow its nodes into the local list.
        scan_ = free_.end();
        best_ = free_.end();
    }
    // The memory goes without the free-list mutex: the runtime is never called under a pool lock.
    for (BufferChunk& chunk : chunks) {
        FreeChunkMemory(kind, chunk);
    }
    if (tracking_) {
        std::lock_guard lock(trackingMutex_);
        tracked_.clear();
    }
}

void MemoryPool::Destroy() { DestroyChunks(ChunkRelease::GpuOnly); }
void MemoryPool::ReleaseAllChunks() { DestroyChunks(ChunkRelease::PagePool); }
void MemoryPool::Destroy2() { DestroyChunks(ChunkRelease::PagePool2); }
void MemoryPool::ReleaseAllHostChunks() { DestroyChunks(ChunkRelease::Host); }

std::size_t MemoryPool::FreeCount()
{
    std::lock_guard lock(freeMutex_);
    return free_.size();
}

std::size_t MemoryPool::RetiredCount()
{
    std::lock_guard lock(freeMutex_);
    return retired_.size();
}

std::size_t MemoryPool::TrackedCount()
{
    if (!tracking_) {
        return 0;
    }
    std::lock_guard lock(trackingMutex_);
    return tracked_.size();
}

}  // namespace VANTO
