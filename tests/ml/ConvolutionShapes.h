// Convolution descriptions for the choice and the kernel classes, as validation and normalisation
// would pass them, and the synthetic shapes behind the tuning tables' placeholder records.
#pragma once

#include "metacommands/ValidationFixture.h"
#include "ml/ShapeKeys.h"

#include <array>
#include <cstdint>

namespace mltest {

using mctest::Order;
using VANTO::ConvolutionDesc;
using VANTO::TensorDesc;

// Batch n, c channels of h x w in, k of the output size a unit-stride fh x fw filter with padding p on
// every side gives; bias present; packed tensors in the given input order.
inline ConvolutionDesc Conv(std::uint64_t c, std::uint64_t k, std::uint64_t fh, std::uint64_t fw, std::uint64_t h,
                            std::uint64_t w, std::uint64_t p = 0, std::uint64_t n = 1, std::uint64_t precision = 0,
                            Order input = Order::Nchw)
{
    ConvolutionDesc d{};
    const std::uint64_t oh = h + 2 * p - fh + 1, ow = w + 2 * p - fw + 1;
    d.InputDesc = mctest::Tensor<TensorDesc>({n, c, h, w}, precision, input);
    d.FilterDesc = mctest::Tensor<TensorDesc>({k, c, fh, fw}, precision);
    d.BiasDesc = mctest::Tensor<VANTO::OptionalTensorDesc>({1, k, 1, 1}, precision);
    d.BiasDesc.IsNull = 0;
    d.OutputDesc = mctest::Tensor<TensorDesc>({n, k, oh, ow}, precision, input);
    d.Attributes = mctest::CrossCorrelation(precision);
    for (unsigned i = 0; i < 2; ++i) {
        d.Attributes.StartPadding[i] = d.Attributes.EndPadding[i] = p;
    }
    d.FilterSizeX = fw;
    d.FilterSizeY = fh;
    if (p != 0) {
        d.PaddingRequired = 1;
        d.PaddedInputDesc = mctest::Tensor<TensorDesc>({n, c, h + 2 * p, w + 2 * p}, precision, input);
    }
    return d;
}

// The placeholder shapes of the tuning tables, i counting from 0 in array order.
inline ConvolutionDesc GemmLikeListedShape(std::uint64_t i) { return Conv(16 * (i + 1), 64, 3, 3, 28, 28); }
inline ConvolutionDesc DefaultListedShape(std::uint64_t i) { return Conv(16 * (i + 1), 64, 1, 1, 28, 28); }
inline ConvolutionDesc GemmBasedListedShape(std::uint64_t i) { return Conv(16 + 8 * (i / 2), 64, 3, 3, 14, 14, 1); }
inline VANTO::MlPlatformWords GemmBasedListedPlatform(std::uint64_t i)
{
    return {i % 2 ? 1274 : 1270, 0, 15, 0};
}

}  // namespace mltest
