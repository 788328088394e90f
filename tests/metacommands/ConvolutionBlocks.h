// Convolution blocks as the runtime passes them to CreateMetaCommand.
#pragma once

#include "metacommands/ValidationFixture.h"

#include "metacommands/CreateDescriptions.h"

#include <cstdint>

namespace mctest {

// The first version's block: an fp32 cross-correlation of 16 channels of 16 x 16 with a
// 16 x 16 x 3 x 3 filter of the given flags, padding 1 on every side, no bias.
inline VANTO::LegacyConvolutionDesc LegacyPaddedConvolution(std::uint64_t filterFlags)
{
    VANTO::LegacyConvolutionDesc legacy{};
    legacy.DescIn = Tensor<VANTO::LegacyTensorDesc>({1, 16, 16, 16});
    legacy.DescFilter = Tensor<VANTO::LegacyTensorDesc>({16, 16, 3, 3});
    legacy.DescFilter.Flags = filterFlags;
    legacy.DescBias = Absent<VANTO::OptionalLegacyTensorDesc>();
    legacy.DescOut = Tensor<VANTO::LegacyTensorDesc>({1, 16, 16, 16});
    const VANTO::ConvolutionAttributes a = CrossCorrelation(0);
    legacy.Mode = a.Mode;
    legacy.DimensionCount = a.DimensionCount;
    legacy.GroupCount = a.GroupCount;
    legacy.Activation = a.Activation;
    for (unsigned i = 0; i < 3; ++i) {
        legacy.Stride[i] = legacy.Dilation[i] = 1;
        legacy.StartPadding[i] = legacy.EndPadding[i] = i < 2 ? 1 : 0;
    }
    return legacy;
}

}  // namespace mctest
