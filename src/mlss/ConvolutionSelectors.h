// The three direct convolution selectors, the helpers the convolution shaders ask for a mask or a
// copy, and the Winograd rule the selection and the queries share.
#pragma once

#include "mlss/SelectorBases.h"

#include <cstdint>

namespace MLSS {

#define MLSS_CONVOLUTION_SELECTOR(Name)                                                                          \
    class Name : public ConvolutionShaderSelector {                                                             \
    public:                                                                                                     \
        using ConvolutionShaderSelector::ConvolutionShaderSelector;                                             \
        MlssShaderHandle* CreateShader(const MlssConvolutionRequest& request,                                   \
                                       const MlssContext& context) const override;                              \
        void EnumerateSupport(const VANTO::ConvolutionQueryInput& query, const MlssCapabilityMask& requirement, \
                              MlssQueryAnswer& answer, std::uint32_t* entryUsed, const VANTO::Adapter* adapter, \
                              const MlssContext& context) const override;                                       \
        bool Accepts(const MlssConvolutionRequest& request, const MlssCapabilityMask& requirement,              \
                     const MlssContext& context) const override;                                                \
    }
MLSS_CONVOLUTION_SELECTOR(ConvolutionShaderSelectorBFYX_OS_OYX_OSV16);
// Takes the shapes the GEMM-like shape table lists.
MLSS_CONVOLUTION_SELECTOR(ConvolutionShaderSelectorGemmLikeFromHash);
MLSS_CONVOLUTION_SELECTOR(ConvolutionWinogradShaderSelector);
#undef MLSS_CONVOLUTION_SELECTOR

// What the Winograd rule reads, widened so a query's 64-bit values are tested unchanged.
struct WinogradFacts {
    std::uint64_t filterHeight, filterWidth;
    std::uint64_t outputChannels, inputChannels;
    std::uint64_t inputHeight, inputWidth;
    bool activationPresent;
    std::uint64_t activationFunction;
    bool padded;
};
bool WinogradShapeAccepted(const WinogradFacts& facts, const MlssContext& context);

using MlssGemmLikeShapeKey = std::uint64_t[23];
void MakeMlssGemmLikeShapeKey(MlssGemmLikeShapeKey& key, const MlssConvolutionRequest& request);

MlssShaderHandle* CreateCopyShaderForRequest(const MlssConvolutionRequest& request);

}  // namespace MLSS
