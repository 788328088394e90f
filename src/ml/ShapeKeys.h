// The two shape keys the convolution choice looks up in its tuning tables: arrays of u64 values hashed
// with HashDwords64 over their 32-bit words in memory order.
#pragma once

#include "metacommands/CreateDescriptions.h"
#include "mlss/MlPlatformWords.h"

#include <array>
#include <cstdint>

namespace VANTO {

using ConvShapeKey = std::array<std::uint64_t, 23>;
using GemmBasedShapeKey = std::array<std::uint64_t, 16>;

ConvShapeKey MakeConvShapeKey(const ConvolutionDesc& desc);
GemmBasedShapeKey MakeGemmBasedShapeKey(const ConvolutionDesc& desc, const MlPlatformWords& platform);

std::uint64_t HashConvShapeKey(const ConvShapeKey& key);
std::uint64_t HashGemmBasedShapeKey(const GemmBasedShapeKey& key);

}  // namespace VANTO
