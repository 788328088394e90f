// The convolution's algorithm choice: the algorithms are tried in a fixed order of preference, the
// first kernel class that accepts fills the convolution's kernel record and the selection; also the
// predicates and sizes the choice and the set-up share.
#pragma once

#include "metacommands/CreateDescriptions.h"
#include "mlss/ConvolutionSelection.h"
#include "mlss/MlKernelRecord.h"
#include "mlss/MlPlatformWords.h"

#include <cstdint>

namespace VANTO {

class Adapter;

// 1 when an algorithm was chosen (selection.Kind not 0). Writes desc.MaskRequired and
// desc.TrialAlgorithmKind; the kernel classes write more of the description.
std::uint32_t CreateConvolutionKernels(ConvolutionDesc& desc, ConvolutionKernelRecord& convKernel,
                                       ConvolutionKernelSelection& selection, const MlPlatformWords& platform);
std::uint32_t CreateConvolutionKernels(ConvolutionDesc& desc, ConvolutionKernelRecord& convKernel,
                                       ConvolutionKernelSelection& selection, const Adapter& adapter);

std::uint32_t UseGemmBasedConvolution(const ConvolutionDesc& desc, const MlPlatformWords& platform);

// 1 when the direct output-block kernel can pad its input by a mask instead of a padded copy.
std::uint32_t UseMaskPadding(const ConvolutionDesc& desc);

// 1 when densely packed in NCHW order, or packed without gaps in NHWC order.
std::uint32_t IsTensorPacked(const TensorDesc& tensor);

// Bytes of the expand-to-columns buffer, rounded up to 4.
std::uint64_t GetExpand2ColBufferSize(const ConvolutionDesc& desc);

}  // namespace VANTO
