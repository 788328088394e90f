// A linear-write holder of one chunk: the chunk, its capacity, how much of it the user may fill and the
// write offset. Usually a list element inside its user.
#pragma once

#include "resources/memory/ChunkPool.h"

#include <cstddef>
#include <cstdint>
#include <limits>

namespace VANTO {

class ChunkBuffer {
public:
    static constexpr std::uint32_t kNoLimit = std::numeric_limits<std::uint32_t>::max();

    ChunkBuffer() = default;
    // Acquires a chunk with the flavour; capacity = the chunk's size, limit = min(capacity, the flavour's
    // own cap, limitCap), write offset 0. Acquisition failures propagate (E_OUTOFMEMORY).
    ChunkBuffer(ChunkPool& pool, ChunkFlavour flavour, std::uint32_t size, std::uint32_t callerWord = 0,
                std::uint32_t limitCap = kNoLimit);
    ChunkBuffer(MemoryPool& pool, HostFlavour flavour, std::uint32_t size, std::uint32_t callerWord = 0,
                std::uint32_t limitCap = kNoLimit);

    MemoryPool* Pool() const { return pool_; }
    std::uint32_t CallerWord() const { return callerWord_; }
    std::uint32_t Capacity() const { return capacity_; }
    const BufferChunk& Chunk() const { return chunk_; }
    std::byte* Cpu() const { return reinterpret_cast<std::byte*>(static_cast<std::uintptr_t>(cpuAddress_)); }
    std::uint32_t CpuAddress() const { return cpuAddress_; }
    std::uint32_t Limit() const { return limit_; }
    std::uint32_t WriteOffset() const { return writeOffset_; }
    void SetWriteOffset(std::uint32_t offset) { writeOffset_ = offset; }
    ChunkRelease ReleaseKind() const { return release_; }

    // Gives the chunk back to its pool's retired list and clears the holder (capacity, caller word,
    // CPU address, chunk).
    void Retire();
    // Releases the chunk for good with the member its flavour names (untracking it) and clears the holder.
    void Release();

private:
    void Take(MemoryPool& pool, const BufferChunk& chunk, ChunkRelease release, std::uint32_t callerWord,
              std::uint32_t limitCap);
    void Clear();

    MemoryPool* pool_ = nullptr;
    std::uint32_t callerWord_ = 0;
    std::uint32_t capacity_ = 0;
    ChunkRelease release_ = ChunkRelease::None;   // the holder keeps which member releases its chunk
    BufferChunk chunk_;
    std::uint32_t cpuAddress_ = 0;
    std::uint32_t limit_ = 0;
    std::uint32_t writeOffset_ = 0;
};

static_assert(sizeof(ChunkBuffer) == 100);

// Writes the five null surface states (sample counts 1, 2, 4, 8, 16) at the write offset rounded up to
// 64 and advances it by 320; with prefill every whole 64-byte slot behind them up to the capacity is
// marked as a null surface (byte 3 = 0xE0). The buffer must be CPU-mapped with room for them.
void InitReservedNullDescriptors(ChunkBuffer& buffer, bool prefill);

}  // namespace VANTO
