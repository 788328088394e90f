// Root-constant profiles are compacted on the draw path, after every draw that changed a candidate's
// values: 64 profiles of 32 candidates each, with compaction pending clear, pending and none retired,
// the first of 32 retired and 16 of 32 retired, against a plain scan of the 32 live value counts of the
// same profiles in the same program.
#include "diagnostics/RootConstantCompaction.h"

#include "BaselineRatio.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <memory>

namespace {

constexpr std::uint32_t kCandidates = 32;
constexpr std::uint32_t kProfiles = 64;

enum Mode { PendingClear, NoneRetired, OneRetired, HalfRetired };

bool Retired(Mode mode, std::uint32_t slot)
{
    switch (mode) {
    case OneRetired:
        return slot == 0;   // the first: the whole range is reordered
    case HalfRetired:
    case PendingClear:
        return slot % 2 == 1;
    default:
        return false;
    }
}

// Back to the state before compaction: every candidate in the live range, in slot order.
void Reset(VANTO::RootConstantProfile& profile, Mode mode)
{
    std::sort(profile.items.begin(), profile.items.end(),
              [](const auto& a, const auto& b) { return a->identifier < b->identifier; });
    profile.itemCount = kCandidates;
    profile.itemMask = 0xFFFFFFFFu;
    profile.itemWithoutFields = (mode != PendingClear) ? 1 : 0;
    profile.learning = 1;
}

void BM_CompactRetiredEntries(benchmark::State& state)
{
    const auto mode = static_cast<Mode>(state.range(0));
    std::array<VANTO::RootConstantProfile, kProfiles> profiles;
    for (VANTO::RootConstantProfile& profile : profiles) {
        for (std::uint32_t slot = 0; slot < kCandidates; ++slot) {
            auto candidate = std::make_unique<VANTO::RootConstantCandidate>();
            candidate->identifier = slot;
            candidate->fieldCount = Retired(mode, slot) ? 0 : 2;
            profile.items.push_back(std::move(candidate));
        }
        Reset(profile, mode);
    }
    std::uint32_t sink = 0;
    benchratio::AgainstBaseline(
        state, 1,
        [&] {
            for (VANTO::RootConstantProfile& profile : profiles) {
                VANTO::CompactRetiredEntries(profile);
            }
            benchmark::DoNotOptimize(profiles.data());
        },
        [&] {
            for (VANTO::RootConstantProfile& profile : profiles) {
                for (std::uint32_t i = 0; i < kCandidates; ++i) {
                    sink += profile.items[i]->fieldCount;
                }
            }
            benchmark::DoNotOptimize(sink);
        },
        benchratio::Ratio::Cost, "compaction_over_scan",
        [&] {
            for (VANTO::RootConstantProfile& profile : profiles) {
                Reset(profile, mode);
            }
        });
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kProfiles);
}

}  // namespace

BENCHMARK(BM_CompactRetiredEntries)
    ->ArgName("mode")
    ->Arg(PendingClear)
    ->Arg(NoneRetired)
    ->Arg(OneRetired)
    ->Arg(HalfRetired)
    ->UseManualTime();
