#include "entry/device/DebugBufferAllocator.h"

#include "commands/PacketAddress.h"
#include "resources/memory/ChunkPool.h"

namespace VANTO {

template <typename Traits>
BVLDebugBufferAllocator<Traits>::~BVLDebugBufferAllocator()
{
    for (BufferChunk& chunk : chunks_) {
        pool_.ReleaseBufferChunk(chunk, true);
    }
}

template <typename Traits>
BVL::UMDInterface::DebugBuffer BVLDebugBufferAllocator<Traits>::Allocate(std::uint32_t size)
{
    BufferChunk chunk = pool_.AcquireBufferChunk(size);
    try {
        std::lock_guard lock(mutex_);
        chunks_.push_back(chunk);
    } catch (...) {
        pool_.ReleaseBufferChunk(chunk, true);
        throw;
    }
    return {{chunk.allocation, chunk.reserved1}, CanonicalAddress(chunk.gpuAddress), chunk.Cpu()};
}

template <typename Traits>
void BVLDebugBufferAllocator<Traits>::Free(const BVL::UMDInterface::DebugBuffer& buffer)
{
    std::lock_guard lock(mutex_);
    for (auto it = chunks_.begin(); it != chunks_.end(); ++it) {
        if (it->allocation == buffer.words[0] && CanonicalAddress(it->gpuAddress) == buffer.gpuAddress &&
            it->Cpu() == buffer.cpuAddress) {
            pool_.ReleaseBufferChunk(*it, true);
            chunks_.erase(it);
            return;
        }
    }
}

template <typename Traits>
std::size_t BVLDebugBufferAllocator<Traits>::Count()
{
    std::lock_guard lock(mutex_);
    return chunks_.size();
}

template class BVLDebugBufferAllocator<AdapterTraits_Ryl9>;

}  // namespace VANTO
