/*
 * Hands out GPU addresses of border colours kept in a chunked state buffer, and reuses the stored
 * copy when the same bits are asked for again. One mutex guards the entry list, the other the
 * buffer. FindOrAdd takes the buffer mutex while it holds the entry mutex, so code that needs both
 * has to keep that order.
 */
#include "resources/views/BorderColorCache.h"

#include "core/Exception.h"

#include <cstring>

namespace VANTO {

BorderColorCache::BorderColorCache(DeviceMemoryContext& memory, void* client, bool presets)
    : pool_(&memory, PoolWindow::StateRange, false, client), buffer_(GrowthRules::kChunkRing)
{
    try {
        Reset();
        if (presets) {
            WritePresets();
        }
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the clean-up
        // happens here.
        Destroy();
        throw;
    }
}

BorderColorCache::~BorderColorCache() { Destroy(); }

void BorderColorCache::Reset()
{
    std::lock_guard lock(bufferMutex_);
    buffer_.Attach(ChunkSource(pool_, ChunkFlavour::StateChunk));
}

void BorderColorCache::WritePresets()
{
    std::lock_guard lock(bufferMutex_);
    for (std::uint32_t i = 0; i < kPresetCount; ++i) {
        // Slot 5, binary 0101, becomes (1, 0, 1, 0).
        const float color[4] = {float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1), float((i >> 3) & 1)};
        const ReservedSpace space = AllocateStateSpace();
        if (space.cpuAddress != nullptr) {
            std::memcpy(space.cpuAddress, color, sizeof color);
        }
    }
}

ReservedSpace BorderColorCache::AllocateStateSpace()
{
    return buffer_.ReserveAligned(kEntryBytes, kEntryAlignment);
}

std::uint64_t BorderColorCache::FindOrAdd(const BorderColor& color)
{
    // Held from the search to the push_back, so two threads asking for the same new colour cannot
    // both add it.
    std::lock_guard lock(mutex_);
    for (const Entry& entry : entries_) {
        if (entry.color == color) {
            return entry.gpuAddress;
        }
    }
    ReservedSpace space;
    {
        std::lock_guard bufferLock(bufferMutex_);
        space = AllocateStateSpace();
    }
    if (space.cpuAddress != nullptr) {
        std::memcpy(space.cpuAddress, color.data(), kEntryBytes);
    }
    entries_.push_back({color, space.gpuAddress});
    return space.gpuAddress;
}

std::size_t BorderColorCache::EntryCount()
{
    std::lock_guard lock(mutex_);
    return entries_.size();
}

void BorderColorCache::Destroy()
{
    {
        std::lock_guard lock(mutex_);
        entries_.clear();
        entries_.shrink_to_fit();
    }
    {
        std::lock_guard lock(bufferMutex_);
        // The buffer gives its chunks back before the pool that supplied them is destroyed.
        buffer_.ReturnChunks();
    }
    pool_.Destroy2();
}

}  // namespace VANTO
