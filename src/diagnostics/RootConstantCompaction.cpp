#include "diagnostics/RootConstantCompaction.h"

#include "diagnostics/CompactLiveRange.h"

#include <atomic>

namespace VANTO {

void CompactRetiredEntries(RootConstantProfile& profile) noexcept
{
    if (profile.itemWithoutFields == 0) {
        return;
    }
    profile.itemWithoutFields = 0;
    if (profile.itemCount == 0) {
        return;
    }
    profile.itemCount = CompactLiveRange(
        profile.items, profile.itemCount,
        [](const RootConstantCandidate& candidate) { return candidate.fieldCount == 0; },
        [&profile](const RootConstantCandidate& candidate) {
            profile.itemMask &= ~(1u << (candidate.identifier & 31));
        });
    if (profile.itemCount == 0) {
        // Read before the mutex by the draw path: a profile that stopped learning costs one load.
        profile.learning.store(0, std::memory_order_relaxed);
    }
}

}  // namespace VANTO
