// The keys of whole programs: a graphics pipeline compiled in one call and a compute program, each
// CityHash64 over a vector of 32-bit words; and the 32-bit hashes those vectors contain (the
// whole-pipeline state of the link description, the extension records, a geometry shader's stream
// output).
#pragma once

#include "pipeline/PipelineDescriptionBlock.h"
#include "pipeline/PipelineLinkDescription.h"
#include "platform/ddi/ChildArgs.h"

#include <cstdint>

namespace VANTO {

class Device;
class RootSignature;
class ShaderObject;

// The key of a graphics pipeline compiled in one call: the stage records' size, the driver's and the
// compiler's module stamps, the shaders' token hashes (and the geometry shader's stream output), the
// whole-pipeline state hash of the link description and the root signature's hash. Device, shaders
// and root signature come from the description block.
std::uint64_t ComputeGraphicsPipelineKey(const PipelineDescriptionBlock& block, const PipelineLinkDescription& link);
// The key of a compute program: the kernel record's size, the module stamps, the shader's token hash,
// two words of its override record, the root signature's hash and the override record's root
// parameters. root may be null.
std::uint64_t ComputeComputeProgramKey(const Device& device, const ShaderObject& compute, const RootSignature* root);

// CityHash32 over the link description's whole-pipeline fields.
std::uint32_t HashWholePipelineState(const PipelineLinkDescription& link);
// CityHash64 over the 20-byte records of the five stages' first extension arrays, laid end to end in
// the order pixel, vertex, geometry, hull, domain; 0 when all five are empty.
std::uint64_t HashExtensionRecords(const PipelineLinkDescription& link);
// CityHash32 over a geometry shader's stream-output declarations, strides and rasterized stream.
std::uint32_t HashStreamOutput(const platform::ddi::D3D12DDIARG_STREAM_OUTPUT_FIELDS& description);

}  // namespace VANTO
