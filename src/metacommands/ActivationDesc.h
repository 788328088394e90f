// The fused activation of every operator's attributes, and what the kernels' build options call it.
#pragma once

#include <cstdint>
#include <string>

namespace VANTO {

#pragma pack(push, 4)

struct ActivationParams {
    float first;
    float second;
};

struct ActivationDesc {
    std::uint64_t Function;
    ActivationParams Params;
    std::uint64_t IsNull;   // non-zero: no activation
};

// The LSTM form: no IsNull.
struct LstmActivation {
    std::uint64_t Function;
    ActivationParams Params;
};

#pragma pack(pop)

static_assert(sizeof(ActivationDesc) == 24 && sizeof(LstmActivation) == 16);

// The codes the validation names ("(Not supported:: SOFTMAX=13, LOG_SOFTMAX=6, HARDMAX=1, SOFTPLUS=14)"),
// and the one an absent activation reads as.
namespace ActivationFunction {
inline constexpr std::uint32_t Hardmax = 1;
inline constexpr std::uint32_t LogSoftmax = 6;
inline constexpr std::uint32_t Softmax = 13;
inline constexpr std::uint32_t Softplus = 14;
inline constexpr std::uint32_t NoActivation = 18;
}  // namespace ActivationFunction

// The function (18 when absent) and the parameters its code uses; unused parameters read 0.
void ReadActivationDesc(const ActivationDesc& desc, std::uint32_t& function, float& first, float& second);

// The activation rule every validator shares: none, or a function the kernels apply (SOFTPLUS only
// with a steepness of at least 1).
bool PassesActivationRule(const ActivationDesc& desc);

// The activation code of the Winograd kernels for a function; 0 for functions they cannot fuse.
std::uint64_t MapActivationToKernelCode(std::uint32_t function);

// The build-option name, "ACTIVATION_FUNCTION_NONE" for codes without a kernel form or out of range.
std::string GetActivationFunctionName(std::uint64_t function);

}  // namespace VANTO
