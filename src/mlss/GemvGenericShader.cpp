#include "mlss/GemmShaders.h"

#include "mlss/GemmTerms.h"
#include "mlss/MlssException.h"
#include "mlss/OptionStream.h"

namespace MLSS {

namespace {

enum KeyWord : std::uint32_t { Activation, NlM, NlN, CTerm, Alpha, Beta };
enum Argument : std::uint32_t {
    H, Kw, Wd, AlphaArg, BetaArg, OffA, OffB, OffC, OffDst, LdA, LdB, LdC, LdDst, NumChannel, CsA, CsB, CsC, CsDst,
    BsA, BsB, BsC, BsDst, StartIndex, StrideArg,
};

}  // namespace

GemvGenericShader::GemvGenericShader(const MlssGemmRequest& r, const KernelRegistryRecord* kernel,
                                     const MlssGemmTiling& t)
    : request(r)
{
    record = kernel;
    arguments = words;
    argumentCount = 24;
    const MlssTensorInfo& out = request.Output;
    SetWorkSizes({RoundUp(t.ColumnsPerItem, t.LocalWidth), RoundUp(t.RowsPerItem, t.LocalHeight), out.Size[0] * out.Size[1]},
                 {t.LocalWidth, t.LocalHeight, 1});

    const std::uint32_t cTerm = request.CAbsent == 0 ? 1 : 0;
    const bool swap = t.SwapInputs != 0;
    // X and Y are A and B, exchanged when the tiling swaps the inputs.
    const MlssTensorInfo& x = swap ? request.B : request.A;
    const MlssTensorInfo& y = swap ? request.A : request.B;
    const MlssTensorInfo& c = request.C;
    std::uint32_t* w = key.words;
    if (record) key.header = MakeKeyHeader(record);
    WriteGemmActivationWords(request.Activation, w + Activation);
    w[CTerm] = cTerm;
    w[Alpha] = FloatWord(request.Alpha);
    w[Beta] = FloatWord(request.Beta);

    words[H] = t.M;
    words[Kw] = t.N;
    words[Wd] = t.K;
    words[AlphaArg] = FloatWord(request.Alpha);
    words[BetaArg] = cTerm ? FloatWord(request.Beta) : 0;
    words[LdA] = LastStride(x, 2);
    words[LdB] = swap ? LastStride(request.A, 1) : LastStride(request.B, 2);
    words[LdC] = cTerm ? LastStride(c, swap ? 1 : 2) : 0;
    words[LdDst] = LastStride(out, swap ? 1 : 2);
    words[NumChannel] = out.Size[1];
    words[CsA] = LastStride(x, 3);
    words[CsB] = LastStride(y, 3);
    words[CsC] = cTerm ? LastStride(c, 3) : 0;
    words[CsDst] = LastStride(out, 3);
    words[BsA] = LastStride(x, 4);
    words[BsB] = LastStride(y, 4);
    words[BsC] = cTerm ? LastStride(c, 4) : 0;
    words[BsDst] = LastStride(out, 4);
    words[StrideArg] = t.K;

    SwapInputs = t.SwapInputs;
    bufferCount = request.CAbsent == 1 ? 3 : 4;
}

std::string GemvGenericShader::BuildOptions() const
{
    const std::uint32_t* w = key.words;
    OptionStream s;
    WriteGemmTermOptions(s, w + Activation, w[CTerm], w[Alpha], w[Beta]);
    return s.Str();
}

std::uint32_t GemvGenericShader::GetInputTransform(std::uint32_t index) const
{
    return index < 3 ? InputTransform::None : InputTransform::OutOfRange;
}
void GemvGenericShader::SetInputOffset(std::uint32_t index, std::uint64_t offset)
{
    if (index < 3) words[OffA + index] = LowWord(offset);
}
void GemvGenericShader::SetOutputOffset(std::uint64_t offset) { words[OffDst] = LowWord(offset); }
std::uint32_t GemvGenericShader::GetInputOffset(std::uint32_t index) const { return index < 3 ? words[OffA + index] : 0; }
std::uint32_t GemvGenericShader::GetOutputOffset() const { return words[OffDst]; }
std::uint32_t GemvGenericShader::GetInputSize(std::uint32_t index) const { return GemmInputSize(request, index); }
std::uint32_t GemvGenericShader::GetOutputSize() const { return TensorBytes(request.Output); }
void GemvGenericShader::GetKey(const void*& address, std::uint32_t& size) const { AnswerKey(key, address, size); }

}  // namespace MLSS
