// The pipeline blobs a pipeline library stores: a graphics or compute pipeline state written into
// the library's data area, and the sizes the library reserves for them. Their writers come with the
// pipeline states' own serialisation; until then they answer E_NOTIMPL.
#pragma once

#include <cstdint>

namespace VANTO {

class PipelineState;

// Never below what the writer writes.
std::uint32_t GetGraphicsPipelineBlobSize(PipelineState& state);
std::uint32_t GetComputePipelineBlobSize(PipelineState& state);

// Write the blob at buffer + offset and advance offset past it; with allocate set the writer takes a
// buffer of the size function's size itself and returns it through buffer.
void WriteGraphicsPipelineBlob(PipelineState& state, std::uint32_t& offset, std::uint8_t*& buffer, bool allocate);
void WriteComputePipelineBlob(PipelineState& state, std::uint32_t& offset, std::uint8_t*& buffer, bool allocate);

}  // namespace VANTO
