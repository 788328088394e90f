// The five GEMM-based convolution selectors: three tuned for 1x1 convolutions with a static filter,
// two general ones for filters given at execution. Each is a row: kernel, filter kind, shape rule and
// the tiling of its GEMM shader.
#pragma once

#include "mlss/SelectorBases.h"

#include <cstdint>

namespace MLSS {

// Shapes (M output channels, N output positions, K filter taps) the tuned kernels run best; these
// differ from the direct metacommand path's heuristics on purpose.
bool MlssShapeFits1x16ffx(std::uint32_t m, std::uint32_t n, std::uint32_t k);
bool MlssShapeFits2x16ff(std::uint32_t m, std::uint32_t n, std::uint32_t k);
bool MlssShapeFits2x16x4ff(std::uint32_t m, std::uint32_t n, std::uint32_t k);

struct GemmbasedSelectorRow;

class TabledGemmbasedSelector : public GemmbasedConvolutionSelector {
public:
    TabledGemmbasedSelector(const GemmbasedSelectorRow& row, const MlssCapabilityMask* mask)
        : GemmbasedConvolutionSelector(mask), row_(row)
    {
    }
    MlssShaderHandle* CreateShader(const MlssGemmRequest& gemm, const MlssConvolutionRequest& request,
                                   const MlssContext& context) const override;
    void EnumerateSupport(const MlssQueryShape& shape, const MlssCapabilityMask& requirement, MlssQueryAnswer& answer,
                          std::uint32_t* entryUsed, const VANTO::Adapter* adapter,
                          const MlssContext& context) const override;
    bool Accepts(const MlssGemmRequest& gemm, const MlssCapabilityMask& requirement,
                 const MlssConvolutionRequest& request, const MlssContext& context) const override;

private:
    bool ShapeAccepted(bool staticFilter, std::uint32_t m, std::uint32_t n, std::uint32_t k,
                       const MlssContext& context) const;
    const GemmbasedSelectorRow& row_;
};

#define MLSS_GEMMBASED_SELECTOR(Name)                                       \
    class Name : public TabledGemmbasedSelector {                          \
    public:                                                                \
        explicit Name(const MlssCapabilityMask* mask);                     \
    }
MLSS_GEMMBASED_SELECTOR(GemmbasedConvolutionGemmGenricNN_1x16_ffx_Selector);
MLSS_GEMMBASED_SELECTOR(GemmbasedConvolutionGemmGenricNN_2x16_ff_Selector);
MLSS_GEMMBASED_SELECTOR(GemmbasedConvolutionGemmGenricNN_2x16x4_ff_Selector);
MLSS_GEMMBASED_SELECTOR(GemmbasedConvolutionGenericNNSelector);
MLSS_GEMMBASED_SELECTOR(GemmbasedConvolutionGenericNNspSelector);
#undef MLSS_GEMMBASED_SELECTOR

}  // namespace MLSS
