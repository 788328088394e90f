// A command allocator owns the memory command lists record into: seventeen chunk pools, one for each
// kind of buffer a list keeps. Lists attach their buffers to the pools when they are reset and give
// the chunks back when they are reset again or destroyed; the allocator's reset makes those chunks
// reusable. An allocator destroyed before its lists takes their chunks back first.
#pragma once

#include "commands/AllocatorBindings.h"
#include "commands/ChunkSource.h"

#include <array>
#include <cstdint>
#include <memory>
#include <variant>

namespace VANTO {

// The memory behind a pool's chunks; it decides the acquisition flavour and how the pool is emptied.
enum class AllocatorPoolKind : std::uint8_t {
    Gpu,            // kernel allocations mapped into the GPU address space
    GpuPagePool2,   // the same, with CPU pages from the device's second (two-kind) page pool
    Host,           // aligned system memory
    SubAllocation,  // sub-allocated system memory (a plain memory pool)
};

struct AllocatorPoolSpec {
    AllocatorPoolKind kind;
    bool gpuPool;             // a ChunkPool with a usage word; else the base pool type without one
    std::uint32_t usage;      // the usage word set after construction (gpuPool only)
    bool tracking;
    bool windowless;          // built like the default-usage pool: no address window
};

class CommandAllocator {
public:
    static constexpr unsigned kPoolCount = 17;
    // Pool 15 keeps what is returned to it until the allocator is destroyed.
    static constexpr unsigned kNeverRewound = 15;
    static const std::array<AllocatorPoolSpec, kPoolCount> kPools;

    // Builds the pools in order; E_INVALIDARG without a device, E_OUTOFMEMORY when a pool cannot be made.
    CommandAllocator(DeviceMemoryContext* device, std::uint32_t queueFlags);
    // Takes back the chunks of the lists still bound to it, resets, then empties the pools from the
    // last to the first, each as its kind is emptied.
    ~CommandAllocator();
    CommandAllocator(const CommandAllocator&) = delete;
    CommandAllocator& operator=(const CommandAllocator&) = delete;

    // Makes every chunk the lists gave back reusable: pools 0 to 8, then 9, 11, 12, 13, 10, 14 and 16.
    // It does not check whether lists that recorded from the allocator still execute.
    void Reset();

    MemoryPool& Pool(unsigned index);
    // The pool as a ChunkPool, or null for the base-type pools (8, 11 and 14).
    ChunkPool* GpuPool(unsigned index) { return std::get_if<ChunkPool>(&pools_[index]); }
    // Where a buffer attached to pool `index` takes its chunks.
    ChunkSource Source(unsigned index);

    // The lists bound to the allocator; each list keeps a share.
    const std::shared_ptr<AllocatorBindings>& Bindings() const { return bindings_; }

    std::uint32_t QueueFlags() const { return queueFlags_; }
    void* HandleMemory() const { return handleMemory_; }
    void SetHandleMemory(void* handleMemory) { handleMemory_ = handleMemory; }

private:
    // Owned by value; the array destroys them from the last to the first.
    std::array<std::variant<std::monostate, ChunkPool, MemoryPool>, kPoolCount> pools_;
    std::shared_ptr<AllocatorBindings> bindings_;
    std::uint32_t queueFlags_;
    void* handleMemory_ = nullptr;   // back pointer to the runtime's handle memory
};

}  // namespace VANTO
