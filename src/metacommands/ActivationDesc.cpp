#include "metacommands/ActivationDesc.h"

#include <iterator>

namespace VANTO {

namespace {

struct ActivationRow {
    const char* buildOptionName;
    unsigned parameters;   // 0 none, 1 first, 2 first and second
};

constexpr const char* kNone = "ACTIVATION_FUNCTION_NONE";

// Index = function code.
constexpr ActivationRow kActivations[] = {
    {"ACTIVATION_FUNCTION_ELU", 1},
    {kNone, 0},   // HARDMAX
    {"ACTIVATION_FUNCTION_HARD_SIGMOID", 2},
    {kNone, 0},
    {"ACTIVATION_FUNCTION_LEAKY_RELU", 1},
    {"ACTIVATION_FUNCTION_LINEAR", 2},
    {kNone, 0},   // LOG_SOFTMAX
    {"ACTIVATION_FUNCTION_PARAMETERIZED_RELU", 1},
    {"ACTIVATION_FUNCTION_PARAMETRIC_SOFTPLUS", 2},
    {"ACTIVATION_FUNCTION_RELU", 0},
    {"ACTIVATION_FUNCTION_SCALED_ELU", 2},
    {"ACTIVATION_FUNCTION_SCALED_TANH", 2},
    {"ACTIVATION_FUNCTION_LOGISTIC", 0},
    {kNone, 0},   // SOFTMAX
    {"ACTIVATION_FUNCTION_SOFTPLUS", 1},
    {"ACTIVATION_FUNCTION_SOFTSIGN", 0},
    {"ACTIVATION_FUNCTION_HYPERBOLIC_TAN", 0},
    {"ACTIVATION_FUNCTION_THRESHOLDED_RELU", 1},
    {kNone, 0},   // no activation
};
static_assert(std::size(kActivations) == ActivationFunction::NoActivation + 1);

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
    if (const ActivationRow* row = RowOf(desc.Function)) {
        if (row->parameters >= 1) {
            first = desc.Params.first;
        }
        if (row->parameters >= 2) {
            second = desc.Params.second;
        }
    }
}

std::string GetActivationFunctionName(std::uint64_t function)
{
    const ActivationRow* row = RowOf(function);
    return row != nullptr ? row->buildOptionName : kNone;
}

}  // namespace VANTO
