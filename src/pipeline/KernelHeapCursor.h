// A reservation cursor over one chunk of kernel-heap memory: GPU code is placed at 64-byte boundaries
// with 512 bytes kept free behind each piece (the prefetch of the instruction fetcher may run past it).
#pragma once

#include "commands/ReservedSpace.h"
#include "resources/memory/BufferChunk.h"

#include <cstdint>

namespace VANTO {

class ChunkPool;

struct KernelHeapCursor {
    static constexpr std::uint32_t kAlignment = 64;
    static constexpr std::uint32_t kTrailingRoom = 512;

    ChunkPool* pool = nullptr;
    BufferChunk chunk;
    std::uint32_t used = 0;

    bool HasChunk() const { return !chunk.Empty(); }
    // Offset = used rounded up to 64; the CPU pointer is null when the heap has no CPU base.
    ReservedSpace Reserve(std::uint32_t size);
    // The chunk goes back to its pool (reusable after the pool's next rewind); the cursor is empty.
    void Release();
};

// Sets the cursor over a chunk of `size` bytes taken from the pool (a failure throws E_OUTOFMEMORY).
void InitKernelHeapCursor(KernelHeapCursor& cursor, ChunkPool& pool, std::uint32_t size);

}  // namespace VANTO
