// A bump allocator over one chunk of GPU memory, and the ways of making one: each member of the family
// takes its chunk from another source. Kernels are placed at 64-byte boundaries with 512 bytes kept
// free behind each (the instruction fetcher's prefetch may run past a kernel's end); constant data is
// placed unaligned. Chunks are sized beforehand by the same rule (PlaceRecordKernel), but sizes can come
// from a stored blob, so a reservation that would run past the chunk is refused instead of written.
#pragma once

#include "resources/memory/BufferChunk.h"

#include <cstddef>
#include <cstdint>

namespace VANTO {

class ChunkPool;
enum class ChunkRelease : std::uint32_t;

// Where a reservation lies: the CPU address (null when the chunk has none), the GPU address, the offset
// in the chunk and the cursor's tag.
struct CursorReservation {
    std::byte* cpuAddress = nullptr;
    alignas(8) std::uint64_t gpuAddress = 0;
    std::uint32_t offset = 0;
    std::uint32_t tag = 0;
};
static_assert(sizeof(CursorReservation) == 24 && offsetof(CursorReservation, offset) == 16);

struct BufferChunkCursor {
    static constexpr std::uint32_t kAlignment = 64;
    static constexpr std::uint32_t kTrailingRoom = 512;

    ChunkPool* pool = nullptr;   // where the chunk goes back; null for a sizing cursor
    std::uint32_t tag = 0;       // copied into every reservation (0 for pipeline cursors)
    std::uint32_t capacity = 0;
    BufferChunk chunk;
    std::byte* cpuBase = nullptr;
    std::uint32_t capacityCopy = 0;   // what reservations may use: the capacity, or a cap below it
    std::uint32_t used = 0;

    bool HasChunk() const { return !chunk.Empty(); }
    // used = align64(used); the reservation starts there and used grows by size + 512. The source bytes,
    // when given, are copied to the CPU address. E_INVALIDARG when it does not fit.
    CursorReservation ReserveAligned(const void* source, std::uint32_t size);
    // The same, unaligned and without the trailing room.
    CursorReservation Reserve(const void* source, std::uint32_t size);
    // The chunk goes back to its pool (reusable after the pool's next rewind); the cursor is empty.
    void Release();
    // The chunk is released for good by the pool's release of its flavour (a pipeline's chunks: their
    // pools are never rewound, so a retired chunk would never be used again); the cursor is empty.
    void ReleaseForGood(ChunkRelease kind);
};

// A cursor whose chunk is split in two ranges with their own offsets: the first min(capacity / 2, 64 KB)
// bytes, and the next min(rest, 1 MB).
struct SplitBufferChunkCursor : BufferChunkCursor {
    static constexpr std::uint32_t kFirstLimit = 65536;
    static constexpr std::uint32_t kSecondLimit = 1048576;

    std::uint32_t firstSize = 0;
    std::uint32_t firstUsed = 0;
    std::uint32_t secondSize = 0;
    std::uint32_t secondUsed = 0;
};

// The sizing rule of ReserveAligned without copying: whether size fits behind used in capacity, and
// the used value after it.
struct KernelPlacement {
    bool fits;
    std::uint32_t used;
};
KernelPlacement PlaceRecordKernel(std::uint32_t capacity, std::uint32_t size, std::uint32_t used);

// The family. Each takes one chunk of at least size bytes (none for size 0); a pool's failure throws.
// Kernels of graphics pipelines and the system routine: AcquireChunk on the instruction pool.
void InitKernelHeapCursor(BufferChunkCursor& cursor, ChunkPool& pool, std::uint32_t size);
// Per-stage constant data: CreateInternalBuffer on the internal-buffer pool.
void InitConstantCursor(BufferChunkCursor& cursor, ChunkPool& pool, std::uint32_t size);
// CreatePipelineInternalBuffer on the pipeline-buffer pool.
void InitAuxiliaryCursor(BufferChunkCursor& cursor, ChunkPool& pool, std::uint32_t size);
// Over an empty chunk (address 0, capacity 0): used only to compute sizes.
void InitSizingCursor(BufferChunkCursor& cursor);
// CreateInternalBuffer with the caller's tag (command-list objects).
void InitTaggedCursor(BufferChunkCursor& cursor, ChunkPool& pool, std::uint32_t size, std::uint32_t tag);
// The command-list recorders' internal buffers (the device-internal flavour), with the caller's tag.
void InitRecorderCursor(BufferChunkCursor& cursor, ChunkPool& pool, std::uint32_t size, std::uint32_t tag);
// CreateInternalBuffer with the caller's tag, split in two ranges.
void InitSplitCursor(SplitBufferChunkCursor& cursor, ChunkPool& pool, std::uint32_t size, std::uint32_t tag);
// A chunk ring's next chunk (CreateInternalBuffer), usable up to 8 MB.
void InitRingCursor(BufferChunkCursor& cursor, ChunkPool& pool, std::uint32_t size, std::uint32_t tag);
// A state buffer's next chunk: Suballocate on the pool, with the caller's tag.
void InitStateBufferCursor(BufferChunkCursor& cursor, ChunkPool& pool, std::uint32_t size, std::uint32_t tag);

}  // namespace VANTO
