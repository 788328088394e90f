#include "metacommands/TensorDesc.h"
#include "ml/ConvolutionBuffers.h"
#include "ml/ConvolutionParams.h"
#include "ml/ConvolutionTerms.h"

namespace VANTO {

using namespace convterms;

namespace {

bool AnyOutputPadding(const ConvolutionAttributes& a)
{
    return a.OutputPadding[0] != 0 || a.OutputPadding[1] != 0 || a.OutputPadding[2] != 0 || a.OutputPadding[3] != 0;
}

// 1 when a present bias has another element count than the output.
std::uint32_t BiasPerOfmOf(const ConvolutionDesc& d)
{
    return BiasPresent(d) && d.BiasDesc.GetNumElements() != d.OutputDesc.GetNumElements() ? 1 : 0;
}

// The words every class writes alike; each index table names them in its own block.
struct CommonWords {
    std::uint32_t inputXPitch, inputYPitch, inputFeaturePitch, inputBatchPitch;
    std::uint32_t dilationX, dilationY, filterOffset, strideX, strideY, filterSizeX, filterSizeY, paddingX, paddingY;
    std::uint32_t outputSizeX, outputSizeY, outputOffset, outputXPitch, outputYPitch, outputFeaturePitch,
        outputBatchPitch, outputFeatureNum, input0OffsetWithPadding, outputPaddingX, outputPaddingY;
};

void PutCommon(ConvolutionParamBlock& block, const CommonWords& w, ConvolutionDesc& d,
               const ConvolutionKernelRecord& record)
{
    const TensorDesc& in = InputPitches(d);
    const ConvolutionAttributes& a = d.Attributes;
    const TensorDesc& out = d.OutputDesc;
    Put(block, w.inputXPitch, in.Stride[3]);
    Put(block, w.inputYPitch, in.Stride[2]);
    Put(block, w.inputFeaturePitch, in.Stride[1]);
    Put(block, w.inputBatchPitch, in.Stride[0]);
    Put(block, w.dilationX, a.Dilation[1]);
    Put(block, w.dilationY, a.Dilation[0]);
    Put(block, w.filterOffset, GetConvolutionPersistentSize(d, record.reorderKind, record.inputTransformKind));
    Put(block, w.strideX, a.Stride[1]);
    Put(block, w.strideY, a.Stride[0]);
    Put(block, w.filterSizeX, d.FilterSizeX);
    Put(block, w.filterSizeY, d.FilterSizeY);
    Put(block, w.paddingX, a.StartPadding[1]);
    Put(block, w.paddingY, a.StartPadding[0]);
    Put(block, w.outputSizeX, out.Size[3]);
    Put(block, w.outputSizeY, out.Size[2]);
    Put(block, w.outputOffset, 0);
    Put(block, w.outputXPitch, out.Stride[3]);
    Put(block, w.outputYPitch, out.Stride[2]);
    Put(block, w.outputFeaturePitch, out.Stride[1]);
    Put(block, w.outputBatchPitch, out.Stride[0]);
    Put(block, w.outputFeatureNum, out.Size[1] / Groups(d));
    Put(block, w.input0OffsetWithPadding, 0);
    Put(block, w.outputPaddingX, a.OutputPadding[3]);
    Put(block, w.outputPaddingY, a.OutputPadding[2]);
}

// The common words' indices in one block's namespace.
#define VANTO_COMMON_WORDS(ns)                                                                                  \
    CommonWords                                                                                                \
    {                                                                                                          \
        ns::Input0XPitch, ns::Input0YPitch, ns::Input0FeaturePitch, ns::Input0BatchPitch, ns::DilationSizeX,   \
            ns::DilationSizeY, ns::FilterOffset, ns::StrideSizeX, ns::StrideSizeY, ns::FilterSizeX,            \
            ns::FilterSizeY, ns::PaddingSizeX, ns::PaddingSizeY, ns::OutputSizeX, ns::OutputSizeY,             \
            ns::OutputOffset, ns::OutputXPitch, ns::OutputYPitch, ns::OutputFeaturePitch, ns::OutputBatchPitch, \
            ns::OutputFeatureNum, ns::Input0OffsetWithPadding, ns::OutputPaddingX, ns::OutputPaddingY          \
    }

}  // namespace

void FillBfyxGeometryParams(ConvolutionParamBlock& block, ConvolutionDesc& d, const ConvolutionKernelRecord& record)
{
    using namespace BfyxWord;
    PutCommon(block, VANTO_COMMON_WORDS(BfyxWord), d, record);
    const TensorDesc& in = InputPitches(d);
    const std::uint64_t yPitch = in.Stride[2] == 0 ? 1 : in.Stride[2];
    Put(block, InputPaddedWidth, in.Stride[2]);
    Put(block, InputPaddedHeight, in.Stride[1] / yPitch);
    Put(block, InputOrigXPitch, d.InputDesc.Stride[3]);
    Put(block, InputOrigYPitch, d.InputDesc.Stride[2]);
    Put(block, InputOrigFeaturePitch, d.InputDesc.Stride[1]);
    Put(block, InputOrigBatchPitch, d.InputDesc.Stride[0]);
    Put(block, FilterIfmNum, d.InputDesc.Size[1] / Groups(d));
    Put(block, FilterOfmNum, d.OutputDesc.Size[1] / Groups(d));
    std::uint64_t biasOffset = 0;
    const std::uint64_t s = GetTensorDataTypeSize(d.BiasDesc.DataType);
    if (d.MaskRequired != 0 && BiasPresent(d) && d.BiasDesc.Flags == kTensorFlagManaged && s != 0) {
        biasOffset = GetConvolutionAuxBufferSize(d) / s;   // the bias copy lies behind the mask
    }
    Put(block, BiasOffset, biasOffset);
    Put(block, BiasFeaturePitch, d.BiasDesc.Stride[1]);
}

void FillGemmLikeGeometryParams(ConvolutionParamBlock& block, ConvolutionDesc& d, const ConvolutionKernelRecord& record,
                                std::uint32_t globalSizeX)
{
    using namespace GemmLikeWord;
    PutCommon(block, VANTO_COMMON_WORDS(GemmLikeWord), d, record);
    const ConvolutionAttributes& a = d.Attributes;
    Put(block, Input0SizeX, d.InputDesc.Size[3]);
    Put(block, Input0SizeY, d.InputDesc.Size[2]);
    Put(block, Input0Offset, 0);
    Put(block, Input0FeatureNum, d.InputDesc.Size[1] / Groups(d));
    Put(block, Input0BatchNum, d.InputDesc.Size[0] / Groups(d));
    Put(block, BiasOffset, 0);
    Put(block, BiasFeaturePitch, 1);
    Put(block, BiasBatchPitch, 1);
    Put(block, BiasPerOfm, BiasPerOfmOf(d));
    Put(block, OutputBatchNum, d.OutputDesc.Size[0]);
    Put(block, OutputPadding, AnyOutputPadding(a) ? 1 : 0);
    Put(block, OutputPaddingFeature, a.OutputPadding[1]);
    Put(block, OutputPaddingBatch, a.OutputPadding[0]);
    Put(block, GlobalSizeX, globalSizeX);
}

void FillWinogradGeometryParams(ConvolutionParamBlock& block, ConvolutionDesc& d, const ConvolutionKernelRecord& record)
{
    using namespace WinogradWord;
    PutCommon(block, VANTO_COMMON_WORDS(WinogradWord), d, record);
    const ConvolutionAttributes& a = d.Attributes;
    const TensorDesc& in = InputPitches(d);
    const bool nhwcIn = d.InputDesc.GetLayout() == TensorLayout::NHWC;
    const bool nhwcOut = d.OutputDesc.GetLayout() == TensorLayout::NHWC;
    const std::uint64_t ci = d.InputDesc.Size[1] / Groups(d);
    const std::uint64_t yPitch = in.Stride[2] == 0 ? 1 : in.Stride[2];
    Put(block, Input0SizeX, d.InputDesc.Size[3]);
    Put(block, Input0SizeY, d.InputDesc.Size[2]);
    Put(block, Input0Offset, 0);
    Put(block, Input0FeatureNum, ci);
    Put(block, InputPaddedWidth, nhwcIn ? in.Stride[2] / (ci == 0 ? 1 : ci) : in.Stride[2]);
    Put(block, InputPaddedHeight, (nhwcIn ? in.Stride[0] : in.Stride[1]) / yPitch);
    Put(block, Kcolsw, d.TrialAlgorithmKind);
    Put(block, Krowsw, d.FilterSizeY);
    Put(block, FilterIfmNum, ci);
    Put(block, FilterOfmNum, d.OutputDesc.Size[1] / Groups(d));
    Put(block, FilterXPitch, 1);
    Put(block, FilterYPitch, d.FilterSizeX);
    Put(block, FilterOfmPitch, d.InputDesc.Size[1] * d.FilterSizeX * d.FilterSizeY);
    Put(block, FilterIfmPitch, d.FilterSizeX * d.FilterSizeY);
    Put(block, BiasOffset, 0);
    Put(block, BiasFeaturePitch, d.BiasDesc.Stride[1]);
    Put(block, BiasBatchPitch, 0);
    Put(block, BiasPerOfm, BiasPerOfmOf(d));
    Put(block, InoutWidth, d.OutputDesc.Size[3]);
    Put(block, InoutHeight, d.OutputDesc.Size[2]);
    Put(block, Input0LayoutByxf, nhwcIn ? 1 : 0);
    Put(block, OutputLayoutByxf, nhwcIn && nhwcOut ? 1 : 0);
    Put(block, OutputBatchNum, d.OutputDesc.Size[0]);
    Put(block, OutputPadding, AnyOutputPadding(a) ? 1 : 0);
    Put(block, OutputPaddingFeature, a.OutputPadding[1]);
    Put(block, OutputPaddingBatch, a.OutputPadding[0]);
    Put(block, WinoParamsOffset, d.WinogradParamsOffset);   // set by the filter offset above
}

}  // namespace VANTO
