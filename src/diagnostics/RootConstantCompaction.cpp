#include "diagnostics/RootConstantCompaction.h"

#include "diagnostics/CompactLiveRange.h"

namespace VANTO {

void CompactRetiredEntries(RootConstantProfile& profile) noexcept
{
    if (!profile.compactionPending) {
        return;
    }
    profile.compactionPending = false;
    if (profile.liveCount == 0) {
        return;
    }
    profile.liveCount = CompactLiveRange(
        profile.candidates, profile.liveCount,
        [](const RootConstantCandidate& candidate) { return candidate.liveValueCount == 0; },
        [&profile](const RootConstantCandidate& candidate) { profile.slotMask &= ~(1u << (candidate.slotIndex & 31)); });
    if (profile.liveCount == 0) {
        profile.samplingActive = false;
    }
}

}  // namespace VANTO
