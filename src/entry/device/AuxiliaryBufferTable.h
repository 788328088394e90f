// GPU buffers that clears, copies and resolves look up by a 32-bit key and that are made on first use
// from the device's first-range pool 2. They live until device teardown.
#pragma once

#include "resources/memory/BufferChunk.h"

#include <cstdint>
#include <mutex>
#include <unordered_map>

namespace VANTO {

class ChunkPool;

class AuxiliaryBufferTable {
public:
    explicit AuxiliaryBufferTable(ChunkPool& pool);
    ~AuxiliaryBufferTable() { ReleaseAll(); }
    AuxiliaryBufferTable(const AuxiliaryBufferTable&) = delete;
    AuxiliaryBufferTable& operator=(const AuxiliaryBufferTable&) = delete;

    // Device::GetAuxiliaryBuffer: the buffer kept for the key, else a new chunk of `size` bytes kept
    // under it. A key not kept yet with size 0 answers an empty record. E_OUTOFMEMORY when the pool fails.
    BufferChunk Get(std::uint32_t key, std::uint32_t size);
    // Every buffer is released for good (unlocked, allocation and layout destroyed, pages returned,
    // untracked); the table is emptied.
    void ReleaseAll();
    std::size_t Size();

private:
    ChunkPool& pool_;
    std::unordered_map<std::uint32_t, BufferChunk> buffers_;
    std::mutex mutex_;
};

}  // namespace VANTO
