// The three direct convolution selectors, the helpers the convolution shaders ask for a mask or a
// copy, and the Winograd rule the selection and the queries share.
#pragma once

#include "mlss/SelectorBases.h"

#include <cstdint>

namespace MLSS {

class ConvolutionShaderSelectorBFYX_OS_OYX_OSV16 : public ConvolutionShaderSelector {
public:
    using ConvolutionShaderSelector::ConvolutionShaderSelector;
    MlssShaderHandle* CreateShader(const MlssConvolutionRequest& request, const MlssContext& context) const override;
    void EnumerateSupport(const VANTO::ConvolutionQueryInput& query, const MlssCapabilityMask& requirement,
                          MlssQueryAnswer& answer, std::uint32_t* entryUsed, const VANTO::Adapter* adapter,
                          const MlssContext& context) const override;
    bool Accepts(const MlssConvolutionRequest& request, const MlssCapabilityMask& requirement,
                 const MlssContext& context) const override;
};

// Takes the shapes the GEMM-like shape table lists.
class ConvolutionShaderSelectorGemmLikeFromHash : public ConvolutionShaderSelector {
public:
    using ConvolutionShaderSelector::ConvolutionShaderSelector;
    MlssShaderHandle* CreateShader(const MlssConvolutionRequest& request, const MlssContext& context) const override;
    void EnumerateSupport(const VANTO::ConvolutionQueryInput& query, const MlssCapabilityMask& requirement,
                          MlssQueryAnswer& answer, std::uint32_t* entryUsed, const VANTO::Adapter* adapter,
                          const MlssContext& context) const override;
    bool Accepts(const MlssConvolutionRequest& request, const MlssCapabilityMask& requirement,
                 const MlssContext& context) const override;
};

class ConvolutionWinogradShaderSelector : public ConvolutionShaderSelector {
public:
    using ConvolutionShaderSelector::ConvolutionShaderSelector;
    MlssShaderHandle* CreateShader(const MlssConvolutionRequest& request, const MlssContext& context) const override;
    void EnumerateSupport(const VANTO::ConvolutionQueryInput& query, const MlssCapabilityMask& requirement,
                          MlssQueryAnswer& answer, std::uint32_t* entryUsed, const VANTO::Adapter* adapter,
                          const MlssContext& context) const override;
    bool Accepts(const MlssConvolutionRequest& request, const MlssCapabilityMask& requirement,
                 const MlssContext& context) const override;
};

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
