/*
 * Winograd kernels for 3 x 3 convolutions are checked for and set up here.
 * IsWinogradConvolutionEligible is a pure test of shapes, types and attributes.
 * SelectWinogradConvKernel does not repeat that test: it picks the 2x3 or 6x3 text from the trial
 * algorithm and the precision, then fills the record and the parameter block. It also changes the
 * descriptor, setting flags and, for a padded channels-last input, rewriting the padded copy's
 * strides. Those changes are made before the geometry words are derived from the descriptor.
 */
#include "kernels/MlTexts.h"
#include "metacommands/ActivationDesc.h"
#include "metacommands/MlDebugPrint.h"
#include "metacommands/TensorDesc.h"
#include "ml/ConvolutionParams.h"
#include "ml/ConvolutionTerms.h"
#include "ml/ReorderedFilterLayout.h"
#include "mlss/ConvolutionSelection.h"
#include "shadercache/HashDwords64.h"

#include <algorithm>

namespace VANTO {

using namespace convterms;

namespace {

// Lower is better, so this ranks ahead of the 6.0 and 8.0 of the GEMM-like kernel.
constexpr float kWinogradPriority = 4.0f;
constexpr std::uint64_t kChannelLimit = 16384;

// Both pointers refer to static data, so a variant owns nothing and can be copied or referenced
// freely.
struct WinogradVariant {
    const kernels::MlText* text;
    const char* message;
};

// The F(6,3) texts by precision.
const WinogradVariant kSixByThree[] = {
    {&kernels::ml_text::FusedWinogradConv6x3,
     "Using 6x3 Winograd Conv Kernel.\nConv Kernel: CONVOLUTION_FUSED_WINOGRAD_6x3_FP32"},
    {&kernels::ml_text::FusedWinogradConv6x3Second,
     "Using 6x3 Winograd Conv Kernel.\nConv Kernel: CONVOLUTION_FUSED_WINOGRAD_6x3_FP16"},
    {&kernels::ml_text::FusedWinogradConv6x3Third,
     "Using 6x3 Winograd Accumulator Conv Kernel.\nConv Kernel: CONVOLUTION_FUSED_WINOGRAD_6x3_FP16_ACCUM"},
};
const WinogradVariant kTwoByThree = {&kernels::ml_text::FusedWinogradConv2x3,
                                     "Using 2x3 WinoGrad Conv Kernel.\nConv Kernel: CONVOLUTION_FUSED_WINOGRAD_2x3"};

// Strides of a channels-last padded input large enough for every window.
void RewritePaddedInputForNhwc(ConvolutionDesc& desc)
{
    const ConvolutionAttributes& a = desc.Attributes;
    TensorDesc& p = desc.PaddedInputDesc;
    // The clamp keeps n - 1 and n - 2 within the size array whatever dimension count the output
    // reports.
    const std::uint64_t n = std::clamp<std::uint64_t>(desc.OutputDesc.DimensionCount, 2, kMaxTensorDimensions);
    const std::uint64_t wo = desc.OutputDesc.Size[n - 1], ho = desc.OutputDesc.Size[n - 2];
    // needW is the unpadded width that the output's windows reach over. For 16 outputs, stride 1,
    // a 3-wide filter and padding 1 + 1 it is 15 + 3 - 2 = 16, and padW becomes 18 if the input is
    // no wider.
    const std::uint64_t needW =
        (wo - 1) * a.Stride[1] + desc.FilterSizeX * a.Dilation[1] - a.StartPadding[1] - a.EndPadding[1];
    const std::uint64_t padW = std::max(p.Size[3], needW) + a.StartPadding[1] + a.EndPadding[1];
    // Channels lie next to each other, then columns, then rows. With 32 channels and padW 18 the
    // column stride is 32 and the row stride 576.
    p.Stride[1] = 1;
    p.Stride[3] = p.Size[1];
    p.Stride[2] = padW * p.Size[1];
    const std::uint64_t needH =
        (ho - 1) * a.Stride[0] + desc.FilterSizeY * a.Dilation[0] - a.StartPadding[0] - a.EndPadding[0];
    const std::uint64_t padH = std::max(p.Size[2], needH) + a.StartPadding[0] + a.EndPadding[0];
    // This uses the row stride set above, so that one has to be written first: 18 rows of 576 give
    // a batch stride of 10368.
    p.Stride[0] = padH * p.Stride[2];
    desc.PaddedInputByxf = 1;
}

}  // namespace

// The conditions are worked out separately and joined at the end. Only the ratio depends on an
// earlier one, because it divides by the channel counts.
std::uint32_t IsWinogradConvolutionEligible(const ConvolutionDesc& desc, const TensorDesc& filter,
                                            const OptionalTensorDesc& bias, const TensorDesc& output,
                                            const ConvolutionAttributes& a)
{
    const TensorDesc& in = desc.InputDesc;
    const std::uint32_t co = Low(output.Size[1]), ci = Low(in.Size[1]);
    const bool windows = filter.Size[3] == 3 && filter.Size[2] == 3;
    const bool unit = a.Dilation[1] == 1 && a.Dilation[0] == 1 && a.Stride[1] == 1 && a.Stride[0] == 1;
    // No channels (kept out by validation) is refused before the ratio divides by them.
    const bool channels = co % 16 == 0 && ci % 16 == 0 && ci != 0 && co != 0;
    // In numbers, up to 2048 input channels and, as they are multiples of 16, up to 5456 output
    // channels. The products are taken in 64 bits so that large counts cannot wrap below the
    // limit.
    const bool limits = 8 * std::uint64_t{ci} <= kChannelLimit && 3 * std::uint64_t{AlignUp(co, 8)} <= kChannelLimit;
    // Integer division makes the bound exact at 4: 64 to 16 channels is refused, while 48 to 16
    // gives 3 and passes.
    const bool ratio = channels && ci / co < 4 && co / ci < 4;
    // Non-square inputs are accepted only when both channel counts exceed 64.
    const bool squareOrWide = in.Size[2] == in.Size[3] || (co > 64 && ci > 64);
    // An activation that maps to kernel code 0 is refused; having none is fine.
    const bool activation = a.Activation.IsNull != 0 || MapActivationToKernelCode(Low(a.Activation.Function)) != 0;
    const bool outputPadding = a.OutputPadding[3] == 0 && a.OutputPadding[2] == 0;
    const bool dense = !output.IsBroadcasted() && (bias.IsNull != 0 || !bias.IsBroadcasted());
    const bool padded =
        a.StartPadding[1] != 0 || a.EndPadding[1] != 0 || a.StartPadding[0] != 0 || a.EndPadding[0] != 0;
    // Fp32 inputs must have some padding and at least one side of 14 or more. Other types skip
    // this condition.
    const bool fp32Fits = in.DataType != 0 || (padded && (in.Size[2] >= 14 || in.Size[3] >= 14));
    return a.GroupCount <= 1 && windows && unit && channels && limits && (in.DataType == 0 || in.DataType == 1) &&
                   ratio && squareOrWide && activation && outputPadding && dense && fp32Fits && filter.DataType != 1
               ? 1
               : 0;
}

std::uint32_t SelectWinogradConvKernel(ConvolutionDesc& desc, ConvolutionKernelRecord& record,
                                       ConvolutionParamBlock& params, float& priority, float priorityLimit)
{
    if (AbovePriorityLimit(kWinogradPriority, priorityLimit)) {
        return 0;
    }
    record.inputTransformKind = desc.PaddingRequired == 1 ? 2 : 0;
    const bool twoByThree = desc.TrialAlgorithmKind == ConvolutionAlgorithm::Winograd2x3;
    const std::uint64_t precision = desc.Attributes.Precision;
    // Precision indexes the table of 6x3 texts, so it is bounded before use. The 2x3 text does not
    // depend on it.
    if (!twoByThree && precision >= std::size(kSixByThree)) {
        return 0;   // no kernel for it
    }
    const WinogradVariant& v = twoByThree ? kTwoByThree : kSixByThree[precision];
    record.reorderKind = twoByThree ? ReorderKind::Winograd2x3 : ReorderKind::Winograd6x3;
    const std::uint32_t rows = twoByThree ? 4 : 6;
    record.source = v.text->data;
    record.sourceLength = v.text->recordedLength;
    // The length is in bytes and the hash counts 32-bit words, hence the division by 4.
    record.sourceHash = HashDwords64(v.text->data, v.text->recordedLength / 4);
    MlDebugPrint(v.message);

    const ConvOutputSizes sizes = OutputSizes(desc);
    // One group covers 14 output columns and 4 or 6 rows. A 56 x 56 output takes 4 groups in X and
    // 14 in Y for 2x3, or 10 for 6x3.
    record.threadGroupsX = CeilDiv(sizes.w, 14);
    record.threadGroupsY = CeilDiv(sizes.h, rows);
    // This amounts to one group per 16 output channels over the batch, rounded up: 64 channels
    // with a batch of 1 give 512 / 128 = 4.
    record.threadGroupsZ = CeilDiv(8 * sizes.c * sizes.n, 128);
    desc.WinogradParamsRequired = 1;
    // The strides have to be rewritten before FillWinogradGeometryParams gets the descriptor, or
    // it would be given the old ones.
    if (desc.InputDesc.GetLayout() == TensorLayout::NHWC && desc.PaddingRequired != 0) {
        RewritePaddedInputForNhwc(desc);
    }
    // Cleared before the parameter word is written, so descriptor and block agree on 0.
    desc.Fp32Weights = 0;

    using namespace WinogradWord;
    Put(params, SubGroupSize, Fp16Input(desc) ? 16 : 8);
    Put(params, BiasTerm, BiasPresent(desc) ? 1 : 0);
    Put(params, BiasPerOutput, 0);
    Put(params, Fp16UnitUsed, Fp16Input(desc) ? 1 : 0);
    Put(params, Fp32Weights, desc.Fp32Weights);
    Put(params, Scalar, 0);
    FillWinogradGeometryParams(params, desc, record);
    priority = kWinogradPriority;
    return 1;
}

}  // namespace VANTO
