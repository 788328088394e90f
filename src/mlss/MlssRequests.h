// The requests the selectors test: a convolution or a GEMM description turned into the compact
// tensors, the derived layout facts and the requirement mask.
#pragma once

#include "metacommands/CreateDescriptions.h"
#include "mlss/MlssTypes.h"

#include <array>
#include <cstdint>

namespace MLSS {

// The activation, output-padding and mode checks every convolution selection and query makes.
bool CheckMlssConvolutionAttributes(const VANTO::ConvolutionAttributes& attributes);

void FillConvolutionRequest(MlssConvolutionRequest& request, const VANTO::ConvolutionDesc& desc);
void DeriveConvolutionRequest(MlssConvolutionRequest& request);
void DecideMlssInputPadding(MlssConvolutionRequest& request);
void BuildConvolutionRequirementMask(MlssCapabilityMask& mask, const MlssConvolutionRequest& request);
void BuildGemmRequestFromConvolution(MlssGemmRequest& gemm, const MlssConvolutionRequest& request);

using MlssGemmBasedShapeKey = std::array<std::uint64_t, 16>;
MlssGemmBasedShapeKey MakeMlssGemmBasedShapeKey(const MlssConvolutionRequest& request, const MlssContext& context);
std::uint64_t HashMlssShapeKey(const std::uint64_t* key, std::uint32_t count);

void FillGemmRequest(MlssGemmRequest& request, const VANTO::GemmDesc& desc);
void DeriveGemmRequest(MlssGemmRequest& request);
void BuildGemmRequirementMask(MlssCapabilityMask& mask, const MlssGemmRequest& request);

// Unless both are set, bit 2 of the GEMM flags; the batched bit.
namespace GemmFlag {
inline constexpr std::uint32_t TransposeA = 1u << 0;
inline constexpr std::uint32_t TransposeB = 1u << 1;
inline constexpr std::uint32_t NotBothTransposed = 1u << 2;
inline constexpr std::uint32_t Mixed = 1u << 3;
inline constexpr std::uint32_t TwoMatrices = 1u << 4;
inline constexpr std::uint32_t Batched = 1u << 5;
inline constexpr std::uint32_t AStrided = 1u << 6;
inline constexpr std::uint32_t BStrided = 1u << 7;
inline constexpr unsigned PrecisionShift = 8;
}  // namespace GemmFlag

}  // namespace MLSS
