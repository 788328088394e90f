/*
 * Convolution descriptors are flattened into fixed arrays of 64-bit values and hashed, giving
 * lookup keys for tuning tables. The position of each value, constant zeros included, is part of
 * the key, so reordering or dropping one changes the hash and entries stored under the old one no
 * longer match. The first key covers the full shapes, while the second adds the platform and
 * leaves out the batch size.
 */
#include "ml/ShapeKeys.h"

#include "shadercache/HashDwords64.h"

namespace VANTO {

namespace {

// The keys know this older family under the code of its predecessor.
constexpr std::int32_t kRenamedProductFamily = 1210;
constexpr std::int32_t kKeyedProductFamily = 33;
// Only this core family keys on the GPU tier.
constexpr std::int32_t kTieredCoreFamily = 12;

// Widening by sign turns -1 into 64 one bits; a zero-extended value would hash differently.
std::uint64_t SignExtended(std::int32_t value) { return static_cast<std::uint64_t>(static_cast<std::int64_t>(value)); }

template <std::size_t N>
std::uint64_t HashKey(const std::array<std::uint64_t, N>& key)
{
    static_assert(sizeof key == N * 8);
    // The hash takes a count of 32-bit words, two per value: 46 for the 23-value key and 32 for
    // the 16-value key.
    return HashDwords64(key.data(), static_cast<std::uint32_t>(N * 2));
}

}  // namespace

// Start and end padding are added per axis, so 1 + 1 and 0 + 2 share a key. Dilation and group
// count do not take part.
ConvShapeKey MakeConvShapeKey(const ConvolutionDesc& desc)
{
    const ConvolutionAttributes& a = desc.Attributes;
    const auto& in = desc.InputDesc.Size;
    const auto& out = desc.OutputDesc.Size;
    const auto& f = desc.FilterDesc.Size;
    return {in[0], in[1], in[2], in[3], 0,
            out[0], out[1], out[2], out[3], 0,
            desc.InputDesc.DataType, desc.BiasDesc.IsNull,
            f[0], f[1], f[2], f[3], 0,
            a.Stride[0], a.Stride[1], 0,
            a.StartPadding[0] + a.EndPadding[0], a.StartPadding[1] + a.EndPadding[1], 0};
}

GemmBasedShapeKey MakeGemmBasedShapeKey(const ConvolutionDesc& desc, const MlPlatformWords& platform)
{
    const ConvolutionAttributes& a = desc.Attributes;
    const std::int32_t family =
        platform.productFamily == kRenamedProductFamily ? kKeyedProductFamily : platform.productFamily;
    // Outside the tiered core family the tier is keyed as 0, so devices that differ only in tier
    // share an entry.
    const std::int32_t tier = platform.coreFamily == kTieredCoreFamily ? platform.gpuTier : 0;
    const auto& in = desc.InputDesc.Size;
    // Here only the start padding is keyed, and dilation is included.
    return {SignExtended(family), SignExtended(tier), desc.InputDesc.DimensionCount,
            in[1], in[2], in[3], desc.OutputDesc.Size[1],
            desc.FilterDesc.Size[2], desc.FilterDesc.Size[3],
            a.Stride[0], a.Stride[1], a.Dilation[0], a.Dilation[1],
            a.StartPadding[0], a.StartPadding[1], 0};
}

std::uint64_t HashConvShapeKey(const ConvShapeKey& key) { return HashKey(key); }

std::uint64_t HashGemmBasedShapeKey(const GemmBasedShapeKey& key) { return HashKey(key); }

}  // namespace VANTO
