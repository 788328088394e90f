#include "entry/device/AuxiliaryBufferTable.h"

#include "resources/memory/ChunkPool.h"

namespace VANTO {

AuxiliaryBufferTable::AuxiliaryBufferTable(ChunkPool& pool) : pool_(pool), buffers_(16)
{
    buffers_.max_load_factor(1.0f);
}

BufferChunk AuxiliaryBufferTable::Get(std::uint32_t key, std::uint32_t size)
{
    std::lock_guard lock(mutex_);
    auto it = buffers_.find(key);
    if (it != buffers_.end()) {
        return it->second;
    }
    if (size == 0) {
        return {};
    }
    BufferChunk chunk = pool_.AcquireChunk(size);
    try {
        buffers_.emplace(key, chunk);
    } catch (...) {
        pool_.ReleaseChunk(chunk, true);
        throw;
    }
    return chunk;
}

void AuxiliaryBufferTable::ReleaseAll()
{
    std::lock_guard lock(mutex_);
    for (auto& [key, chunk] : buffers_) {
        pool_.ReleaseChunk(chunk, true);
    }
    buffers_.clear();
}

std::size_t AuxiliaryBufferTable::Size()
{
    std::lock_guard lock(mutex_);
    return buffers_.size();
}

}  // namespace VANTO
