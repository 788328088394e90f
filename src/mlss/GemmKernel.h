// The matrix-product kernels: the choice among the GEMM kernels and, where one operand is a vector, the
// GEMV kernels; their dispatch size, parameter blocks and scalar argument words; their build options;
// and the GEMM-based convolution, a batch-1 convolution computed as one matrix product.
#pragma once

#include "metacommands/CreateDescriptions.h"
#include "mlss/ConvolutionSelection.h"
#include "mlss/MlKernelRecord.h"

#include <cstdint>
#include <string>

namespace VANTO {

inline constexpr unsigned kGemmArgWords = 15;
inline constexpr unsigned kGemvArgWords = 24;

// 26 words: the tile and activation terms, then the 15 argument words.
struct GemmParamBlock {
    std::uint32_t fp16;
    std::uint32_t subGroupSize;
    std::uint32_t localWidth;
    std::uint32_t localDepth;
    std::uint32_t activation;    // 18: none
    float nlM;
    float nlN;
    std::uint32_t cTerm;
    float alpha;
    float beta;
    std::uint32_t cBroadcastX;
    std::uint32_t args[kGemmArgWords];
};
static_assert(sizeof(GemmParamBlock) == 26 * 4);

// 30 words: the activation terms, then the 24 argument words.
struct GemvParamBlock {
    std::uint32_t activation;
    float nlM;
    float nlN;
    std::uint32_t cTerm;
    float alpha;
    float beta;
    std::uint32_t args[kGemvArgWords];
};
static_assert(sizeof(GemvParamBlock) == 30 * 4);

namespace GemmKernelKind {
inline constexpr std::uint32_t None = 0;
inline constexpr std::uint32_t Gemm = 1;
inline constexpr std::uint32_t Gemv = 2;
}  // namespace GemmKernelKind

struct GemmKernelSelection {
    std::uint32_t Kind = GemmKernelKind::None;
    std::uint32_t Params[30] = {};   // a GemmParamBlock (kind 1) or a GemvParamBlock (kind 2)
};

// A GEMV variant: its three sizes, whether it takes the operands exchanged, and its local and global
// work sizes.
struct GemvDispatch {
    std::uint64_t sizes[3] = {};
    std::uint32_t swapped = 0;
    std::uint32_t localX = 16;
    std::uint32_t localY = 1;
    std::uint32_t globalX = 16;
    std::uint32_t globalY = 0;
};

// 1 when a kernel was chosen into record (source, thread groups, the argument words as extraWords) and
// selection; a GEMV kernel, where gemmOnly is 0 and one fits, replaces a GEMM kernel. swapped receives
// 1 when the GEMV kernel takes the operands exchanged.
std::uint32_t CreateGemmKernel(const GemmDesc& desc, MlKernelRecord& record, GemmKernelSelection& selection,
                               std::uint32_t& swapped, std::uint32_t gemmOnly);
// fromConvolution lets a GEMM-based convolution with a managed filter take the tuned kernels.
std::uint32_t SelectGemmKernel(const GemmDesc& desc, MlKernelRecord& record, GemmParamBlock& params,
                               std::uint32_t fromConvolution);
std::uint32_t SelectGemvKernel(const GemmDesc& desc, MlKernelRecord& record, GemvParamBlock& params,
                               std::uint32_t& swapped);
// lastIndex and rowIndex: the tensors' last dimension and the one before it.
std::uint32_t SelectGemvVariant(const GemmDesc& desc, std::uint32_t lastIndex, std::uint32_t rowIndex,
                                GemvDispatch& dispatch, MlKernelRecord& record, std::uint32_t& swapped);

void FillGemmArgWords(std::uint32_t* words, const GemmDesc& desc);
void FillGemvArgWords(std::uint32_t* words, const GemmDesc& desc, const GemvDispatch& dispatch);

// Replaces options with the chosen kernel's; nothing chosen leaves them as they are.
void BuildGemmKernelOptions(const GemmKernelSelection& selection, std::string& options);
// The GEMM options of a parameter block, also those of a GEMM-based convolution.
void BuildGemmCommonOptions(const GemmParamBlock& params, std::string& options);

// The GEMM-based convolution: the product Filter x Columns (+ bias) set up as convKernel, its block in
// selection (kind 3). A product no GEMM kernel computes unswapped leaves the selection's kind 0.
std::uint32_t CreateGemmBasedConvolutionKernel(const ConvolutionDesc& desc, ConvolutionKernelRecord& convKernel,
                                               ConvolutionKernelSelection& selection);
void BuildGemmDescFromConvolution(GemmDesc& gemm, const ConvolutionDesc& desc);
// Packed strides of a tensor's sizes, innermost 1.
void SetPackedStrides(TensorDesc& tensor);

}  // namespace VANTO
