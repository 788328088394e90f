// The block of packets that takes the hardware from one graphics pipeline's state to another's. Each
// pre-encoded packet the state recorders copy is a group; groups equal in both pipelines are left out.
// A pipeline keeps the blocks it was entered with, by the previous pipeline's identifier, in its
// transition map (key 0: from no graphics pipeline, everything; key 1: its full-state recording).
#pragma once

#include <array>
#include <cstdint>

namespace VANTO {

class Adapter;
struct CommandSegment;
class PipelineState;

// Bit g + 2 (word (g + 2) / 32) is set when group g is equal in both pipelines.
using PipelineGroupAnswer = std::array<std::uint32_t, 8>;
PipelineGroupAnswer ComparePipelineStateGroups(const PipelineState& next, const PipelineState& previous);

// Bit 0: the two 68-byte blend states are equal.
std::uint32_t CompareBlendStates(const std::array<std::uint8_t, 68>& blend, const std::array<std::uint8_t, 68>& other);

// Records the block into next's state buffer and enters it under previousId; the caller holds next's
// recording mutex. A null or compute previous pipeline records everything.
const CommandSegment& BuildPipelineTransitionBlock(PipelineState& next, std::uint64_t previousId,
                                                   const PipelineState* previous, const Adapter& adapter);

// The block from the previous bound pipeline (any kind, or none), built on first use under next's
// mutex.
const CommandSegment& PipelineTransition(PipelineState& next, const PipelineState* previous, const Adapter& adapter);

// The blocks one recording copied, by the pipeline entered (its address and identifier) and the key of
// the one left: found again without the pipeline's recording mutex, which every list sharing the
// pipeline would otherwise take. A pipeline keeps its blocks until it is destroyed, and the pipelines
// a recording binds outlive it.
struct TransitionCacheEntry {
    const PipelineState* next = nullptr;
    std::uint64_t nextId = 0;
    std::uint64_t previousKey = 0;
    const CommandSegment* segment = nullptr;
};
struct TransitionCache {
    static constexpr unsigned kEntries = 4;
    std::array<TransitionCacheEntry, kEntries> entries{};
    unsigned replace = 0;   // the entry the next miss takes
};

// PipelineTransition through the recording's cache.
const CommandSegment& PipelineTransition(TransitionCache& cache, PipelineState& next, const PipelineState* previous,
                                         const Adapter& adapter);

}  // namespace VANTO
