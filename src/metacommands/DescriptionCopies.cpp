// The copies of the current blocks and the conversions of the first-version ones, each followed by the
// stride normalisation of its tensors. Float fields move as bit patterns (memcpy), never through the
// floating-point unit, which would quiet a signalling NaN.
#include "metacommands/CreateDescriptions.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace VANTO {

namespace {

template <typename T>
void CopyBits(T& out, const T& in)
{
    std::memcpy(&out, &in, sizeof out);
}

template <typename T, std::size_t N>
void CopyArray(T (&out)[N], const T (&in)[N])
{
    std::copy(std::begin(in), std::end(in), out);
}

void NormalizeIfPresent(OptionalTensorDesc& desc)
{
    if (desc.IsNull == 0) {
        NormalizeTensorStrides(desc);
    }
}

// The untransposed view of a transposed vector; operands of other dimension counts are left alone,
// since the rewrite reaches four entries back from the innermost.
void NormalizeTransform(TensorDesc& operand, std::uint64_t& transform)
{
    const std::uint64_t n = operand.DimensionCount;
    if (n != 4 && n != 5) {
        return;
    }
    std::uint64_t* size = operand.Size;
    std::uint64_t* stride = operand.Stride;
    const std::uint64_t rows = size[n - 2];
    const std::uint64_t cols = size[n - 1];
    if (transform != 1 || (rows != 1 && cols != 1)) {
        return;
    }
    transform = 0;
    if (rows != 1) {   // a column: the same elements as a row
        size[n - 1] = rows;
        size[n - 2] = 1;
        std::swap(stride[n - 2], stride[n - 1]);
        stride[n - 2] = stride[n - 1] * size[n - 1];
        stride[n - 3] = stride[n - 2] * size[n - 2];
        stride[n - 4] = stride[n - 3] * size[n - 3];
    } else {
        std::swap(size[n - 2], size[n - 1]);
        stride[n - 2] = stride[n - 1];
    }
}

void NormalizeGemmTensors(GemmDesc& desc)
{
    NormalizeTensorStrides(desc.ADesc);
    NormalizeTensorStrides(desc.BDesc);
    NormalizeIfPresent(desc.CDesc);
    NormalizeTensorStrides(desc.OutputDesc);
    NormalizeGemmTransforms(desc);
}

}  // namespace

void ConvertLegacyConvolutionDesc(ConvolutionDesc& out, const LegacyConvolutionDesc& in)
{
    BuildTensorDesc(out.InputDesc, in.DescIn);
    BuildTensorDesc(out.FilterDesc, in.DescFilter);
    BuildOptionalTensorDesc(out.BiasDesc, in.DescBias);
    BuildTensorDesc(out.OutputDesc, in.DescOut);
    ConvolutionAttributes& a = out.Attributes;
    a.Mode = in.Mode;
    a.Direction = in.Direction;
    a.Precision = in.Precision;
    CopyArray(a.Stride, in.Stride);
    CopyArray(a.Dilation, in.Dilation);
    CopyArray(a.StartPadding, in.StartPadding);
    CopyArray(a.EndPadding, in.EndPadding);
    a.DimensionCount = in.DimensionCount;
    CopyArray(a.OutputPadding, in.OutputPadding);
    a.GroupCount = in.GroupCount;
    CopyBits(a.Activation, in.Activation);
    a.BindFlags = in.BindFlags;
}

void ConvertLegacyGemmDesc(GemmDesc& out, const LegacyGemmDesc& in)
{
    BuildTensorDesc(out.ADesc, in.DescA);
    BuildTensorDesc(out.BDesc, in.DescB);
    BuildOptionalTensorDesc(out.CDesc, in.DescC);
    BuildTensorDesc(out.OutputDesc, in.DescOut);
    GemmAttributes& a = out.Attributes;
    a.Precision = in.Precision;
    a.ATransform = in.TransA;
    a.BTransform = in.TransB;
    CopyBits(a.Alpha, in.Alpha);
    CopyBits(a.Beta, in.Beta);
    CopyBits(a.Activation, in.Activation);
    a.BindFlags = in.BindFlags;
}

void InitGemmDescFromLegacy(GemmDesc& out, const LegacyGemmDesc& in)
{
    ConvertLegacyGemmDesc(out, in);
    NormalizeGemmTensors(out);
}

void CopyGemmDesc(GemmDesc& out, const void* block)
{
    std::memcpy(&out, block, sizeof out);
    NormalizeGemmTensors(out);
}

void NormalizeGemmTransforms(GemmDesc& desc)
{
    NormalizeTransform(desc.ADesc, desc.Attributes.ATransform);
    NormalizeTransform(desc.BDesc, desc.Attributes.BTransform);
}

void InitPoolingDescFromLegacy(PoolingDesc& out, const LegacyPoolingDesc& in)
{
    BuildTensorDesc(out.InputDesc, in.DescIn);
    BuildTensorDesc(out.OutputDesc, in.DescOut);
    PoolingAttributes& a = out.Attributes;
    a.Function = in.Function;
    a.Precision = in.Precision;
    CopyArray(a.Stride, in.Stride);
    CopyArray(a.WindowSize, in.WindowSize);
    CopyArray(a.StartPadding, in.StartPadding);
    CopyArray(a.EndPadding, in.EndPadding);
    a.DimensionCount = in.DimensionCount;
    a.BindFlags = in.BindFlags;
    NormalizeTensorStrides(out.InputDesc);
    NormalizeTensorStrides(out.OutputDesc);
}

void CopyPoolingDesc(PoolingDesc& out, const void* block)
{
    std::memcpy(&out, block, sizeof out);
    NormalizeTensorStrides(out.InputDesc);
    NormalizeTensorStrides(out.OutputDesc);
}

void CopyMvnDesc(MvnDesc& out, const void* block)
{
    std::memcpy(&out, block, sizeof out);
    NormalizeTensorStrides(out.InputDesc);
    NormalizeTensorStrides(out.OutputDesc);
    NormalizeIfPresent(out.BiasDesc);
    NormalizeIfPresent(out.ScaleDesc);
}

void CopyLstmDesc(LstmDesc& out, const void* block)
{
    std::memcpy(&out, block, sizeof out);
    NormalizeTensorStrides(out.InputDesc);
    NormalizeTensorStrides(out.WeightDesc);
    NormalizeTensorStrides(out.RecurrenceDesc);
    for (OptionalTensorDesc* optional : {&out.BiasDesc, &out.HiddenInitDesc, &out.CellMemInitDesc, &out.SequenceLengthsDesc,
                                         &out.PeepholeDesc, &out.SingleOutputDesc, &out.SequenceOutputDesc,
                                         &out.CellSingleOutputDesc}) {
        NormalizeIfPresent(*optional);
    }
}

}  // namespace VANTO
