// Non-executable buffers: pre-recorded packets, dynamic state, interface descriptors, general state and
// the device's state rings. The GPU reads them through addresses, so they grow without chaining; each
// grows under its own rule (GrowthRules), fixed when it is constructed.
#pragma once

#include "commands/ChunkChain.h"

#include <cstdint>

namespace VANTO {

class StateBuffer : public ChunkChain {
public:
    explicit StateBuffer(const GrowthRule& rule = GrowthRules::kStateBuffer) : ChunkChain(rule) {}

    ReservedSpace Reserve(std::uint32_t bytes) { return ReserveIn(bytes, bytes, rule_.headroom); }
    // At the next multiple of alignment (a power of two) within the chunk.
    ReservedSpace ReserveAligned(std::uint32_t bytes, std::uint32_t alignment);
    // Moves to a chunk with room for n bytes under the buffer's rule. The pipeline-state recordings'
    // rule zeroes the tail of the chunk left, since recordings are copied whole.
    void Grow(std::uint32_t n) { MoveToNext(n); }
};

// The device-level state rings are state buffers under GrowthRules::kChunkRing.
inline void AdvanceChunkRing(StateBuffer& ring, std::uint32_t n) { ring.Grow(n); }

}  // namespace VANTO
