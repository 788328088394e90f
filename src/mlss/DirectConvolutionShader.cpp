/*
 * Helpers that fill runs of key words and write the activation options for the direct convolution
 * shaders, leaving the offset slots for the offset setters.
 */
#include "mlss/DirectConvolutionShader.h"

#include "metacommands/ActivationDesc.h"
#include "mlss/ConvolutionTerms.h"
#include "mlss/OptionStream.h"

#include <algorithm>

namespace MLSS {

void WriteActivationOptions(OptionStream& s, std::uint32_t function, float nlM, float nlN)
{
    if (function == kNoActivation) return;
    s.Text(" -D").Text(VANTO::GetActivationFunctionName(function)).DefineFloat("NL_M", nlM).DefineFloat("NL_N", nlN);
}

void WriteFilterWords(std::uint32_t* w, const ConvolutionTerms& t)
{
    w[0] = t.IFM;
    w[1] = t.OFMg;
    w[3] = 1;
    w[4] = t.KW;
    // Uses the full IC, not the per-group count: IC = 32, g = 2 and a 3x3 filter give w[0] = 16,
    // w[5] = 288 and w[6] = 9.
    w[5] = t.IC * t.KH * t.KW;
    w[6] = t.KH * t.KW;
}

void WriteOutputWords(std::uint32_t* w, const ConvolutionTerms& t, const MlssTensorInfo& output)
{
    const std::uint32_t values[8] = {t.sx, t.sy, t.KW, t.KH, t.px, t.py, t.W, t.H};
    for (int i = 0; i < 8; ++i) w[i] = values[i];
    WritePitches(w + 9, output);
    w[13] = t.OFMg;
    w[14] = t.N;
}

std::uint64_t ElementCount(const MlssTensorInfo& t)
{
    std::uint64_t count = 1;
    for (std::uint32_t i = 0; i < std::min<std::uint32_t>(t.DimensionCount, 5); ++i) count *= t.Size[i];
    return count;
}

}  // namespace MLSS
