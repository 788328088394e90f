// Compaction of a root-constant profile: retired candidates leave the live range, so the per-draw work
// walks live candidates only. Also the default state of the snapshot records the draw path fills
// once a profile's sampling has ended.
#pragma once

#include "pipeline/RootConstantProfile.h"

#include <cstdint>
#include <memory>

namespace VANTO {

// Called with the profile's mutex held (the draw path) or before the profile is shared (pipeline-state
// creation), after setting itemWithoutFields where a candidate may have lost its last field. Live
// candidates keep their order; retired ones end behind them in reverse order, their mask bits cleared.
// Learning ends when no live candidate is left. Takes no lock, allocates nothing, raises nothing.
void CompactRetiredEntries(RootConstantProfile& profile) noexcept;

// One live value of a candidate in the snapshot.
struct ValueSnapshot {
    std::uint32_t word = 0;
    std::uint32_t count = 0;
    std::uint32_t values[5] = {};   // the first count are used
};

// One live candidate in the snapshot, with its root-constant address.
struct CandidateSnapshot {
    std::unique_ptr<ValueSnapshot[]> values;
    std::uint32_t type = 0;
    std::uint32_t RootSignatureBufferOffsetInBytes = 0;
    std::uint32_t ConstantBufferOffsetInBytes = 0;
    std::uint32_t TableOffsetInBytes = 0;
    std::uint32_t count = 0;        // of values
};

}  // namespace VANTO
