/*
 * Binds one pool chunk to a linear write position and remembers how that chunk must finally be
 * released. The constructors acquire a chunk and pass it to Take; afterwards either Retire offers
 * it for reuse or Release gives it up, and both leave the holder empty. The class has no
 * destructor of its own, so dropping a holder without one of these calls gives nothing back.
 */
#include "resources/memory/ChunkBuffer.h"

#include "core/Exception.h"
#include "resources/views/SurfaceState.h"

#include <algorithm>
#include <cstring>

namespace VANTO {

namespace {

constexpr std::uint32_t k64K = 64 * 1024;
constexpr std::uint32_t k8M = 8 * 1024 * 1024;
constexpr std::uint32_t k64M = 64 * 1024 * 1024;

// How much of the capacity the holder of each flavour may fill.
std::uint32_t FlavourLimit(ChunkFlavour flavour)
{
    switch (flavour) {
    case ChunkFlavour::InternalBuffer:
        return k64K;
    case ChunkFlavour::ViewHeapChunk:
        return k64M;
    case ChunkFlavour::StateChunk2:
        return k8M;
    default:
        return ChunkBuffer::kNoLimit;
    }
}

}  // namespace

ChunkBuffer::ChunkBuffer(ChunkPool& pool, ChunkFlavour flavour, std::uint32_t size, std::uint32_t callerWord,
                         std::uint32_t limitCap)
{
    // The smallest bound wins: an InternalBuffer chunk of 128 KB with no limitCap gets a capacity
    // of 128 KB but a limit of 64 KB.
    Take(pool, pool.Acquire(flavour, size), ChunkPool::ReleaseOf(flavour), callerWord,
         std::min(limitCap, FlavourLimit(flavour)));
}

ChunkBuffer::ChunkBuffer(MemoryPool& pool, HostFlavour flavour, std::uint32_t size, std::uint32_t callerWord,
                         std::uint32_t limitCap)
{
    Take(pool, pool.AcquireHost(flavour, size), ChunkRelease::Host, callerWord, limitCap);
}

// Overwrites whatever the holder had without giving it back, so it suits a fresh or cleared
// holder.
void ChunkBuffer::Take(MemoryPool& pool, const BufferChunk& chunk, ChunkRelease release, std::uint32_t callerWord,
                       std::uint32_t limitCap)
{
    pool_ = &pool;
    callerWord_ = callerWord;
    capacity_ = chunk.size;
    release_ = release;
    chunk_ = chunk;
    cpuAddress_ = chunk.cpuAddress;
    limit_ = std::min(capacity_, limitCap);
    writeOffset_ = 0;
}

// The pool and release kind stay; the zeroed chunk size is what makes a repeated Retire or Release
// do nothing.
void ChunkBuffer::Clear()
{
    callerWord_ = 0;
    capacity_ = 0;
    cpuAddress_ = 0;
    limit_ = 0;
    writeOffset_ = 0;
    chunk_ = BufferChunk{};
}

void ChunkBuffer::Retire()
{
    if (pool_ != nullptr && chunk_.size != 0) {
        pool_->Retire(chunk_);
    }
    Clear();
}

void ChunkBuffer::Release()
{
    if (pool_ != nullptr && chunk_.size != 0) {
        pool_->Release(release_, chunk_, true);
    }
    Clear();
}

void InitReservedNullDescriptors(ChunkBuffer& buffer, bool prefill)
{
    constexpr std::uint32_t kState = 64;
    constexpr std::uint32_t kStates = 5;   // sample counts 1, 2, 4, 8, 16
    // Rounds up to a 64-byte slot: offset 100 becomes 128, and the five states then end at 448.
    const std::uint32_t start = (buffer.WriteOffset() + kState - 1) & ~(kState - 1);
    // The sum is formed in 64 bits so that a start near 4 GB cannot wrap and pass the check.
    if (buffer.Cpu() == nullptr || std::uint64_t{start} + kStates * kState > buffer.Capacity()) {
        Throw(E_OUTOFMEMORY);   // no room for the reserved states: the heap storage is unusable
    }
    std::byte* states = buffer.Cpu() + start;
    for (std::uint32_t code = 0; code < kStates; ++code) {
        SurfaceState state;
        InitNullSurfaceState(state);
        // The code is the base-2 logarithm of the sample count, so code 3 stands for 8 samples.
        SetSurfaceField(state, SurfaceFields::SampleCountCode, code);
        std::memcpy(states + code * kState, &state, sizeof(state));
    }
    buffer.SetWriteOffset(start + kStates * kState);
    if (prefill) {
        // A partial slot at the end is skipped, and the write offset stays just behind the five
        // states, so later descriptors overwrite the marked slots.
        for (std::uint32_t slot = buffer.WriteOffset(); slot + kState <= buffer.Capacity(); slot += kState) {
            buffer.Cpu()[slot + 3] = std::byte{0xE0};
        }
    }
}

}  // namespace VANTO
