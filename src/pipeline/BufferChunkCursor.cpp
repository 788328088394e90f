#include "pipeline/BufferChunkCursor.h"

#include "core/Exception.h"
#include "resources/memory/ChunkPool.h"

#include <algorithm>
#include <cstring>

namespace VANTO {

namespace {

constexpr std::uint32_t kRingLimit = 0x800000;

constexpr std::uint64_t Align64(std::uint64_t value) { return (value + 63) & ~std::uint64_t{63}; }

CursorReservation ReserveAt(BufferChunkCursor& cursor, std::uint32_t offset, std::uint64_t end, const void* source,
                            std::uint32_t size)
{
    RequireArgument(end <= cursor.capacityCopy);
    cursor.used = static_cast<std::uint32_t>(end);
    CursorReservation result{cursor.cpuBase != nullptr ? cursor.cpuBase + offset : nullptr,
                             cursor.chunk.gpuAddress + offset, offset, cursor.tag};
    if (result.cpuAddress != nullptr && source != nullptr && size != 0) {
        std::memcpy(result.cpuAddress, source, size);
    }
    return result;
}

void Attach(BufferChunkCursor& cursor, ChunkPool* pool, const BufferChunk& chunk, std::uint32_t tag,
            std::uint32_t limit = ~0u)
{
    cursor.pool = pool;
    cursor.tag = tag;
    cursor.chunk = chunk;
    cursor.capacity = chunk.size;
    cursor.cpuBase = chunk.cpuAddress != 0 ? chunk.Cpu() : nullptr;
    cursor.capacityCopy = std::min(chunk.size, limit);
    cursor.used = 0;
}

}  // namespace

CursorReservation BufferChunkCursor::ReserveAligned(const void* source, std::uint32_t size)
{
    const KernelPlacement placed = PlaceRecordKernel(capacityCopy, size, used);
    RequireArgument(placed.fits);
    return ReserveAt(*this, placed.used - kTrailingRoom - size, placed.used, source, size);
}

CursorReservation BufferChunkCursor::Reserve(const void* source, std::uint32_t size)
{
    return ReserveAt(*this, used, std::uint64_t{used} + size, source, size);
}

void BufferChunkCursor::Release()
{
    if (pool != nullptr && HasChunk()) {
        pool->Retire(chunk);
    }
    chunk = {};
    capacity = 0;
    capacityCopy = 0;
    cpuBase = nullptr;
    used = 0;
}

void BufferChunkCursor::ReleaseForGood(ChunkRelease kind)
{
    if (pool != nullptr && HasChunk()) {
        pool->Release(kind, chunk, true);
    }
    Release();
}

KernelPlacement PlaceRecordKernel(std::uint32_t capacity, std::uint32_t size, std::uint32_t used)
{
    const std::uint64_t end = Align64(used) + BufferChunkCursor::kTrailingRoom + size;
    return {end <= capacity, static_cast<std::uint32_t>(end)};
}

void InitKernelHeapCursor(BufferChunkCursor& cursor, ChunkPool& pool, std::uint32_t size)
{
    Attach(cursor, &pool, pool.AcquireChunk(size), 0);
}

void InitConstantCursor(BufferChunkCursor& cursor, ChunkPool& pool, std::uint32_t size)
{
    Attach(cursor, &pool, pool.CreateInternalBuffer(size), 0);
}

void InitAuxiliaryCursor(BufferChunkCursor& cursor, ChunkPool& pool, std::uint32_t size)
{
    Attach(cursor, &pool, pool.CreatePipelineInternalBuffer(size), 0);
}

void InitSizingCursor(BufferChunkCursor& cursor)
{
    Attach(cursor, nullptr, BufferChunk{}, 0);
}

void InitTaggedCursor(BufferChunkCursor& cursor, ChunkPool& pool, std::uint32_t size, std::uint32_t tag)
{
    Attach(cursor, &pool, pool.CreateInternalBuffer(size), tag);
}

void InitRecorderCursor(BufferChunkCursor& cursor, ChunkPool& pool, std::uint32_t size, std::uint32_t tag)
{
    Attach(cursor, &pool, pool.CreateDeviceInternalBuffer(size), tag);
}

void InitSplitCursor(SplitBufferChunkCursor& cursor, ChunkPool& pool, std::uint32_t size, std::uint32_t tag)
{
    Attach(cursor, &pool, pool.CreateInternalBuffer(size), tag);
    cursor.firstSize = std::min(cursor.capacity / 2, SplitBufferChunkCursor::kFirstLimit);
    cursor.secondSize = std::min(cursor.capacity - cursor.firstSize, SplitBufferChunkCursor::kSecondLimit);
    cursor.firstUsed = 0;
    cursor.secondUsed = 0;
}

void InitRingCursor(BufferChunkCursor& cursor, ChunkPool& pool, std::uint32_t size, std::uint32_t tag)
{
    Attach(cursor, &pool, pool.CreateInternalBuffer(size), tag, kRingLimit);
}

void InitStateBufferCursor(BufferChunkCursor& cursor, ChunkPool& pool, std::uint32_t size, std::uint32_t tag)
{
    Attach(cursor, &pool, pool.Suballocate(size), tag);
}

}  // namespace VANTO
