// The direct and Winograd convolution kernel classes: each decides whether its algorithm runs a
// convolution and, when it does, sets the work record up (source, thread groups, the filter layout
// and input preparation it needs) and fills its parameter block. A class refuses by returning 0 and
// never throws; lower priorities are better.
#pragma once

#include "metacommands/CreateDescriptions.h"
#include "mlss/MlKernelRecord.h"

#include <cstdint>

namespace VANTO {

using ConvolutionParamBlock = std::uint32_t[64];

// The dispatch of a direct kernel (19 words).
struct ConvDispatch {
    std::uint32_t globalSize[3];
    std::uint32_t threadGroups[3];
    std::uint32_t localSize[3];
    float priority;
    std::uint32_t fp16;
    std::uint32_t one[2];
    std::uint32_t outputBlockWidth;
    std::uint32_t outputBlockHeight;
    std::uint32_t prefetch;
    std::uint32_t inputBlockArraySize;
    std::uint32_t inputBlockWidth;
    std::uint32_t leftovers;
};
static_assert(sizeof(ConvDispatch) == 19 * 4);

// W, H, C, N of the output.
struct ConvOutputSizes {
    std::uint32_t w, h, c, n;
};

ConvDispatch InitConvDispatchDefaults(const ConvOutputSizes& sizes, std::uint64_t dataType);

// filter {width, height}, strides and dilations {x, y}.
ConvDispatch TuneBfyxOsIyxOsv16(std::uint64_t dataType, const ConvOutputSizes& sizes, const std::uint32_t (&filter)[2],
                                const std::uint32_t (&strides)[2], const std::uint32_t (&dilations)[2]);

std::uint32_t SelectBfyxOsIyxOsv16Kernel(ConvolutionDesc& desc, ConvolutionKernelRecord& record,
                                         ConvolutionParamBlock& params, float& priority, float priorityLimit);
std::uint32_t SelectGemmLikeConvKernel(ConvolutionDesc& desc, ConvolutionKernelRecord& record,
                                       ConvolutionParamBlock& params, float& priority, float priorityLimit);
std::uint32_t SelectWinogradConvKernel(ConvolutionDesc& desc, ConvolutionKernelRecord& record,
                                       ConvolutionParamBlock& params, float& priority, float priorityLimit);

std::uint32_t IsWinogradConvolutionEligible(const ConvolutionDesc& desc, const TensorDesc& filter,
                                            const OptionalTensorDesc& bias, const TensorDesc& output,
                                            const ConvolutionAttributes& attributes);

// The geometry words of each class's block; record.reorderKind must already be set.
void FillBfyxGeometryParams(ConvolutionParamBlock& block, ConvolutionDesc& desc, const ConvolutionKernelRecord& record);
void FillGemmLikeGeometryParams(ConvolutionParamBlock& block, ConvolutionDesc& desc,
                                const ConvolutionKernelRecord& record, std::uint32_t globalSizeX);
void FillWinogradGeometryParams(ConvolutionParamBlock& block, ConvolutionDesc& desc,
                                const ConvolutionKernelRecord& record);

}  // namespace VANTO
