// Where a buffer takes its chunks: a pool and the acquisition flavour of the buffer's kind (GPU
// internal buffers, page-pool state chunks, host chunks).
#pragma once

#include "resources/memory/Memory.h"

#include <cstdint>

namespace VANTO {

class ChunkSource {
public:
    ChunkSource() = default;
    ChunkSource(ChunkPool& pool, ChunkFlavour flavour = ChunkFlavour::InternalBuffer)
        : pool_(&pool), gpuPool_(&pool), flavour_(flavour)
    {
    }
    ChunkSource(MemoryPool& pool, HostFlavour flavour) : pool_(&pool), hostFlavour_(flavour) {}

    MemoryPool* Pool() const { return pool_; }
    bool Attached() const { return pool_ != nullptr; }

    // A holder of a new or reused chunk of at least size bytes; E_OUTOFMEMORY when none can be had.
    ChunkBuffer Take(std::uint32_t size, std::uint32_t callerWord) const
    {
        if (gpuPool_ != nullptr) {
            return ChunkBuffer(*gpuPool_, flavour_, size, callerWord);
        }
        return ChunkBuffer(*pool_, hostFlavour_, size, callerWord);
    }

private:
    MemoryPool* pool_ = nullptr;
    ChunkPool* gpuPool_ = nullptr;
    ChunkFlavour flavour_ = ChunkFlavour::InternalBuffer;
    HostFlavour hostFlavour_ = HostFlavour::HostChunk;
};

}  // namespace VANTO
