#include "diagnostics/RootConstantCompaction.h"

#include <algorithm>

namespace VANTO {

namespace {

// Places of the temporary array on the stack: one per bit of the slot mask. A longer range is
// reordered in place to the same result.
constexpr std::uint32_t kStackPlaces = 32;

void ClearSlotBit(RootConstantProfile& profile, const RootConstantCandidate& candidate)
{
    profile.slotMask &= ~(1u << (candidate.slotIndex & 31));
}

}  // namespace

void CompactRetiredEntries(RootConstantProfile& profile) noexcept
{
    if (!profile.compactionPending) {
        return;
    }
    profile.compactionPending = false;
    auto& candidates = profile.candidates;
    const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(profile.liveCount, candidates.size()));
    std::uint32_t i = 0;
    while (i < n && candidates[i]->liveValueCount != 0) {
        ++i;
    }
    if (i == n) {
        return;
    }
    if (i == n - 1) {
        profile.liveCount = n - 1;
        ClearSlotBit(profile, *candidates[i]);
    } else if (n - i <= kStackPlaces) {
        std::unique_ptr<RootConstantCandidate> places[kStackPlaces];
        std::uint32_t front = 0;
        std::uint32_t back = n - i;
        for (std::uint32_t j = i; j < n; ++j) {
            if (candidates[j]->liveValueCount != 0) {
                places[front++] = std::move(candidates[j]);
            } else {
                ClearSlotBit(profile, *candidates[j]);
                places[--back] = std::move(candidates[j]);
            }
        }
        std::move(places, places + (n - i), candidates.begin() + i);
        profile.liveCount = i + front;
    } else {
        std::uint32_t live = i;
        for (std::uint32_t j = i; j < n; ++j) {
            if (candidates[j]->liveValueCount != 0) {
                std::rotate(candidates.begin() + live, candidates.begin() + j, candidates.begin() + j + 1);
                ++live;
            } else {
                ClearSlotBit(profile, *candidates[j]);
            }
        }
        std::reverse(candidates.begin() + live, candidates.begin() + n);
        profile.liveCount = live;
    }
    if (profile.liveCount == 0) {
        profile.samplingActive = false;
    }
}

}  // namespace VANTO
