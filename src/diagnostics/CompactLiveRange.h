// The reordering behind root-constant profile compaction, for any array of owned candidates whose live
// range comes first: retired candidates leave the range, live ones keep their order, retired ones end
// behind them in reverse order. Allocates nothing and raises nothing (the predicates must not either).
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace VANTO {

// Places of the temporary array on the stack: one per bit of a 32-bit slot mask. A longer range is
// reordered in place to the same result.
inline constexpr std::uint32_t kCompactionStackPlaces = 32;

// Returns the new live count; onRetired sees every retired candidate of the range once.
template <typename Candidate, typename IsRetired, typename OnRetired>
std::uint32_t CompactLiveRange(std::vector<std::unique_ptr<Candidate>>& candidates, std::uint32_t liveCount,
                               IsRetired isRetired, OnRetired onRetired) noexcept
{
    const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(liveCount, candidates.size()));
    std::uint32_t i = 0;
    while (i < n && !isRetired(*candidates[i])) {
        ++i;
    }
    if (i == n) {
        return liveCount;
    }
    if (i == n - 1) {
        onRetired(*candidates[i]);
        return n - 1;
    }
    if (n - i <= kCompactionStackPlaces) {
        std::unique_ptr<Candidate> places[kCompactionStackPlaces];
        std::uint32_t front = 0;
        std::uint32_t back = n - i;
        for (std::uint32_t j = i; j < n; ++j) {
            if (isRetired(*candidates[j])) {
                onRetired(*candidates[j]);
                places[--back] = std::move(candidates[j]);
            } else {
                places[front++] = std::move(candidates[j]);
            }
        }
        std::move(places, places + (n - i), candidates.begin() + i);
        return i + front;
    }
    std::uint32_t live = i;
    for (std::uint32_t j = i; j < n; ++j) {
        if (isRetired(*candidates[j])) {
            onRetired(*candidates[j]);
        } else {
            std::rotate(candidates.begin() + live, candidates.begin() + j, candidates.begin() + j + 1);
            ++live;
        }
    }
    std::reverse(candidates.begin() + live, candidates.begin() + n);
    return live;
}

}  // namespace VANTO
