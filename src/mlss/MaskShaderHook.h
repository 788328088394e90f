// The direct convolution shaders ask the mask selectors for a mask shader in place of a padded copy.
#pragma once

#include "mlss/ShaderImpl.h"

namespace MLSS {

// A new handle holding a mask shader for the request, or null when no mask selector accepts it.
MlssShaderHandle* CreateMaskShaderForRequest(const MlssConvolutionRequest& request);

}  // namespace MLSS
