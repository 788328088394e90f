// The two builders of the link description that every compiler call of a graphics pipeline receives:
// the stage-by-stage form (the first 2244 bytes, which the caller zeroed) and the whole-pipeline form
// (all of it, zeroed). Both copy the fixed-function state, simplify the blend, work out the pixel
// outputs and blend codes and re-encode the compile record's blend state when the simplification
// changed it.
#pragma once

#include "pipeline/GraphicsCompileRecord.h"
#include "pipeline/PipelineDescriptionBlock.h"
#include "pipeline/PipelineLinkDescription.h"

#include <cstdint>

namespace VANTO {

// From the description block's device, shader and state objects and fixed-function values, with the
// compile mode in byte 2035 and flags bits 30:23. A render-target count above 8 is E_INVALIDARG, with
// nothing written.
void BuildLinkDescription(GraphicsCompileRecord& record, const PipelineDescriptionBlock& block,
                          std::uint8_t compileMode, PipelineLinkDescription& link);
// The whole-pipeline form, for pipelines compiled in one call; sets the record's programs-final flag
// when a vertex shader is present or a present shader has no library entry, and only then writes the
// stages' compiler words and hashes, the seed and the extension arrays. The same refusal.
void BuildWholePipelineLinkDescription(GraphicsCompileRecord& record, const PipelineDescriptionBlock& block,
                                       std::uint64_t hashSeed, PipelineLinkDescription& link);

}  // namespace VANTO
