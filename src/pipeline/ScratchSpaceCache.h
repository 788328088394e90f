// Scratch space of pipeline stages, shared by every pipeline that asks with the same per-thread
// scratch-size code: one chunk per code (0-15), taken from the device's scratch pool on first use.
// The device keeps one cache per stage code that has its own, and a default cache for the others.
#pragma once

#include "resources/memory/BufferChunk.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace VANTO {

class ChunkPool;

class ScratchSpaceCache {
public:
    static constexpr unsigned kSlots = 16;

    explicit ScratchSpaceCache(ChunkPool& pool) : pool_(&pool) {}
    // Every chunk the cache took goes back to the pool.
    ~ScratchSpaceCache();
    ScratchSpaceCache(const ScratchSpaceCache&) = delete;
    ScratchSpaceCache& operator=(const ScratchSpaceCache&) = delete;

    // A copy of the code's slot. The first request fixes the slot's chunk; a later one that needs more
    // bytes than it holds makes the slot take a larger chunk, and the smaller one stays with the cache
    // (pipelines built earlier still point at it). The pool's failure is E_FAIL.
    BufferChunk Get(std::uint32_t code, std::uint32_t bytes);

private:
    ChunkPool* pool_;
    std::mutex mutex_;
    std::array<BufferChunk, kSlots> slots_{};
    std::vector<BufferChunk> outgrown_;
};

inline BufferChunk GetScratchSpace(ScratchSpaceCache& cache, std::uint32_t code, std::uint32_t bytes)
{
    return cache.Get(code, bytes);
}

// The device's caches: by stage code, and the default one a stage without its own uses.
class ScratchSpaceCaches {
public:
    explicit ScratchSpaceCaches(ChunkPool& pool) : pool_(&pool), default_(pool) {}

    // The stage's own cache, else the default one.
    ScratchSpaceCache& For(std::uint32_t stageCode);
    ScratchSpaceCache& Default() { return default_; }
    // Gives a stage a cache of its own (nothing in the driver does so yet: every stage shares the default).
    ScratchSpaceCache& Add(std::uint32_t stageCode);

private:
    ChunkPool* pool_;
    ScratchSpaceCache default_;
    std::mutex mutex_;   // the map: pipelines are built on several threads
    std::map<std::uint32_t, std::unique_ptr<ScratchSpaceCache>> byStage_;
};

}  // namespace VANTO
