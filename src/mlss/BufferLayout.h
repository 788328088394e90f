// Places every auxiliary output and every static tensor of an operation in the persistent or the
// temporary buffer, gives each shader its element offsets and answers both buffer sizes.
#pragma once

#include "metacommands/CreateDescriptions.h"
#include "mlss/ShaderImpl.h"

#include <cstdint>

namespace MLSS {

void ComputeBufferLayout(MlssShaderHandle& handle, const VANTO::ConvolutionDesc& desc, std::uint64_t& persistentSize,
                         std::uint64_t& temporarySize);
void ComputeBufferLayout(MlssShaderHandle& handle, const VANTO::GemmDesc& desc, std::uint64_t& persistentSize,
                         std::uint64_t& temporarySize);

}  // namespace MLSS
