#include "mlss/DirectConvolutionShader.h"

#include "metacommands/ActivationDesc.h"
#include "mlss/OptionStream.h"

#include <algorithm>

namespace MLSS {

void WriteActivationOptions(OptionStream& s, std::uint32_t function, float nlM, float nlN)
{
    if (function == kNoActivation) return;
    s.Text(" -D").Text(VANTO::GetActivationFunctionName(function)).DefineFloat("NL_M", nlM).DefineFloat("NL_N", nlN);
}

std::uint64_t ElementCount(const MlssTensorInfo& t)
{
    std::uint64_t count = 1;
    for (std::uint32_t i = 0; i < std::min<std::uint32_t>(t.DimensionCount, 5); ++i) count *= t.Size[i];
    return count;
}

}  // namespace MLSS
