// The values of a convolution request that its shaders read, named once.
#pragma once

#include "mlss/MlssException.h"
#include "mlss/MlssTypes.h"

#include <cstdint>

namespace MLSS {

// Index 0 of the stride, dilation and padding pairs is y and index 1 is x.
struct ConvolutionTerms {
    explicit ConvolutionTerms(const MlssConvolutionRequest& r)
        : W(r.Output.Size[3]), H(r.Output.Size[2]), C(r.Output.Size[1]), N(r.Output.Size[0]), KW(r.Filter.Size[3]),
          KH(r.Filter.Size[2]), IC(r.Input.Size[1]), g(r.GroupCount), IFM(g == 1 ? IC : Divide(IC, g)),
          OFMg(g == 1 ? C : Divide(C, g)), sx(r.Stride[1]), sy(r.Stride[0]), dx(r.Dilation[1]), dy(r.Dilation[0]),
          px(r.StartPadding[1]), py(r.StartPadding[0]), opx(r.OutputPadding[1]), opy(r.OutputPadding[0]),
          fp16(r.Input.TypeBit == TypeBit::Float16 ? 1u : 0u), biasTerm(r.BiasAbsent == 0 ? 1u : 0u)
    {
    }

    // Members are initialised in this order, whatever the constructor's list says. IFM and OFMg
    // read g, IC and C, so those must stay ahead of them. IC = 32, C = 64 and g = 2 give IFM = 16
    // and OFMg = 32.
    std::uint32_t W, H, C, N, KW, KH, IC, g, IFM, OFMg, sx, sy, dx, dy, px, py, opx, opy, fp16, biasTerm;
};

// Rounds up to a multiple of 16: 17 becomes 32, while 16 and 0 stay as they are.
inline std::uint32_t Align16(std::uint32_t x) { return (x + 15) & ~15u; }
inline std::uint32_t Align32(std::uint32_t x) { return (x + 31) & ~31u; }

// Pitches in the order X, Y, feature, batch.
inline void WritePitches(std::uint32_t* words, const MlssTensorInfo& t)
{
    words[0] = t.Stride[3];
    words[1] = t.Stride[2];
    words[2] = t.Stride[1];
    words[3] = t.Stride[0];
}

}  // namespace MLSS
