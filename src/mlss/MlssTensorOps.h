// What every selection shares: the compact tensor entry made from a metacommand tensor and its layout
// classification, the activation, the code tables of types and precisions, and the capability-mask
// match.
#pragma once

#include "metacommands/ActivationDesc.h"
#include "metacommands/TensorDesc.h"
#include "mlss/MlssTypes.h"

#include <cstdint>

namespace MLSS {

// The requests index their tensors' five entries: a count above that is refused before any copy.
inline constexpr std::uint64_t kMaxMlssDimensions = 5;

MlssTensorInfo CopyMlssTensorInfo(const VANTO::TensorDesc& tensor);
void ClassifyMlssTensor(MlssTensorInfo& info);
// After ClassifyMlssTensor: fills in the strides of trivial dimensions along the tensor's order.
void NormalizeMlssTensorStrides(MlssTensorInfo& info);
bool IsMlssTensorPacked(const MlssTensorInfo& info);
// Classifies, then normalises, each of a request's four tensors; a null one (absent) is skipped.
void ClassifyAndNormalize(MlssTensorInfo* const (&tensors)[4]);
MlssActivation ConvertMlssActivation(const VANTO::ActivationDesc& activation);

// Data-type code to type bit (0 for codes without one), and back to the code the shape keys carry.
std::uint32_t MlssTypeBit(std::uint64_t dataType);
std::uint32_t MlssTypeCode(std::uint32_t typeBit);
// The precision bit a type bit needs to be unmixed; 0 when it has no requirement.
std::uint32_t MlssRequiredPrecision(std::uint32_t typeBit);
std::uint32_t ConvolutionPrecisionBit(std::uint64_t precision);
std::uint32_t GemmPrecisionBit(std::uint64_t precision);
// A query entry's layout code as a layout-class bit.
std::uint32_t MlssLayoutBit(std::uint64_t layout);

// A kernel accepts a requirement when each of its words holds every bit of the requirement's; no mask
// accepts everything. The query form compares the type, flag and broadcast words only.
bool MlssMaskAccepts(const MlssCapabilityMask* kernel, const MlssCapabilityMask& requirement);
bool MlssQueryMaskAccepts(const MlssCapabilityMask* kernel, const MlssCapabilityMask& requirement);


}  // namespace MLSS
