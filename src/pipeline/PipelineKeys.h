// The keys of whole programs: a graphics pipeline compiled in one call and a compute program, each
// CityHash64 over a vector of 32-bit words; and the 32-bit hashes those vectors contain (the
// whole-pipeline state of the link description, the extension records, a geometry shader's stream
// output).
#pragma once

#include "pipeline/PipelineLinkDescription.h"
#include "pipeline/StreamOutputState.h"

#include <cstdint>

namespace VANTO {

// CityHash32 over the link description's whole-pipeline fields.
std::uint32_t HashWholePipelineState(const PipelineLinkDescription& link);
// CityHash64 over the 20-byte records of the five stages' first extension arrays, laid end to end in
// the order pixel, vertex, geometry, hull, domain; 0 when all five are empty.
std::uint64_t HashExtensionRecords(const PipelineLinkDescription& link);
// CityHash32 over the declarations, the strides and the rasterized stream.
std::uint32_t HashStreamOutput(const StreamOutputDescription& description);

}  // namespace VANTO
