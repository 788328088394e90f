#include "ml/ConvolutionBuffers.h"

#include "metacommands/TensorDesc.h"

namespace VANTO {

namespace {

constexpr std::uint64_t AlignUp(std::uint64_t value, std::uint64_t to) { return (value + to - 1) / to * to; }
constexpr std::uint32_t kWinogradParamsBytes = 64;

bool BiasIsManaged(const ConvolutionDesc& desc)
{
    return desc.BiasDesc.IsNull == 0 && desc.BiasDesc.Flags == kTensorFlagManaged;
}

// Elements of a managed bias's copy, its bytes rounded up to 64; 0 without one.
std::uint64_t BiasCopyElements(const ConvolutionDesc& desc)
{
    const std::uint64_t s = GetTensorDataTypeSize(desc.BiasDesc.DataType);
    if (s == 0 || !BiasIsManaged(desc)) {
        return 0;
    }
    return AlignUp(GetTensorPhysicalSize(desc.BiasDesc) * s, 64) / s;
}

}  // namespace

std::uint32_t GetConvolutionAuxBufferSize(const ConvolutionDesc& desc)
{
    if (desc.MaskRequired == 0) {
        return 0;
    }
    std::uint32_t n = 0;
    if (desc.PaddingRequired != 0) {
        const TensorDesc& p = desc.PaddedInputDesc;
        const std::uint32_t r = static_cast<std::uint32_t>(p.Stride[2]);
        if (p.DimensionCount == 4 && r != 0) {
            n = r + static_cast<std::uint32_t>(p.Stride[1]) / r;   // the padded width plus the padded height
        }
    } else {
        n = static_cast<std::uint32_t>(AlignUp(desc.InputDesc.Size[3], 16) + AlignUp(desc.InputDesc.Size[2], 2) + 4);
    }
    const std::uint32_t s = static_cast<std::uint32_t>(GetTensorDataTypeSize(desc.InputDesc.DataType));
    return (s * n + 63) / 64 * 64;
}

std::uint32_t GetConvolutionPersistentSize(ConvolutionDesc& desc, std::uint32_t reorderKind,
                                           std::uint32_t /*inputTransformKind*/)
{
    if (reorderKind == 0) {
        return 0;
    }
    if (desc.FilterDesc.Flags != 0) {
        // The filter comes at initialisation: mask, bias copy and parameter block lie ahead of it.
        std::uint64_t b = BiasCopyElements(desc);
        const std::uint64_t sf = GetTensorDataTypeSize(desc.FilterDesc.DataType);
        if (sf != 0) {
            b += GetConvolutionAuxBufferSize(desc) / sf;
        }
        if (desc.WinogradParamsRequired == 1) {
            desc.WinogradParamsOffset = static_cast<std::uint32_t>(b);
            if (sf != 0) {
                return static_cast<std::uint32_t>(b + kWinogradParamsBytes / sf);
            }
        }
        return static_cast<std::uint32_t>(b);
    }
    // The filter comes at execution into the temporary resource, behind a padded copy of the input.
    std::uint64_t p = 0;
    const TensorDesc& padded = desc.PaddedInputDesc;
    const std::uint64_t sp = GetTensorDataTypeSize(padded.DataType);
    if (desc.PaddingRequired != 0 && padded.DimensionCount == 4 && desc.MaskRequired == 0 && sp != 0) {
        p = AlignUp(GetTensorPhysicalSize(padded) * sp, 4) / sp;
    }
    if (desc.WinogradParamsRequired == 1 && GetTensorDataTypeSize(desc.BiasDesc.DataType) != 0) {
        desc.WinogradParamsOffset = static_cast<std::uint32_t>(BiasCopyElements(desc));
    }
    return static_cast<std::uint32_t>(p);
}

}  // namespace VANTO
