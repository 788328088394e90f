// The direct convolution shaders (the output-block kernel with the OS_IYX_OSV16 filter layout, the
// GEMM-like kernel, the fused Winograd kernels) and the Winograd parameter shader.
#pragma once

#include "mlss/DirectConvolutionShader.h"

namespace MLSS {

class ConvolutionShaderBFYX_OS_IYX_OSV16 : public DirectConvolutionShader<64> {
public:
    ConvolutionShaderBFYX_OS_IYX_OSV16(const MlssConvolutionRequest& request, const MlssContext& context);
    std::string BuildOptions() const override;
};

class ConvolutionGemmLikeShader : public DirectConvolutionShader<57> {
public:
    ConvolutionGemmLikeShader(const MlssConvolutionRequest& request, const MlssContext& context);
    std::string BuildOptions() const override;
};

class ConvolutionWinogradShader : public DirectConvolutionShader<24> {
public:
    // kernelId 4 (2x3) or 5 (6x3).
    ConvolutionWinogradShader(const MlssConvolutionRequest& request, std::uint32_t kernelId, const MlssContext& context);
    std::string BuildOptions() const override;
};

class WinogradParamShader : public ShaderImpl {
public:
    explicit WinogradParamShader(const MlssConvolutionRequest& request);

    MLSS_SHADER_BUFFER_MEMBERS;
    MLSS_SHADER_EXTRA_QUERIES;

private:
    std::uint32_t key[6] = {};   // type bit, output offset, activation code, A, B, 0: no header
    std::uint32_t words[9] = {};
};

static_assert(sizeof(HeadedKey<64>) == 272 && sizeof(HeadedKey<57>) == 244 && sizeof(HeadedKey<24>) == 112);

}  // namespace MLSS
