#include "metacommands/CreateDescriptions.h"

#include <algorithm>

namespace VANTO {

namespace {

// Spatial attribute entries: 0 is Y (height), 1 is X (width).
constexpr unsigned kY = 0;
constexpr unsigned kX = 1;

// Size[count - back] of a tensor, or 0 when the count does not reach that far; never past Size[4].
std::uint64_t SizeFromInnermost(const TensorDesc& desc, unsigned back)
{
    const std::uint64_t n = std::min<std::uint64_t>(desc.DimensionCount, kMaxTensorDimensions);
    return n >= back ? desc.Size[n - back] : 0;
}

}  // namespace

void NormalizeConvolutionDesc(ConvolutionDesc& desc)
{
    NormalizeTensorStrides(desc.InputDesc);
    NormalizeTensorStrides(desc.FilterDesc);
    if (desc.BiasDesc.IsNull == 0) {
        NormalizeTensorStrides(desc.BiasDesc);
    }
    NormalizeTensorStrides(desc.OutputDesc);

    if (desc.FilterDesc.DimensionCount != 0) {
        const std::uint64_t* f = desc.FilterDesc.Size;
        if (desc.Attributes.DimensionCount == 2) {
            desc.FilterSizeY = f[2];
            desc.FilterSizeX = f[3];
            desc.FilterSizeZ = 1;
        } else {
            desc.FilterSizeZ = f[2];
            desc.FilterSizeY = f[3];
            desc.FilterSizeX = f[4];
        }
    }
    DeriveConvolutionPadding(desc);
}

void DeriveConvolutionPadding(ConvolutionDesc& desc)
{
    const ConvolutionAttributes& a = desc.Attributes;
    const TensorDesc& in = desc.InputDesc;
    const std::uint64_t wOut = SizeFromInnermost(desc.OutputDesc, 1);
    const std::uint64_t hOut = SizeFromInnermost(desc.OutputDesc, 2);
    // The input width and height the kernel reads.
    const std::uint64_t wNeed =
        desc.FilterSizeX * a.Dilation[kX] + a.Stride[kX] * (wOut - 1) - a.StartPadding[kX] - a.EndPadding[kX];
    const std::uint64_t hNeed =
        desc.FilterSizeY * a.Dilation[kY] + a.Stride[kY] * (hOut - 1) - a.StartPadding[kY] - a.EndPadding[kY];
    // Rows available per channel; without a row pitch there are none beyond the height.
    const std::uint64_t rowsPerChannel = in.Stride[2] != 0 ? in.Stride[1] / in.Stride[2] : 0;

    const bool unpadded = a.StartPadding[kY] == 0 && a.StartPadding[kX] == 0 && a.EndPadding[kY] == 0 &&
                          a.EndPadding[kX] == 0;
    if (unpadded && !in.IsBroadcasted() && (wNeed == in.Size[3] || wNeed <= in.Stride[2]) &&
        (hNeed == in.Size[2] || hNeed <= rowsPerChannel)) {
        desc.PaddingRequired = 0;
        return;
    }
    desc.PaddingRequired = 1;
    desc.PaddedInputDesc = in;
    std::uint64_t* p = desc.PaddedInputDesc.Stride;
    p[3] = 1;
    p[2] = std::max(in.Size[3], wNeed) + a.StartPadding[kX] + a.EndPadding[kX];
    p[1] = (std::max(in.Size[2], hNeed) + a.StartPadding[kY] + a.EndPadding[kY]) * p[2];
    p[0] = in.Size[1] * p[1];
}

}  // namespace VANTO
