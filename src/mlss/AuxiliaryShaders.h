// The shaders that prepare or move data for the convolution and GEMM shaders: a tensor copy, the
// padding mask of a direct convolution, a zero-padded copy of the input, a filter reorder and the
// expansion of the input to columns. Each runs one dispatch.
#pragma once

#include "mlss/ShaderImpl.h"
#include "mlss/ShaderKeys.h"

#include <cstdint>

namespace MLSS {

class CopyShader : public ShaderImpl {
public:
    explicit CopyShader(const MlssTensorInfo& tensor);

    MLSS_SHADER_BUFFER_MEMBERS;
    MLSS_SHADER_EXTRA_QUERIES;

private:
    HeadedKey<2> key;            // type code, 0
    std::uint32_t words[3] = {}; // span, input_offset, output_offset
};

class MaskShader : public ShaderImpl {
public:
    explicit MaskShader(const MlssConvolutionRequest& request);

    MLSS_SHADER_BUFFER_MEMBERS;
    MLSS_SHADER_EXTRA_QUERIES;

private:
    std::uint32_t key[6] = {};   // 0, 0, 0, 0, type bit, 0: no header
    std::uint32_t words[6] = {}; // mask_size, x start and end, y start and end, output_offset
    std::uint32_t elementSize = 0;
};

class Padding : public ShaderImpl {
public:
    Padding(const MlssConvolutionRequest& request, const MlssTensorInfo& paddedInput);

    MLSS_SHADER_BUFFER_MEMBERS;

private:
    HeadedKey<21> key;           // 20 parameter words, 0
    std::uint32_t words[2] = {}; // input offset, output offset
    std::uint32_t inputBytes = 0;
    std::uint32_t outputBytes = 0;
};

class WeightReorder : public ShaderImpl {
public:
    WeightReorder(const MlssTensorInfo& filter, std::uint32_t layout, const MlssContext& context);

    MLSS_SHADER_BUFFER_MEMBERS;

private:
    HeadedKey<25> key;           // 24 parameter words, 0
    std::uint32_t inputBytes = 0;
    std::uint32_t outputBytes = 0;
};

class Expand2ColShader : public ShaderImpl {
public:
    explicit Expand2ColShader(const MlssConvolutionRequest& request);

    MLSS_SHADER_BUFFER_MEMBERS;

private:
    HeadedKey<3> key;             // 16, fp16, 0
    std::uint32_t words[16] = {}; // the kernel's scalar parameters, offsets last
    std::uint32_t inputBytes = 0;
    std::uint32_t outputBytes = 0;
};

static_assert(sizeof(HeadedKey<2>) == 24 && sizeof(HeadedKey<21>) == 100 && sizeof(HeadedKey<25>) == 116 &&
              sizeof(HeadedKey<3>) == 28);

// Kernel ids of the auxiliary kernels.
namespace KernelId {
inline constexpr std::uint32_t Copy = 20;
inline constexpr std::uint32_t Mask = 21;
inline constexpr std::uint32_t Expand2Col = 22;
inline constexpr std::uint32_t Padding = 23;
inline constexpr std::uint32_t ReorderWeights = 24;
inline constexpr std::uint32_t WinogradParams = 25;
inline constexpr std::uint32_t ReorderWeightsWinograd = 26;
}  // namespace KernelId

inline constexpr std::uint32_t kWorkGroup16[3] = {16, 1, 1};

}  // namespace MLSS
