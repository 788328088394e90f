#include "mlss/GemmTerms.h"

#include "mlss/DirectConvolutionShader.h"
#include "mlss/OptionStream.h"

namespace MLSS {

namespace {

std::uint32_t FromEnd(const std::uint32_t (&a)[5], std::uint32_t count, std::uint32_t fromEnd)
{
    if (fromEnd == 0 || fromEnd > count || count > 5) return 0;
    return a[count - fromEnd];
}

}  // namespace

std::uint32_t LastSize(const MlssTensorInfo& t, std::uint32_t fromEnd) { return FromEnd(t.Size, t.DimensionCount, fromEnd); }
std::uint32_t LastStride(const MlssTensorInfo& t, std::uint32_t fromEnd)
{
    return FromEnd(t.Stride, t.DimensionCount, fromEnd);
}

std::uint32_t GemmInputSize(const MlssGemmRequest& request, std::uint32_t index)
{
    switch (index) {
    case 0: return TensorBytes(request.A);
    case 1: return TensorBytes(request.B);
    case 2: return request.CAbsent == 0 ? TensorBytes(request.C) : 0;
    default: return 0;
    }
}

void WriteGemmActivationWords(const MlssActivation& activation, std::uint32_t* words)
{
    const bool present = activation.IsNull == 0;
    words[0] = present ? activation.Function : kNoActivation;
    words[1] = FloatWord(present ? activation.Param0 : 1.0f);
    words[2] = FloatWord(present ? activation.Param1 : 0.0f);
}

void WriteGemmTermOptions(OptionStream& s, const std::uint32_t* activationWords, std::uint32_t cTerm, std::uint32_t alpha,
                          std::uint32_t beta)
{
    WriteActivationOptions(s, activationWords[0], WordFloat(activationWords[1]), WordFloat(activationWords[2]));
    // A NaN compares unequal: alpha 0, beta 1.
    s.Define("C_TERM", cTerm).Define("ALPHA", WordFloat(alpha) == 1.0f ? 1 : 0).Define("BETA", WordFloat(beta) == 0.0f ? 0 : 1);
}

}  // namespace MLSS
