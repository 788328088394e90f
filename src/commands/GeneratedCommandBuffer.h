// The chunks a list's general indirect calls write their generated-command areas into: apart from the
// command buffers, never chained (each area ends in its own batch end), growing by its own rule.
#pragma once

#include "commands/ChunkChain.h"

namespace VANTO {

class GeneratedCommandBuffer : public ChunkChain {
public:
    GeneratedCommandBuffer() : ChunkChain(GrowthRules::kGeneratedCommandBuffer) {}

    // An area of `bytes` and then `tail` bytes, in one chunk: the next chunk when it holds both plus
    // 4096 bytes, else a new one by the rule. E_OUTOFMEMORY when no chunk can hold them.
    struct Area {
        ReservedSpace area;
        ReservedSpace tail;
    };
    Area ReserveArea(std::uint32_t bytes, std::uint32_t tail)
    {
        ReservationRun run(*this, 0);
        const ReservedSpace area = run.Reserve(bytes, bytes + tail);
        return {area, run.Reserve(tail, tail)};
    }
    // Moves to a chunk that holds n bytes (the rule's growth step).
    void Grow(std::uint32_t n) { MoveToNext(n); }
};

}  // namespace VANTO
