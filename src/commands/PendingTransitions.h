// The resource transitions a list must write before its next GPU work, kept in the form of the barrier
// call that left them: one vector of older-form and one of newer-form records. Every draw, dispatch,
// copy, clear, indirect execution, Present and close flushes them first; the barrier code translates
// each record as its own call would.
#pragma once

#include "commands/CommandListFwd.h"
#include "platform/ddi/DdiHandles.h"

#include <cstdint>
#include <vector>

namespace VANTO {

// A barrier as the barrier calls pass it (a UAV or type-3 barrier names its resource in the same field).
struct PendingTransition {
    static constexpr std::uint32_t kBeginOnly = 0x1;   // flags: the transition's first half only
    std::uint32_t type = 0;
    std::uint32_t flags = 0;
    platform::ddi::D3D12DDI_HRESOURCE resource{};
    std::uint32_t subresource = 0;
    std::uint32_t stateBefore = 0;
    std::uint32_t stateAfter = 0;
};

struct PendingTransitions {
    // One high-water mark of the vectors' capacities serves every list; it sizes new lists' vectors.
    static constexpr std::uint32_t kMaxReserved = 100;
    static std::uint32_t HighWaterMark();

    std::vector<PendingTransition> legacy;
    std::vector<PendingTransition> current;

    PendingTransitions();
    bool Empty() const { return legacy.empty() && current.empty(); }
};

// Writes and empties both vectors; a transition without a resource (and not begin-only) is E_INVALIDARG.
void FlushPendingTransitions(CommandListRyl9& list);

// The translation of one record into cache operations and resource operations, as ResourceBarrier (or
// its older form) does for the same barrier (commands/ResourceBarriers.cpp). A transition to state 0
// also hands its resource to the post-processing passes.
void ApplyPendingTransition(CommandListRyl9& list, const PendingTransition& transition, bool legacy);

}  // namespace VANTO
