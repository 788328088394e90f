// The direct convolution shaders ask the mask selectors for a mask shader through this hook, which the
// selection framework sets. Without it no mask is offered, so the padding shader serves.
#pragma once

#include "mlss/ShaderImpl.h"

namespace MLSS {

using MaskShaderFactory = MlssShaderHandle* (*)(const MlssConvolutionRequest& request);

void SetMaskShaderFactory(MaskShaderFactory factory);

// A new handle holding a mask shader for the request, or null when no mask selector accepts it.
MlssShaderHandle* CreateMaskShaderForRequest(const MlssConvolutionRequest& request);

}  // namespace MLSS
