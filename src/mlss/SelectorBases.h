// The selector interfaces: one selector per kernel that can run a convolution or a GEMM. Each holds
// the capability mask of its kernel's registry entry (null: it accepts every requirement).
#pragma once

#include "metacommands/SupportQueryLayouts.h"
#include "mlss/MlssTypes.h"
#include "mlss/ShaderImpl.h"

#include <cstdint>

namespace VANTO {
class Adapter;
}

namespace MLSS {

using MlssQueryAnswer = VANTO::QueryAnswer<4>;

// What the GEMM-type support enumerations are told of the product: the query input (a convolution
// query for the GEMM-based selectors, a GEMM query otherwise), which operands are matrices, M, N, K.
struct MlssQueryShape {
    const void* query;
    std::uint32_t AIsMatrix;
    std::uint32_t BIsMatrix;
    std::uint32_t M;
    std::uint32_t N;
    std::uint32_t K;
};
static_assert(sizeof(MlssQueryShape) == 24);

// The direct convolution and the GEMM-based bases have no virtual destructor: their selectors hold
// only trivially destructible state and are released through the base (ReleaseMlssKernelLists).
class ConvolutionShaderSelector {
public:
    explicit ConvolutionShaderSelector(const MlssCapabilityMask* mask) : capabilities(mask) {}
    virtual MlssShaderHandle* CreateShader(const MlssConvolutionRequest& request, const MlssContext& context) const = 0;
    virtual void EnumerateSupport(const VANTO::ConvolutionQueryInput& query, const MlssCapabilityMask& requirement,
                                  MlssQueryAnswer& answer, std::uint32_t* entryUsed, const VANTO::Adapter* adapter,
                                  const MlssContext& context) const = 0;
    virtual bool Accepts(const MlssConvolutionRequest& request, const MlssCapabilityMask& requirement,
                         const MlssContext& context) const = 0;

    const MlssCapabilityMask* capabilities;
};

class GemmbasedConvolutionSelector {
public:
    explicit GemmbasedConvolutionSelector(const MlssCapabilityMask* mask) : capabilities(mask) {}
    virtual MlssShaderHandle* CreateShader(const MlssGemmRequest& gemm, const MlssConvolutionRequest& request,
                                           const MlssContext& context) const = 0;
    virtual void EnumerateSupport(const MlssQueryShape& shape, const MlssCapabilityMask& requirement,
                                  MlssQueryAnswer& answer, std::uint32_t* entryUsed, const VANTO::Adapter* adapter,
                                  const MlssContext& context) const = 0;
    virtual bool Accepts(const MlssGemmRequest& gemm, const MlssCapabilityMask& requirement,
                         const MlssConvolutionRequest& request, const MlssContext& context) const = 0;

    const MlssCapabilityMask* capabilities;
};

class GemmShaderSelector {
public:
    explicit GemmShaderSelector(const MlssCapabilityMask* mask) : capabilities(mask) {}
    virtual ~GemmShaderSelector() = default;
    virtual MlssShaderHandle* CreateShader(const MlssGemmRequest& request, const MlssContext& context) const = 0;
    virtual void EnumerateSupport(const MlssQueryShape& shape, const MlssCapabilityMask& requirement,
                                  MlssQueryAnswer& answer, std::uint32_t* entryUsed, const VANTO::Adapter* adapter,
                                  const MlssContext& context) const = 0;
    virtual bool Accepts(const MlssGemmRequest& request, const MlssCapabilityMask& requirement,
                         const MlssContext& context) const = 0;

    const MlssCapabilityMask* capabilities;
};

// Offers the vector mask in place of a padded copy of the input.
class MaskShaderSelector {
public:
    virtual bool Accepts(const MlssConvolutionRequest& request) const;
};

}  // namespace MLSS
