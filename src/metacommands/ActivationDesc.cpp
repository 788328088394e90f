/*
 * Looks up a fused activation in one table indexed by function code, which gives the build-option
 * name, the number of parameters in use and the Winograd kernel code. Reading a description,
 * mapping to a kernel code and naming all go through the same bounds-checked row lookup, and each
 * has its own fallback for a code past the end. The validation rule does not use the table: it
 * switches on the code itself.
 */
#include "metacommands/ActivationDesc.h"

#include <iterator>

namespace VANTO {

namespace {

struct ActivationRow {
    const char* buildOptionName;
    unsigned parameters;        // 0 none, 1 first, 2 first and second
    std::uint64_t kernelCode;   // the Winograd kernels' fused form, 0 where they have none
};

constexpr const char* kNone = "ACTIVATION_FUNCTION_NONE";

// Index = function code.
constexpr ActivationRow kActivations[] = {
    {"ACTIVATION_FUNCTION_ELU", 1, 11},
    {kNone, 0, 0},   // HARDMAX
    {"ACTIVATION_FUNCTION_HARD_SIGMOID", 2, 6},
    {kNone, 0, 0},
    {"ACTIVATION_FUNCTION_LEAKY_RELU", 1, 0},
    {"ACTIVATION_FUNCTION_LINEAR", 2, 4},
    {kNone, 0, 0},   // LOG_SOFTMAX
    {"ACTIVATION_FUNCTION_PARAMETERIZED_RELU", 1, 2},
    {"ACTIVATION_FUNCTION_PARAMETRIC_SOFTPLUS", 2, 0},
    {"ACTIVATION_FUNCTION_RELU", 0, 1},
    {"ACTIVATION_FUNCTION_SCALED_ELU", 2, 0},
    {"ACTIVATION_FUNCTION_SCALED_TANH", 2, 7},
    {"ACTIVATION_FUNCTION_LOGISTIC", 0, 5},
    {kNone, 0, 0},   // SOFTMAX
    {"ACTIVATION_FUNCTION_SOFTPLUS", 1, 0},
    {"ACTIVATION_FUNCTION_SOFTSIGN", 0, 10},
    {"ACTIVATION_FUNCTION_HYPERBOLIC_TAN", 0, 0},
    {"ACTIVATION_FUNCTION_THRESHOLDED_RELU", 1, 0},
    {kNone, 0, 0},   // no activation
};
// Checks the row count only; the order of the rows is what ties each one to its code.
static_assert(std::size(kActivations) == ActivationFunction::NoActivation + 1);

// Takes the full 64 bits, so a huge code is not cut down to a valid index. Null past the last row.
const ActivationRow* RowOf(std::uint64_t function)
{
    return function < std::size(kActivations) ? &kActivations[function] : nullptr;
}

}  // namespace

void ReadActivationDesc(const ActivationDesc& desc, std::uint32_t& function, float& first, float& second)
{
    first = 0;
    second = 0;
    if (desc.IsNull != 0) {
        function = ActivationFunction::NoActivation;
        return;
    }
    function = std::uint32_t(desc.Function);
    // LEAKY_RELU (code 4) uses one parameter, so second stays 0 whatever the description holds.
    if (const ActivationRow* row = RowOf(desc.Function)) {
        if (row->parameters >= 1) {
            first = desc.Params.first;
        }
        if (row->parameters >= 2) {
            second = desc.Params.second;
        }
    }
}

bool PassesActivationRule(const ActivationDesc& desc)
{
    if (desc.IsNull != 0) {
        return true;
    }
    switch (desc.Function) {
    case ActivationFunction::Hardmax:
    case ActivationFunction::LogSoftmax:
    case ActivationFunction::Softmax:
        return false;
    case ActivationFunction::Softplus:
        return !(1.0f > desc.Params.first);   // a NaN steepness passes
    default:
        return true;
    }
}

std::uint64_t MapActivationToKernelCode(std::uint32_t function)
{
    const ActivationRow* row = RowOf(function);
    // 0 also stands for no activation: RELU (9) gives 1, while SOFTPLUS (14) and code 18 both give
    // 0.
    return row != nullptr ? row->kernelCode : 0;
}

std::string GetActivationFunctionName(std::uint64_t function)
{
    const ActivationRow* row = RowOf(function);
    return row != nullptr ? row->buildOptionName : kNone;
}

}  // namespace VANTO
