// The matrix-product shaders: the generic GEMM kernels (also for GEMM-based convolutions, with the
// input expanded to columns) and the matrix-vector kernels.
#pragma once

#include "mlss/ShaderImpl.h"
#include "mlss/ShaderKeys.h"

#include <cstdint>

namespace MLSS {

class GemmGenericShader : public ShaderImpl {
public:
    GemmGenericShader(const MlssGemmRequest& request, const KernelRegistryRecord* record, const MlssGemmTiling& tiling);
    // A GEMM-based convolution: the convolution's input is expanded to columns unless it is 1x1.
    GemmGenericShader(const MlssGemmRequest& request, const KernelRegistryRecord* record, const MlssGemmTiling& tiling,
                      const MlssConvolutionRequest& convolution);

    MLSS_SHADER_BUFFER_MEMBERS;
    std::uint32_t GetInputTransform(std::uint32_t index) const override;
    MlssShaderHandle* GetInputTransformShader(std::uint32_t index) const override;
    // One dispatch per matrix of the batch; each steps the operand offsets by the two leading strides.
    void GetDispatchArguments(std::uint32_t dispatch, std::uint32_t* argumentsOut, std::uint32_t* groupCountsOut,
                              std::uint32_t argumentsDone) const override;

private:
    MlssGemmRequest request;
    HeadedKey<12> key;
    std::uint32_t words[15] = {};
    std::uint32_t transform0 = 0;
    std::uint32_t transform1 = 0;
    OwnedShaderHandle expand0;
    OwnedShaderHandle expand1;
};

class GemvGenericShader : public ShaderImpl {
public:
    GemvGenericShader(const MlssGemmRequest& request, const KernelRegistryRecord* record, const MlssGemmTiling& tiling);

    MLSS_SHADER_BUFFER_MEMBERS;
    std::uint32_t GetInputTransform(std::uint32_t index) const override;

private:
    MlssGemmRequest request;
    HeadedKey<7> key;
    std::uint32_t words[24] = {};
};

static_assert(sizeof(HeadedKey<12>) == 64 && sizeof(HeadedKey<7>) == 44);

}  // namespace MLSS
