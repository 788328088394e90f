// One chunk of GPU or host memory: a whole kernel allocation (or a run of CPU pages, or an aligned
// host block) as the pools hand it out. Copied by value between lists and holders; 18 words.
#pragma once

#include "core/Core.h"

#include <cstddef>
#include <cstdint>

namespace VANTO {

class LayoutClient;
class ResourceInfo;
struct AllocationCallbacks;

struct BufferChunk {
    std::uint32_t allocation = 0;       // word 0: kernel allocation handle; 0 = none
    std::uint32_t reserved1 = 0;
    std::uint64_t gpuAddress = 0;       // words 2-3: absolute, or relative to the pool's window for the
                                        // window-relative flavours; for host chunks the CPU address
    std::uint32_t reserved4[4] = {};    // words 6-7 carry a resource's separate-stencil record
    std::uint32_t cpuAddress = 0;       // word 8: locked or host address; 0 = not mapped for the CPU
    std::uint32_t reserved9 = 0;
    ResourceInfo* layout = nullptr;     // word 10: the chunk's layout object; null for host chunks
    std::uint32_t reserved11 = 0;
    std::uint64_t pagingFence = 0;      // words 12-13: fence value of the mapping or residency request
    std::uint32_t size = 0;             // word 14: usable bytes; 0 = empty record
    std::uint32_t reserved15[3] = {};

    bool Empty() const { return size == 0; }
    std::byte* Cpu() const { return reinterpret_cast<std::byte*>(static_cast<std::uintptr_t>(cpuAddress)); }

    // A heap's teardown: the addresses are cleared and the allocation destroyed (with the runtime
    // resource handle, when given), then the layout object. A failed deallocation is thrown and the
    // layout object then stays. The CPU address is dropped without an unlock.
    void DestroyAllocation(const AllocationCallbacks& callbacks, LayoutClient* client, const void* runtimeResource);

    // A chunk is found again by the words that identify it, not by the reserved ones.
    bool Equals(const BufferChunk& other) const
    {
        return allocation == other.allocation && gpuAddress == other.gpuAddress && cpuAddress == other.cpuAddress &&
               layout == other.layout && pagingFence == other.pagingFence && size == other.size;
    }
};

// Word-aligned like the 32-bit layout it mirrors: a ChunkBuffer embeds it at byte 16 and is 100 bytes.
static_assert(sizeof(BufferChunk) == 72);
static_assert(alignof(BufferChunk) == 4);
static_assert(offsetof(BufferChunk, gpuAddress) == 8);
static_assert(offsetof(BufferChunk, cpuAddress) == 32);
static_assert(offsetof(BufferChunk, layout) == 40);
static_assert(offsetof(BufferChunk, pagingFence) == 48);
static_assert(offsetof(BufferChunk, size) == 56);

}  // namespace VANTO
