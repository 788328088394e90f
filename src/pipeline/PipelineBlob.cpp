#include "pipeline/PipelineBlob.h"

#include "core/Exception.h"

namespace VANTO {

std::uint32_t GetGraphicsPipelineBlobSize(PipelineState&) { Throw(E_NOTIMPL); }
std::uint32_t GetComputePipelineBlobSize(PipelineState&) { Throw(E_NOTIMPL); }

void WriteGraphicsPipelineBlob(PipelineState&, std::uint32_t&, std::uint8_t*&, bool) { Throw(E_NOTIMPL); }
void WriteComputePipelineBlob(PipelineState&, std::uint32_t&, std::uint8_t*&, bool) { Throw(E_NOTIMPL); }

}  // namespace VANTO
