// The five GEMM and three GEMV selectors of the GEMM list. Each is one row of data: its kernel, the
// test it adds to the mask match, its shader and the tiling it hands that shader.
#pragma once

#include "mlss/SelectorBases.h"

#include <cstdint>

namespace MLSS {

// The operand facts the selectors' own tests read, from a request or from a query.
struct GemmShapeFacts {
    bool aIsMatrix;
    bool transposeA;          // the transform is exactly 1
    bool transposeANonZero;   // the transform is not 0
    bool bIsMatrix;
    bool transposeB;
    std::uint64_t bSize2;
    std::uint64_t bSize3;
    std::uint32_t M, N, K;
};

// The GEMV N rule: a matrix A untransposed or a vector A with a transposed matrix B.
bool GemvNAccepts(const GemmShapeFacts& facts);

struct GemmSelectorRow;

class TabledGemmSelector : public GemmShaderSelector {
public:
    TabledGemmSelector(const GemmSelectorRow& row, const MlssCapabilityMask* mask) : GemmShaderSelector(mask), row_(row) {}
    MlssShaderHandle* CreateShader(const MlssGemmRequest& request, const MlssContext& context) const override;
    void EnumerateSupport(const MlssQueryShape& shape, const MlssCapabilityMask& requirement, MlssQueryAnswer& answer,
                          std::uint32_t* entryUsed, const VANTO::Adapter* adapter,
                          const MlssContext& context) const override;
    bool Accepts(const MlssGemmRequest& request, const MlssCapabilityMask& requirement,
                 const MlssContext& context) const override;

private:
    const GemmSelectorRow& row_;
};

#define MLSS_GEMM_SELECTOR(Name)                                            \
    class Name : public TabledGemmSelector {                               \
    public:                                                                \
        explicit Name(const MlssCapabilityMask* mask);                     \
    }
MLSS_GEMM_SELECTOR(GemmGenericNNShaderSelector);
MLSS_GEMM_SELECTOR(GemmGenericNNspShaderSelector);
MLSS_GEMM_SELECTOR(GemmGenericNN_4x4x8_ShaderSelector);
MLSS_GEMM_SELECTOR(GemmGenericTNShaderSelector);
MLSS_GEMM_SELECTOR(GemmGenericTTShaderSelector);
MLSS_GEMM_SELECTOR(GemvGenericTSubgroup16x2FFShaderSelector);
MLSS_GEMM_SELECTOR(GemvGenericNSubgroup1x64FFShaderSelector);
MLSS_GEMM_SELECTOR(GemvGenericNSubgroup1x64HHShaderSelector);
#undef MLSS_GEMM_SELECTOR

// A GEMM kernel that takes two matrices runs a batch only when the context allows it.
bool GemmBatchAllowed(const MlssCapabilityMask* capabilities, const MlssCapabilityMask& requirement,
                      const MlssContext& context);

}  // namespace MLSS
