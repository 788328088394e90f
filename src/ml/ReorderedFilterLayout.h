// The filter layouts the convolution kernels read: the 24-word description the weight-reorder kernels
// are built from (its 96 bytes are also the reorder kernel's cache key), the bytes each layout takes,
// and where each layout puts element (o, i, y, x) of a plain filter.
#pragma once

#include "metacommands/TensorDesc.h"

#include <cstdint>

namespace VANTO {

// Reorder kinds: the layout a kernel wants its filter in.
namespace ReorderKind {
inline constexpr std::uint32_t None = 0;
inline constexpr std::uint32_t OsIyxOsv16 = 1;
inline constexpr std::uint32_t OsIOsv16 = 2;
inline constexpr std::uint32_t OsIOsv8Ai8 = 3;
inline constexpr std::uint32_t OsIOsv16Ai8 = 4;
inline constexpr std::uint32_t OsIyxOsv16Rotate180 = 5;
inline constexpr std::uint32_t IYxsOsYxsv2Osv16 = 6;
inline constexpr std::uint32_t IyXsOsXsv2Osv8Ao32 = 7;
inline constexpr std::uint32_t IyXsOsXsv2Osv16Ao32 = 8;
inline constexpr std::uint32_t Image2dWeightsC1BFyx = 9;
inline constexpr std::uint32_t Winograd2x3 = 10;
inline constexpr std::uint32_t Winograd6x3 = 11;
inline constexpr std::uint32_t NoReorderKernel = 12;
inline constexpr std::uint32_t Kelp1x1 = 13;
}  // namespace ReorderKind

struct ReorderedFilterLayout {
    std::uint32_t Input0SizeX;
    std::uint32_t Input0SizeY;
    std::uint32_t Input0Offset;
    std::uint32_t Input0XPitch;
    std::uint32_t Input0YPitch;
    std::uint32_t Input0FeaturePitch;
    std::uint32_t Input0FeatureNum;
    std::uint32_t Input0IfmPitch;
    std::uint32_t Input0OfmPitch;
    std::uint32_t OutputSizeX;
    std::uint32_t OutputSizeY;
    std::uint32_t OutputOffset;
    std::uint32_t OutputXPitch;
    std::uint32_t OutputYPitch;
    std::uint32_t OutputFeaturePitch;
    std::uint32_t OutputFeatureNum;
    std::uint32_t OutputIfmPitch;
    std::uint32_t OutputOfmPitch;
    std::uint32_t Input0Dims;
    std::uint32_t OutputDims;
    std::uint32_t SubGroupSize;
    std::uint32_t Fp16;
    std::uint32_t Fp32Weights;
    std::uint32_t Kind;
};
static_assert(sizeof(ReorderedFilterLayout) == 96 && offsetof(ReorderedFilterLayout, OutputOffset) == 44 &&
              offsetof(ReorderedFilterLayout, Kind) == 92);

void DescribeReorderedFilterLayout(ReorderedFilterLayout& layout, const TensorDesc& filter, std::uint64_t dataType,
                                   std::uint32_t kind, std::uint32_t outputOffset, std::uint32_t fp32Weights);

// Bytes of the reordered filter rounded up to 64; 0 for the kinds it does not size.
std::uint64_t GetReorderedFilterSize(const ReorderedFilterLayout& layout, const TensorDesc& filter, std::uint32_t kind,
                                     std::uint64_t dataType);

// The element index of filter element (o, i, y, x) in the layout of layout.Kind (kinds 0 to 8; kind 9
// is an image and the Winograd kinds place transformed values, below).
std::uint64_t ReorderedFilterIndex(const ReorderedFilterLayout& layout, std::uint32_t o, std::uint32_t i,
                                   std::uint32_t y, std::uint32_t x);

// Where transformed value j of the column (o, i, x) of a Winograd filter goes (kinds 10 and 11).
std::uint64_t WinogradFilterIndex(const ReorderedFilterLayout& layout, std::uint32_t o, std::uint32_t i,
                                  std::uint32_t x, std::uint32_t j);

// The texel of a kind-9 image: {column o, row i.SY.SX + y.SX + x}.
struct ImageTexel {
    std::uint32_t x;
    std::uint32_t y;
};
ImageTexel ImageWeightsTexel(const ReorderedFilterLayout& layout, std::uint32_t o, std::uint32_t i, std::uint32_t y,
                             std::uint32_t x);

}  // namespace VANTO
