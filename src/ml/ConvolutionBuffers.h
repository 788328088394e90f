// Where a convolution's data lies ahead of its reordered filter: the mask area and the element count
// before the filter (which places the bias copy and the Winograd parameter block on the way).
#pragma once

#include "metacommands/CreateDescriptions.h"

#include <cstdint>

namespace VANTO {

// Bytes of the mask area rounded up to 64; 0 without a mask.
std::uint32_t GetConvolutionAuxBufferSize(const ConvolutionDesc& desc);

// Elements ahead of the reordered filter (its offset); may write desc.WinogradParamsOffset.
std::uint32_t GetConvolutionPersistentSize(ConvolutionDesc& desc, std::uint32_t reorderKind,
                                           std::uint32_t inputTransformKind);

}  // namespace VANTO
