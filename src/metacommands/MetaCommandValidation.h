// The checks of what the metacommand kernels can run: the creation form over a normalised create
// description, the query form over a support-query input. Each returns, or hands its rule's text to
// MlDebugPrint and throws VANTO::Exception: DXGI_ERROR_UNSUPPORTED, E_INVALIDARG where a rule says so.
// None of them changes state or catches its own exception.
#pragma once

#include "core/Core.h"
#include "core/Exception.h"
#include "metacommands/CreateDescriptions.h"
#include "metacommands/MlDebugPrint.h"
#include "metacommands/MlKernelDispatch.h"
#include "metacommands/SupportQueryLayouts.h"

#include <cstdint>
#include <string>

namespace VANTO {

class Adapter;

// What the rules read of the adapter: the product-family code (record word 520) and the render-core
// family code (532), both signed, and bit 0x200 of the feature word (732), which offers mean-variance
// normalisation. The thresholds from which the newer kernels run:
inline constexpr std::int32_t kNewerProductFamily = 1270;
inline constexpr std::int32_t kNewerRenderCoreFamily = 15;
inline constexpr std::uint32_t kMvnFeatureBit = 0x200;
std::int32_t ProductFamilyOf(const Adapter& adapter);
std::int32_t RenderCoreFamilyOf(const Adapter& adapter);
bool MvnOffered(const Adapter& adapter);
// The value every support-query answer copies into each tensor block.
std::uint64_t MetaCommandTensorValueOf(const Adapter& adapter);

// Precision and tensor data-type codes.
namespace MlDataType {
inline constexpr std::uint64_t Float32 = 0;
inline constexpr std::uint64_t Float16 = 1;
inline constexpr std::uint64_t Uint32 = 2;
}  // namespace MlDataType

// A failed rule: its text and values to the diagnostic hook, then the throw.
template <typename... V>
[[noreturn]] void RefuseRule(HRESULT hr, std::string text, const V&... values)
{
    MlDebugPrint(std::move(text), values...);
    Throw(hr);
}

void ValidateConvolutionAttributes(const ConvolutionAttributes& attributes, const Adapter& adapter);
void ValidateConvolutionDesc(const ConvolutionDesc& desc, const Adapter& adapter);
void ValidateConvolutionArgs(const ConvolutionQueryInput& input, const Adapter& adapter);

// The names the GEMM texts print; any other code, a non-zero upper half included, gives the last name.
std::string GetTensorDataTypeName(std::uint64_t dataType);
std::string GetPrecisionName(std::uint64_t precision);
std::string GetMatrixTransformName(std::uint64_t transform);
std::string GetTensorLayoutName(std::uint64_t layout);

void IsActivationSupported(const GemmAttributes& attributes);
void CheckGemmKernelSupport(const TensorDesc& a, const TensorDesc& b, const OptionalTensorDesc& c,
                            const TensorDesc& output, const GemmAttributes& attributes);
void ValidateGemmArgs(const GemmQueryInput& input);
void ValidateGemmDesc(const GemmDesc& desc);

// One LSTM execution's recording stays within one batch, which runs at most 67,108,864 dwords: a step
// is a GEMM and an element-wise dispatch per direction, chunk tails and the chains between chunks adding
// at most a twentieth, so with two directions 100,000 sequence elements record at most 27.2 million
// dwords, under half a batch. Creation refuses longer sequences (E_INVALIDARG).
inline constexpr std::uint64_t kBatchDwords = 1ull << 26;
inline constexpr std::uint64_t kLstmStepDwords = 2 * std::uint64_t{kMlDispatchMaxDwords} * 21 / 20;
inline constexpr std::uint64_t kMaxLstmDirections = 2;
inline constexpr std::uint64_t kMaxLstmSequenceLength = 100000;
static_assert(kMaxLstmDirections * kMaxLstmSequenceLength * kLstmStepDwords <= kBatchDwords / 2);

void ValidateLstmAttributes(const LstmAttributes& attributes);
void ValidateLstmDesc(const LstmDesc& desc);
// The counts execution loops over: as many directions (the weight's Size[1]) as the Direction attribute
// names (1 for 0 forward and 1 backward, 2 for 2 both), and a sequence (the input's Size[1]) of at most
// kMaxLstmSequenceLength elements; E_INVALIDARG otherwise.
void ValidateLstmCounts(const LstmDesc& desc);
// The query form: DXGI_ERROR_UNSUPPORTED for what the kernels do not run, the counts creation refuses
// included, so that no answer lists a description creation would refuse.
void ValidateLstmArgs(const LstmQueryInput& input, const Adapter& adapter);

void ValidateMvnAttributes(const MvnAttributes& attributes);
void ValidateMvnDesc(const MvnDesc& desc);
void ValidateMvnArgs(const MvnQueryInput& input, const Adapter& adapter);

void ValidatePoolingDesc(const PoolingDesc& desc, const Adapter& adapter);

}  // namespace VANTO
