/*
 * Describes the dispatch of a small kernel that writes a parameter block and reports no input. The
 * constructor splits the request in two: what shapes the compiled kernel (type, activation) goes
 * into the key, which BuildOptions turns into defines, while the sizes go into nine argument
 * words. Requests that differ only in those sizes therefore get equal keys as long as their output
 * offsets match.
 */
#include "mlss/ConvolutionShaders.h"

#include "mlss/ConvolutionTerms.h"
#include "mlss/OptionStream.h"

namespace MLSS {

namespace {

enum KeyWord : std::uint32_t { InputType, OutputOffset, Code, ParamA, ParamB };

// The parameter kernel's activation codes, by the request's function.
struct ActivationCode {
    std::uint32_t function;
    std::uint32_t code;
};
// Codes are not unique: functions 11 and 16 share 7, and 3 and 18 share 0.
constexpr ActivationCode kActivationCodes[] = {
    {0, 11}, {2, 6}, {3, 0}, {5, 4}, {7, 2}, {9, 1}, {11, 7}, {12, 5}, {15, 10}, {16, 7}, {18, 0},
};
constexpr std::uint32_t kOtherActivationCode = 12;

std::uint32_t CodeOf(std::uint32_t function)
{
    for (const ActivationCode& a : kActivationCodes)
        if (a.function == function) return a.code;
    return kOtherActivationCode;
}

// Bytes of the parameter block the kernel writes.
constexpr std::uint32_t kParameterBlockBytes = 52;

}  // namespace

WinogradParamShader::WinogradParamShader(const MlssConvolutionRequest& request)
{
    const ConvolutionTerms t(request);
    record = LookUpKernel(KernelId::WinogradParams);
    // Points at the words filled in at the end of this constructor, so the count has to match the
    // array written there.
    arguments = words;
    argumentCount = 9;
    bufferCount = 1;
    SetWorkSizes(kWorkGroup16, kWorkGroup16);
    key[InputType] = request.Input.TypeBit;
    const MlssActivation& act = request.Activation;
    if (act.IsNull == 0) {
        key[Code] = CodeOf(act.Function);
        // Function 16 has both parameters forced to 1 whatever the request holds; function 11
        // reaches the same code with the request's own.
        const bool unitParams = act.Function == 16;
        key[ParamA] = FloatWord(unitParams ? 1.0f : act.Param0);
        key[ParamB] = FloatWord(unitParams ? 1.0f : act.Param1);
    }
    // With t.g equal to 1 the first word is t.IC rounded up to a multiple of four, 13 becoming 16;
    // the sixth word keeps t.IC unrounded.
    const std::uint32_t values[9] = {t.g == 1 ? (t.IC + 3) & ~3u : Divide(t.IC, t.g), t.OFMg, t.W, 0, 0, t.IC, 0, 0, t.N};
    for (int i = 0; i < 9; ++i) words[i] = values[i];
}

std::string WinogradParamShader::BuildOptions() const
{
    OptionStream s;
    s.Text(key[InputType] == TypeBit::Float32 ? " -DOUTPUT_TYPE=float" : " -DOUTPUT_TYPE=half");
    s.Define("OUTPUT_OFFSET", key[OutputOffset]).Define("ACTIVATION_FUNCTION", key[Code]);
    s.DefineFloat("ACTIVATION_PARAM_A", WordFloat(key[ParamA])).DefineFloat("ACTIVATION_PARAM_B", WordFloat(key[ParamB]));
    return s.Str();
}

void WinogradParamShader::SetInputOffset(std::uint32_t, std::uint64_t) {}
void WinogradParamShader::SetOutputOffset(std::uint64_t offset) { key[OutputOffset] = LowWord(offset); }
std::uint32_t WinogradParamShader::GetInputOffset(std::uint32_t) const { return 0; }
std::uint32_t WinogradParamShader::GetOutputOffset() const { return key[OutputOffset]; }
std::uint32_t WinogradParamShader::GetInputSize(std::uint32_t) const { return 0; }
std::uint32_t WinogradParamShader::GetOutputSize() const { return kParameterBlockBytes; }
void WinogradParamShader::GetKey(const void*& address, std::uint32_t& size) const
{
    address = key;
    // The whole array is the key, output offset included.
    size = sizeof key;
}
std::uint32_t WinogradParamShader::ExtraQuery1() const { return 0; }
std::uint32_t WinogradParamShader::ExtraQuery2() const { return 1; }

}  // namespace MLSS
