/*
 * Two selection routines each decide whether their convolution kernel can take a descriptor and,
 * if so, fill in what is needed to build and dispatch it. They first refuse unsupported shapes,
 * then work out dispatch sizes and a priority, and refuse again when that priority is worse than
 * the caller's limit. After that they write the record (input transform, thread groups, filter
 * reorder kind, embedded source) and the parameter block's words. A return of 0 leaves record,
 * params and priority as they were; 1 means the priority was delivered as well. Lower priority
 * values are better.
 */
#include "kernels/MlTexts.h"
#include "metacommands/ActivationDesc.h"
#include "metacommands/MlDebugPrint.h"
#include "ml/ConvolutionParams.h"
#include "ml/ConvolutionTerms.h"
#include "ml/ReorderedFilterLayout.h"
#include "mlss/EmbeddedSource.h"

namespace VANTO {

using namespace convterms;

namespace {

// Kind 2 makes the kernel read a padded copy of the input, and 0 leaves the input as it is.
void SetInputTransform(ConvolutionKernelRecord& record, bool paddedCopy)
{
    record.inputTransformKind = paddedCopy ? 2 : 0;
}

}  // namespace

// Grouped convolutions are refused. The thread groups, block sizes and priority come from
// TuneBfyxOsIyxOsv16, which is given width before height, whereas the attribute arrays hold height
// at index 0 and width at index 1.
std::uint32_t SelectBfyxOsIyxOsv16Kernel(ConvolutionDesc& desc, ConvolutionKernelRecord& record,
                                         ConvolutionParamBlock& params, float& priority, float priorityLimit)
{
    const ConvolutionAttributes& a = desc.Attributes;
    if (a.GroupCount > 1) {
        return 0;
    }
    const ConvOutputSizes sizes = OutputSizes(desc);
    const ConvDispatch t =
        TuneBfyxOsIyxOsv16(desc.InputDesc.DataType, sizes, {Low(desc.FilterSizeX), Low(desc.FilterSizeY)},
                           {Low(a.Stride[1]), Low(a.Stride[0])}, {Low(a.Dilation[1]), Low(a.Dilation[0])});
    // The limit is tested before the first write, so a candidate that loses leaves the caller's
    // earlier choice intact. A limit of 0 means that there is none.
    if (AbovePriorityLimit(t.priority, priorityLimit)) {
        return 0;
    }
    // Padding is met either by a padded copy or by a mask, so a required mask turns the copy off.
    // MaskTerm below tells the kernel about the other case.
    SetInputTransform(record, desc.PaddingRequired == 1 && desc.MaskRequired == 0);
    record.threadGroupsX = t.threadGroups[0];
    record.threadGroupsY = t.threadGroups[1];
    record.threadGroupsZ = t.threadGroups[2];
    // The reorder kind has to match the filter order the kernel text reads: blocks of 16 output
    // channels, the same 16 as SubGroupSize below.
    record.reorderKind = ReorderKind::OsIyxOsv16;

    std::uint32_t function;
    float first, second;
    ReadActivationDesc(a.Activation, function, first, second);
    using namespace BfyxWord;
    Put(params, SubGroupSize, 16);
    Put(params, InBlockWidth, t.inputBlockWidth);
    Put(params, InBlockArraySize, t.inputBlockArraySize);
    Put(params, OutputBlockWidth, t.outputBlockWidth);
    Put(params, OutputBlockHeight, t.outputBlockHeight);
    Put(params, Leftovers, t.leftovers);
    Put(params, Prefetch, t.prefetch);
    Put(params, BiasTerm, BiasPresent(desc) ? 1 : 0);
    Put(params, BiasPerOutput, 0);
    Put(params, MaskTerm, desc.MaskRequired != 0 ? 1 : 0);
    Put(params, Fp16UnitUsed, Fp16Input(desc) ? 1 : 0);
    Put(params, Activation, function);
    PutFloat(params, NlM, first);
    PutFloat(params, NlN, second);
    Put(params, Scalar, 0);
    // The geometry is filled in after the record has its transform kind and thread groups, because
    // the record is passed along with the descriptor.
    FillBfyxGeometryParams(params, desc, record);

    SetEmbeddedSource<kernels::ml_text::ConvolutionBfyxOsIyxOsv16>(record);
    priority = t.priority;
    MlDebugPrint("Using BFXY_OSV16 Conv Kernel.\nConv Kernel: g_BFYX_OS_IYX_OSV16_OCL ");
    return 1;
}

// Handles the convolution as a matrix product, with pairs of output positions (single ones for
// fp16) as columns. It refuses masks combined with padding, groups, dilation, and outputs whose
// neighbours in x are more than one element apart, as in a channels-last layout with several
// channels.
std::uint32_t SelectGemmLikeConvKernel(ConvolutionDesc& desc, ConvolutionKernelRecord& record,
                                       ConvolutionParamBlock& params, float& priority, float priorityLimit)
{
    const ConvolutionAttributes& a = desc.Attributes;
    if ((desc.PaddingRequired == 1 && desc.MaskRequired == 1) || a.GroupCount > 1 || a.Dilation[1] > 1 ||
        a.Dilation[0] > 1 || desc.OutputDesc.Stride[3] > 1) {
        return 0;
    }
    const ConvOutputSizes sizes = OutputSizes(desc);
    ConvDispatch t = InitConvDispatchDefaults(sizes, desc.InputDesc.DataType);
    const bool fp16 = Fp16Input(desc);
    // s is the sub-group size and b the number of output positions one column covers. Fp16 runs 16
    // lanes with one position each, other types 8 lanes with two.
    const std::uint32_t s = fp16 ? 16 : 8, b = fp16 ? 1 : 2;
    t.priority = fp16 ? 6.0f : 8.0f;
    // For a 55 x 55 fp32 output, 3025 positions make 1513 columns. These round up to 1520, which
    // is 190 groups of 8, and 1513 % 8 = 1 sets Leftovers. 96 channels make 3 groups in X, and the
    // batch gives Z.
    const std::uint32_t columns = CeilDiv(sizes.w * sizes.h, b);
    const std::uint32_t c32 = AlignUp(sizes.c, 32);
    t.threadGroups[0] = t.globalSize[0] = c32 / 32;
    t.globalSize[1] = AlignUp(columns, s);
    t.threadGroups[1] = t.globalSize[1] / s;
    t.threadGroups[2] = t.globalSize[2] = sizes.n;
    t.localSize[0] = 1;
    t.localSize[1] = s;
    t.localSize[2] = 1;
    if (AbovePriorityLimit(t.priority, priorityLimit)) {
        return 0;
    }
    SetInputTransform(record, desc.PaddingRequired == 1);
    record.threadGroupsX = t.threadGroups[0];
    record.threadGroupsY = t.threadGroups[1];
    record.threadGroupsZ = t.threadGroups[2];
    // The source text and its filter order are chosen together, since the text reads the filter in
    // that order: Osv8 goes with 8 lanes and Osv16 with 16.
    if (a.Precision == 0) {
        SetEmbeddedSource<kernels::ml_text::ConvolutionF32>(record);
        record.reorderKind = ReorderKind::IyXsOsXsv2Osv8Ao32;
        MlDebugPrint("Using GFYX GemmLike Conv Kernel.\nConv Kernel: g_convolution_BFYX_gemm_like");
    } else if (a.Precision == 1) {
        SetEmbeddedSource<kernels::ml_text::ConvolutionF16>(record);
        record.reorderKind = ReorderKind::IyXsOsXsv2Osv16Ao32;
        MlDebugPrint("Using Legacy NCHW GemmLike Conv Kernel.\nConv Kernel: g_convolution_BFYX_gemm_like_fp16");
    }

    // A null activation is written as NoActivation with zero parameters, and its other fields are
    // not read.
    const bool present = a.Activation.IsNull == 0;
    using namespace GemmLikeWord;
    Put(params, SubGroupSize, s);
    Put(params, Leftovers, columns % s != 0 ? 1 : 0);
    Put(params, AlignedOfm, c32);
    Put(params, FilterSizeXDiv2, desc.FilterSizeX / 2);
    Put(params, BiasTerm, BiasPresent(desc) ? 1 : 0);
    Put(params, BiasPerOutput, 0);
    Put(params, Fp16UnitUsed, fp16 ? 1 : 0);
    Put(params, Activation, present ? a.Activation.Function : ActivationFunction::NoActivation);
    PutFloat(params, NlM, present ? a.Activation.Params.first : 0.0f);
    PutFloat(params, NlN, present ? a.Activation.Params.second : 0.0f);
    Put(params, Scalar, 0);
    // globalSize[0] is the number of 32-channel blocks, AlignedOfm / 32.
    FillGemmLikeGeometryParams(params, desc, record, t.globalSize[0]);
    priority = t.priority;
    return 1;
}

}  // namespace VANTO
