// Pools of chunks. GPU memory the driver uses for itself is never freed piece by piece while the device
// lives: users take chunks, give them back (retire), and the owner makes them reusable in bulk (rewind,
// e.g. a command allocator's reset). Reuse is best fit on the chunk size; a miss makes a new whole
// allocation with one of the acquisition flavours.
//
// Locks: a free-list mutex (retired list, free list, scan positions) and a tracking mutex (tracking
// list), never held together, never held across a runtime callback or a layout-library call.
#pragma once

#include "resources/memory/BufferChunk.h"

#include <atomic>
#include <cstdint>
#include <list>
#include <mutex>

namespace VANTO {

struct DeviceMemoryContext;

// Where a pool's address window comes from.
enum class PoolWindow : std::uint8_t {
    None,         // base 0, size all ones
    FirstRange,   // range 6 of the adapter's GPU address ranges; the one-kind page pool in CPU-page mode
    StateRange,   // range 8; the two-kind page pool in CPU-page mode
};

// How a chunk goes back for good; each acquisition flavour names one.
enum class ChunkRelease : std::uint32_t {
    None = 0,
    GpuOnly,     // allocation and layout object only (ReleaseBufferChunk)
    PagePool,    // unlock, allocation, layout object, one-kind page-pool pages (ReleaseChunk)
    PagePool2,   // the same with two-kind page-pool pages (ReleaseChunk2)
    Host,        // aligned host memory (ReleaseHostChunk)
};

// The GPU acquisition flavours. They differ in usage code, layout flags, page source, address range,
// protection, priority, residency, CPU mapping and whether the address is kept window-relative.
enum class ChunkFlavour : std::uint8_t {
    Chunk,                   // AcquireChunk: command chunks
    UnmappedChunk,           // AcquireUnmappedChunk
    QueryChunk,              // AcquireQueryChunk
    MetricsChunk,            // AcquireMetricsChunk
    InternalBuffer,          // CreateInternalBuffer
    InstrumentationBuffer,   // CreateInstrumentationBuffer
    PipelineInternalBuffer,  // CreatePipelineInternalBuffer
    ViewHeapChunk,           // AcquireViewHeapChunk
    DeviceInternalBuffer,    // CreateDeviceInternalBuffer
    SamplerHeapChunk,        // AcquireSamplerHeapChunk
    StateChunk,              // AcquireStateChunk
    StateChunk2,             // AcquireStateChunk2
    DeviceBuffer,            // AcquireBufferChunk: the device-level flavour
    Count
};

enum class HostFlavour : std::uint8_t {
    HostChunk,     // AcquireHostChunk: 4 KB rounded, 4 KB aligned
    Suballocate,   // Suballocate: 32-byte rounded, 32-byte aligned
};

// A std::mutex that counts how often it was taken, so tests can see which paths take it.
class CountedMutex {
public:
    void lock()
    {
        mutex_.lock();
        locks_.fetch_add(1, std::memory_order_relaxed);
    }
    void unlock() { mutex_.unlock(); }
    std::uint32_t LockCount() const { return locks_.load(std::memory_order_relaxed); }

private:
    std::mutex mutex_;
    std::atomic<std::uint32_t> locks_{0};
};

// The base pool: lists, locks, reuse, retire, rewind, host chunks and every release and destroy member.
// Built as it stands it is the window-less, parameter-less pool of host chunks and sub-allocations.
class MemoryPool {
public:
    MemoryPool(DeviceMemoryContext* device, bool tracking, void* client);
    ~MemoryPool();
    MemoryPool(const MemoryPool&) = delete;
    MemoryPool& operator=(const MemoryPool&) = delete;

    DeviceMemoryContext* Device() const { return device_; }
    std::uint64_t WindowBase() const { return windowBase_; }
    std::uint64_t WindowSize() const { return windowSize_; }
    bool Tracking() const { return tracking_; }
    void* Client() const { return client_; }

    // Best-fit search of the free list: an exact size is taken at once, else the smallest larger chunk
    // (the earlier one on ties). The chunk keeps its allocation, mapping, CPU address and layout object.
    bool TryReuse(std::uint32_t size, BufferChunk& out);
    // Tracking pools remember every chunk they hand out (a size-0 record is not entered).
    void Track(const BufferChunk& chunk);
    // A user gives a chunk back: it joins the retired list and is reusable after the next rewind. The
    // caller's copy is zeroed; a size-0 record adds nothing.
    void Retire(BufferChunk& chunk);
    // Every retired chunk moves to the end of the free list in one splice, order kept; the scan restarts
    // at the free list's head.
    void Rewind();

    BufferChunk AcquireHostChunk(std::uint32_t size);
    BufferChunk Suballocate(std::uint32_t size);
    BufferChunk AcquireHost(HostFlavour flavour, std::uint32_t size);

    // Releases of one chunk for good; each zeroes the record. With untrack set a tracking pool forgets
    // every entry equal to the chunk. Callback failures are ignored.
    void ReleaseBufferChunk(BufferChunk& chunk, bool untrack);   // GPU-only: no unlock, no pages
    void ReleaseChunk(BufferChunk& chunk, bool untrack);         // one-kind page pool
    void ReleaseChunk2(BufferChunk& chunk, bool untrack);        // two-kind page pool
    void ReleaseHostChunk(BufferChunk& chunk);                   // host memory; size 0 does nothing
    void Release(ChunkRelease kind, BufferChunk& chunk, bool untrack);

