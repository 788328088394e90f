/*
 * Keeps one scratch buffer per slot and replaces it when a larger one is requested. Replaced
 * buffers are held until the cache is destroyed, so chunks handed out earlier are not retired
 * while it lives.
 */
#include "pipeline/ScratchSpaceCache.h"

#include "core/Exception.h"
#include "resources/memory/ChunkPool.h"

namespace VANTO {

ScratchSpaceCache::~ScratchSpaceCache()
{
    for (BufferChunk& chunk : slots_) {
        pool_->Retire(chunk);
    }
    for (BufferChunk& chunk : outgrown_) {
        pool_->Retire(chunk);
    }
}

BufferChunk ScratchSpaceCache::Get(std::uint32_t code, std::uint32_t bytes)
{
    std::lock_guard lock(mutex_);
    // The mask picks a slot correctly only if kSlots is a power of two.
    BufferChunk& slot = slots_[code & (kSlots - 1)];
    // A slot of 8192 bytes also serves a request for 1024.
    if (slot.Empty() || slot.size < bytes) {
        if (!slot.Empty()) {
            outgrown_.reserve(outgrown_.size() + 1);   // before the chunk is taken, so it cannot be lost
        }
        BufferChunk chunk;
        try {
            chunk = pool_->CreateInternalBuffer(bytes);
        } catch (const Exception&) {
            Throw(E_FAIL);
        }
        if (!slot.Empty()) {
            outgrown_.push_back(slot);
        }
        slot = chunk;
    }
    return slot;
}

// Stages without a cache of their own share the default one.
ScratchSpaceCache& ScratchSpaceCaches::For(std::uint32_t stageCode)
{
    std::lock_guard lock(mutex_);
    const auto it = byStage_.find(stageCode);
    return it != byStage_.end() ? *it->second : default_;
}

ScratchSpaceCache& ScratchSpaceCaches::Add(std::uint32_t stageCode)
{
    std::lock_guard lock(mutex_);
    std::unique_ptr<ScratchSpaceCache>& cache = byStage_[stageCode];
    if (cache == nullptr) {
        cache = std::make_unique<ScratchSpaceCache>(*pool_);
    }
    return *cache;
}

}  // namespace VANTO
