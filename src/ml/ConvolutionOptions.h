// The build options of the convolution kernels, from a selection's parameter block, and of the generic
// weight-reorder kernel, from a filter layout.
#pragma once

#include "ml/ReorderedFilterLayout.h"
#include "mlss/ConvolutionSelection.h"

#include <cstdint>
#include <string>

namespace VANTO {

// Replaces options with the selection's; kinds without options leave them as passed.
void BuildConvolutionKernelOptions(const ConvolutionKernelSelection& selection, std::string& options);

// Throws DXGI_ERROR_UNSUPPORTED for layout kinds 12 and above 13.
std::string BuildWeightReorderOptions(const ReorderedFilterLayout& layout);

// The kernel-language name of a data type code; "unknown" for others.
std::string GetKernelTypeName(std::uint64_t dataType);

}  // namespace VANTO
