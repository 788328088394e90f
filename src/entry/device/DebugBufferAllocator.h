// The allocator the acceleration-structure build library takes its debug buffers from: chunks of the
// device buffer set's first pool, remembered until freed (or until the device goes).
#pragma once

#include "core/AdapterTraits.h"
#include "resources/memory/BufferChunk.h"

#include <cstdint>
#include <list>
#include <mutex>

namespace VANTO {

class ChunkPool;

namespace BVL::UMDInterface {

// What the library receives for one buffer.
struct DebugBuffer {
    std::uint32_t words[2];        // the chunk record's first two words (its allocation handle first)
    std::uint64_t gpuAddress;      // sign-extended from bit 47
    void* cpuAddress;
};

class IDebugBufferAllocator {
public:
    // Slot 0. E_OUTOFMEMORY (thrown) when no chunk can be had.
    virtual DebugBuffer Allocate(std::uint32_t size) = 0;
    // Slot 1: a buffer this allocator handed out goes back to its pool; others are ignored.
    virtual void Free(const DebugBuffer& buffer) = 0;

protected:
    ~IDebugBufferAllocator() = default;
};

}  // namespace BVL::UMDInterface

template <typename Traits>
class BVLDebugBufferAllocator final : public BVL::UMDInterface::IDebugBufferAllocator {
public:
    BVLDebugBufferAllocator(ChunkPool& pool, void* device) : pool_(pool), device_(device) {}
    // Buffers never freed go back with the device.
    ~BVLDebugBufferAllocator();
    BVLDebugBufferAllocator(const BVLDebugBufferAllocator&) = delete;
    BVLDebugBufferAllocator& operator=(const BVLDebugBufferAllocator&) = delete;

    BVL::UMDInterface::DebugBuffer Allocate(std::uint32_t size) override;
    void Free(const BVL::UMDInterface::DebugBuffer& buffer) override;
    std::size_t Count();

private:
    ChunkPool& pool_;
    void* device_;
    BufferChunk scratch_;
    std::list<BufferChunk> chunks_;
    std::mutex mutex_;
};

extern template class BVLDebugBufferAllocator<AdapterTraits_Ryl9>;

}  // namespace VANTO
