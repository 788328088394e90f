/*
 * Places pieces one after another in a single pool chunk by advancing `used`, which starts at 0
 * and returns to 0 on release.
 */
#include "pipeline/KernelHeapCursor.h"

#include "resources/memory/ChunkPool.h"

namespace VANTO {

ReservedSpace KernelHeapCursor::Reserve(std::uint32_t size)
{
    // After a 100-byte piece `used` is 612, so the next piece starts at 640.
    const std::uint32_t offset = (used + kAlignment - 1) & ~(kAlignment - 1);
    used = offset + size + kTrailingRoom;
    return {chunk.cpuAddress != 0 ? chunk.Cpu() + offset : nullptr, chunk.gpuAddress + offset, offset, 0};
}

void KernelHeapCursor::Release()
{
    if (pool != nullptr && HasChunk()) {
        pool->Retire(chunk);
    }
    chunk = {};
    used = 0;
}

void InitKernelHeapCursor(KernelHeapCursor& cursor, ChunkPool& pool, std::uint32_t size)
{
    cursor.pool = &pool;
    cursor.chunk = pool.AcquireChunk(size);
    cursor.used = 0;
}

}  // namespace VANTO