    // Emptying a pool: rewind, release every free chunk, forget the tracking list, free every list node.
    // Chunks still handed out are not touched: their holders release them. The pool stays usable (empty).
    void Destroy();                // GPU-only chunks (the command side's DestroyGpuChunks)
    void ReleaseAllChunks();       // one-kind page-pool chunks (the command side's DestroyMixedChunks)
    void Destroy2();               // two-kind page-pool chunks (ReleaseAllChunks2)
    void ReleaseAllHostChunks();   // host chunks (the command side's DestroyHostChunks)
    void DestroyChunks(ChunkRelease kind);

    // Inspection for debug-allocation queries and tests; each takes the list's mutex.
    template <typename Fn>
    void ForEachFreeChunk(Fn&& fn)
    {
        std::lock_guard lock(freeMutex_);
        for (const BufferChunk& chunk : free_) {
            fn(chunk);
        }
    }
    std::size_t FreeCount();
    std::size_t RetiredCount();
    std::size_t TrackedCount();
    std::uint32_t TrackingLockCount() const { return trackingMutex_.LockCount(); }

protected:
    MemoryPool(DeviceMemoryContext* device, PoolWindow window, bool tracking, void* client);

    // The memory behind one chunk: unlock, allocation, layout object, pages (per kind); no list work.
    void FreeChunkMemory(ChunkRelease kind, BufferChunk& chunk);
    void Untrack(const BufferChunk& chunk);
    // Takes an exactly fitting or the smallest larger free chunk; the caller holds freeMutex_.
    bool TakeBestFit(std::uint32_t size, BufferChunk& out);

private:
    using List = std::list<BufferChunk>;

    DeviceMemoryContext* device_;
    std::uint64_t windowBase_ = 0;
    std::uint64_t windowSize_ = ~std::uint64_t{0};
    bool tracking_;
    List tracked_;
    List retired_;
    List free_;
    List spare_;   // nodes kept for reuse, so retire and reuse never allocate once warm
    List::iterator scan_;
    List::iterator best_;
    std::mutex freeMutex_;   // retired_, free_, spare_, scan_, best_
    CountedMutex trackingMutex_;   // tracked_
    void* client_;
};

// A pool of GPU chunks: the base pool plus the parameter word (priority class of the fixed-usage
// flavours, layout usage code of the parameterized ones) and the priority class of the parameterized
// flavours. Owned by value inside its owner.
class ChunkPool : public MemoryPool {
public:
    // Priority classes.
    static constexpr std::uint32_t kPriorityNone = 0;
    static constexpr std::uint32_t kPriorityLow = 1;
    static constexpr std::uint32_t kPriorityNormal = 2;
    static constexpr std::uint32_t kPriorityHigh = 3;

    // window: StateRange for the plain constructor and the untracked one, FirstRange for the first-range
    // pools, None for the window-less pools (whose usual parameter is 1 and priority 0).
    ChunkPool(DeviceMemoryContext* device, PoolWindow window, bool tracking, void* client,
              std::uint32_t parameter = 0, std::uint32_t priority = 0);

    std::uint32_t Parameter() const { return parameter_; }
    std::uint32_t Priority() const { return priority_; }
    void SetParameter(std::uint32_t parameter) { parameter_ = parameter; }
    void SetPriority(std::uint32_t priority) { priority_ = priority; }

    // A chunk of at least size bytes: a free one by best fit, else a new allocation. Size 0 gives an
    // all-zero record. Every failure throws E_OUTOFMEMORY after releasing what was made.
    BufferChunk Acquire(ChunkFlavour flavour, std::uint32_t size);

    BufferChunk AcquireChunk(std::uint32_t size) { return Acquire(ChunkFlavour::Chunk, size); }
    BufferChunk AcquireUnmappedChunk(std::uint32_t size) { return Acquire(ChunkFlavour::UnmappedChunk, size); }
    BufferChunk AcquireQueryChunk(std::uint32_t size) { return Acquire(ChunkFlavour::QueryChunk, size); }
    BufferChunk AcquireMetricsChunk(std::uint32_t size) { return Acquire(ChunkFlavour::MetricsChunk, size); }
    BufferChunk CreateInternalBuffer(std::uint32_t size) { return Acquire(ChunkFlavour::InternalBuffer, size); }
    BufferChunk CreateInstrumentationBuffer(std::uint32_t size)
    {
        return Acquire(ChunkFlavour::InstrumentationBuffer, size);
    }
    BufferChunk CreatePipelineInternalBuffer(std::uint32_t size)
    {
        return Acquire(ChunkFlavour::PipelineInternalBuffer, size);
    }
    BufferChunk AcquireViewHeapChunk(std::uint32_t size) { return Acquire(ChunkFlavour::ViewHeapChunk, size); }
    BufferChunk CreateDeviceInternalBuffer(std::uint32_t size)
    {
        return Acquire(ChunkFlavour::DeviceInternalBuffer, size);
    }
    BufferChunk AcquireSamplerHeapChunk(std::uint32_t size) { return Acquire(ChunkFlavour::SamplerHeapChunk, size); }
    BufferChunk AcquireStateChunk(std::uint32_t size) { return Acquire(ChunkFlavour::StateChunk, size); }
    BufferChunk AcquireStateChunk2(std::uint32_t size) { return Acquire(ChunkFlavour::StateChunk2, size); }
    BufferChunk AcquireBufferChunk(std::uint32_t size) { return Acquire(ChunkFlavour::DeviceBuffer, size); }

    // The release member that a flavour's chunks go back with.
    static ChunkRelease ReleaseOf(ChunkFlavour flavour);

private:
    std::uint32_t parameter_;
    std::uint32_t priority_;
};

}  // namespace VANTO
