// The records the kernel library's shaders read: the compact tensor entry, the activation, the
// capability mask, the selection context, and the convolution and GEMM requests with the GEMM tiling.
// Their operations (conversion from the metacommand descriptions, classification) belong to the
// selection framework.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace VANTO {
class Adapter;
}

namespace MLSS {

static_assert(sizeof(void*) == 4);

// Data types travel as single bits.
namespace TypeBit {
inline constexpr std::uint32_t Float32 = 1;
inline constexpr std::uint32_t Float16 = 2;
inline constexpr std::uint32_t Uint32 = 4;
inline constexpr std::uint32_t Uint8 = 8;
inline constexpr std::uint32_t Int32 = 16;
inline constexpr std::uint32_t Int8 = 32;
}  // namespace TypeBit

// Activation function code for "none".
inline constexpr std::uint32_t kNoActivation = 18;

// The compact form of a tensor description: 22 words. PhysicalSize keeps the 4-byte alignment of the
// i386 ABI (the record is the library's own, never exchanged with the runtime).
struct MlssTensorInfo {
    std::uint32_t TypeBit;
    std::uint32_t DimensionCount;
    std::uint32_t Size[5];
    std::uint32_t Stride[5];
    std::uint32_t StrideAlignment[5];
    std::uint32_t BaseAlignment;
    std::uint64_t PhysicalSize;
    std::uint32_t FlagsClass;
    std::uint8_t LayoutClass;     // bit 0 NCHW order, bit 1 NHWC order, 64 neither, 255 no dimensions
    std::uint8_t BroadcastBits;   // one bit per broadcast dimension
    std::uint8_t unused[2];
};
static_assert(sizeof(MlssTensorInfo) == 88 && offsetof(MlssTensorInfo, PhysicalSize) == 72 &&
              offsetof(MlssTensorInfo, FlagsClass) == 80 && offsetof(MlssTensorInfo, LayoutClass) == 84 &&
              offsetof(MlssTensorInfo, BroadcastBits) == 85);

struct MlssActivation {
    std::uint32_t Function;
    float Param0;
    float Param1;
    std::uint32_t IsNull;
};
static_assert(sizeof(MlssActivation) == 16);

// Four words: broadcast bits, layout classes and type bits of the four tensors, then operation flags.
union MlssCapabilityMask {
    std::uint32_t words[4];
    std::uint8_t bytes[16];
};
static_assert(sizeof(MlssCapabilityMask) == 16);

struct MlssContext {
    const VANTO::Adapter* Adapter = nullptr;
    std::uint32_t EnableGemmbasedConvolution = 1;
    std::string ConvolutionKernelName;
    std::string GemmKernelName;
    std::int32_t ForcedKernelId = -1;
    std::int32_t ForcedGemmKernelId = -1;
    std::uint32_t EnableMask = 1;
    std::uint32_t EnableGemmbasedConvolutionHashTable = 1;
    std::uint32_t EnableGemmbased1x1Convolution = 1;
    std::uint32_t EnableWinogradConvolution = 1;
    std::uint32_t EnableWinogradFP16Weight = 1;
    std::uint32_t DisableKernelSelectionHeuristics = 0;
    std::int32_t ForceConvolutionMetaCommandShader = -1;
    std::uint32_t EnableParallelGEMM = 0;
    std::uint32_t GemmLikeMaskDisabled = 1;
};

// Spatial index 0 is the height and 1 the width for two spatial dimensions.
struct MlssConvolutionRequest {
    MlssTensorInfo Input;
    MlssTensorInfo Filter;
    MlssTensorInfo Bias;
    std::uint32_t BiasAbsent;
    MlssTensorInfo Output;
    std::uint32_t CrossCorrelation;
    std::uint32_t Backward;
    std::uint32_t PrecisionBit;
    std::uint32_t Stride[3];
    std::uint32_t Dilation[3];
    std::uint32_t StartPadding[3];
    std::uint32_t EndPadding[3];
    std::uint32_t SpatialDimensionCount;
    std::uint32_t OutputPadding[3];
    std::uint32_t GroupCount;
    MlssActivation Activation;
    MlssTensorInfo PaddedInput;
    std::uint32_t NeedsPadding;
    std::uint32_t GemmbasedEligible;
    std::uint32_t Is1x1;
};
static_assert(sizeof(MlssConvolutionRequest) == 552 && offsetof(MlssConvolutionRequest, Output) == 268 &&
              offsetof(MlssConvolutionRequest, Stride) == 368 && offsetof(MlssConvolutionRequest, Activation) == 436 &&
              offsetof(MlssConvolutionRequest, PaddedInput) == 452);

struct MlssGemmRequest {
    MlssTensorInfo A;
    MlssTensorInfo B;
    MlssTensorInfo C;
    std::uint32_t CAbsent;
    MlssTensorInfo Output;
    std::uint32_t PrecisionBit;
    std::uint32_t TransposeA;
    std::uint32_t TransposeB;
    float Alpha;
    float Beta;
    MlssActivation Activation;
    std::uint32_t M;
    std::uint32_t K;
    std::uint32_t N;
    std::uint32_t AIsMatrix;
    std::uint32_t BIsMatrix;
    std::uint32_t AVectorContiguous;
    std::uint32_t BVectorContiguous;
};
static_assert(sizeof(MlssGemmRequest) == 420 && offsetof(MlssGemmRequest, Output) == 268 &&
              offsetof(MlssGemmRequest, Alpha) == 368 && offsetof(MlssGemmRequest, Activation) == 376 &&
              offsetof(MlssGemmRequest, M) == 392);

// What a GEMM or GEMV selector hands its shader.
struct MlssGemmTiling {
    std::uint32_t M;
    std::uint32_t N;
    std::uint32_t K;
    std::uint32_t SwapInputs;
    std::uint32_t LocalWidth;
    std::uint32_t LocalHeight;
    std::uint32_t ColumnsPerItem;
    std::uint32_t RowsPerItem;
};
static_assert(sizeof(MlssGemmTiling) == 32);

}  // namespace MLSS
