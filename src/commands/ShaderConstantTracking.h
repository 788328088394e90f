// Learning which inputs of a shader program deserve pipeline variants. At every draw or dispatch that
// considers variants, each tracked location of the program is resolved and its fields read; changes
// and recurring values are counted; at the end of each frame with changes every changed item is
// evaluated; after the learning frames the values that proved stable and frequent are promoted and the
// program publishes its key description, once.
#pragma once

#include "commands/CommandListFwd.h"
#include "pipeline/RootConstantProfile.h"

#include <cstddef>
#include <cstdint>

namespace VANTO {

class PipelineState;
struct ConstantTrackingSettings;

// A tracked location resolved for the current draw: its CPU address and the bytes readable there.
struct ResolvedLocation {
    const std::byte* address = nullptr;
    std::uint64_t size = 0;
    explicit operator bool() const { return address != nullptr; }
    // The 32-bit field at offset (0 for kNoField); false when its 4 bytes lie outside.
    bool Read(std::uint32_t offset, std::uint32_t& value) const;
};

// Kind 1: the root-argument block itself. Kind 2: the buffer a root descriptor at word 1 names. Kind 0:
// the buffer of the surface state that the table value at word 1, plus word 3, selects in the bound
// resource heap. A GPU address resolves only inside a heap the device maps for the CPU.
ResolvedLocation ResolveTrackedLocation(CommandListRyl9& list, bool compute, const TrackedLocation& location);

void TrackShaderConstants(CommandListRyl9& list, const PipelineState& pipeline, RootConstantProfile& tracker,
                          StageKeyDescription& description);
void RecordConstantObservation(RootConstantCandidate& item, std::uint32_t frame);
void EvaluateTrackedConstants(RootConstantCandidate& item, const ConstantTrackingSettings& settings,
                              std::uint32_t framesLearned, std::uint32_t draws, double ratio, bool quiet);
// Given-up fields move behind the active ones.
void CompactTrackedConstants(RootConstantCandidate& item);
void BuildVariantKeyDescription(StageKeyDescription& description, const RootConstantProfile& tracker);

}  // namespace VANTO
