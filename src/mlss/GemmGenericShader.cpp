#include "mlss/GemmShaders.h"

#include "mlss/AuxiliaryShaders.h"
#include "mlss/GemmTerms.h"
#include "mlss/MlssException.h"
#include "mlss/OptionStream.h"

#include <cstring>
#include <utility>

namespace MLSS {

namespace {

enum KeyWord : std::uint32_t {
    Fp16UnitUsed, SubGroupSize, LwgWidth, LwgDepth, Activation, NlM, NlN, CTerm, Alpha, Beta, CBroadcast,
};
enum Argument : std::uint32_t { M, N, K, AlphaArg, BetaArg, OffA, OffB, OffC, OffDst, LdA, LdB, LdC, LdDst, StartIndex, StrideArg };

}  // namespace

GemmGenericShader::GemmGenericShader(const MlssGemmRequest& r, const KernelRegistryRecord* kernel,
                                     const MlssGemmTiling& t)
    : request(r)
{
    record = kernel;
    arguments = words;
    argumentCount = 15;
    SetWorkSizes({RoundUp(CeilDivide(t.N, t.ColumnsPerItem), t.LocalWidth),
                  RoundUp(CeilDivide(t.M, t.RowsPerItem), t.LocalHeight), 1},
                 {t.LocalWidth, t.LocalHeight, 1});
    DispatchCount = request.A.Size[0] * request.A.Size[1];

    const MlssTensorInfo& a = request.A;
    const MlssTensorInfo& out = request.Output;
    const std::uint32_t cTerm = request.CAbsent == 0 ? 1 : 0;
    std::uint32_t* w = key.words;
    if (record) key.header = MakeKeyHeader(record);
    w[Fp16UnitUsed] = request.PrecisionBit == TypeBit::Float16 ? 1 : 0;
    w[SubGroupSize] = t.LocalWidth;
    w[LwgWidth] = t.LocalWidth;
    w[LwgDepth] = 1;
    WriteGemmActivationWords(request.Activation, w + Activation);
    w[CTerm] = cTerm;
    w[Alpha] = FloatWord(request.Alpha);
    w[Beta] = FloatWord(request.Beta);
    w[CBroadcast] = cTerm ? (request.C.BroadcastBits >> 4) & 1 : 0;

    // K is read at the output's dimension count, as rows and columns are.
    const std::uint32_t d = out.DimensionCount;
    const auto sizeAt = [](const MlssTensorInfo& t, std::uint32_t i) { return i < 5 ? t.Size[i] : 0u; };
    words[M] = sizeAt(out, d - 2);
    words[N] = sizeAt(out, d - 1);
    words[K] = request.TransposeA == 1 ? sizeAt(a, d - 2) : sizeAt(a, d - 1);
    words[AlphaArg] = FloatWord(request.Alpha);
    words[BetaArg] = cTerm ? FloatWord(request.Beta) : 0;
    words[LdA] = LastStride(a, 2);
    words[LdB] = LastStride(request.B, 2);
    words[LdC] = cTerm ? LastStride(request.C, 2) : 0;
    words[LdDst] = LastStride(out, 2);
    words[StrideArg] = words[K];

    bufferCount = request.CAbsent == 1 ? 3 : 4;
    SwapInputs = t.SwapInputs;
}

GemmGenericShader::GemmGenericShader(const MlssGemmRequest& r, const KernelRegistryRecord* kernel,
                                     const MlssGemmTiling& t, const MlssConvolutionRequest& convolution)
    : GemmGenericShader(r, kernel, t)
{
    // An NCHW-ordered input is the product's second operand.
    SwapInputs = convolution.Input.LayoutClass & 1;
    if (convolution.Is1x1 != 0) return;
    if (SwapInputs == 0) {
        expand0 = MakeShaderHandle<Expand2ColShader>(convolution);
        transform0 = InputTransform::Expand2Col;
    } else {
        expand1 = MakeShaderHandle<Expand2ColShader>(convolution);
        transform1 = InputTransform::Expand2Col;
    }
}

std::string GemmGenericShader::BuildOptions() const
{
    const std::uint32_t* w = key.words;
    OptionStream s;
    s.Define("SUB_GROUP_SIZE", w[SubGroupSize]).Define("FP16_UNIT_USED", w[Fp16UnitUsed]);
    s.Define("LWG_WIDTH", w[LwgWidth]).Define("LWG_DEPTH", w[LwgDepth]);
    WriteGemmTermOptions(s, w + Activation, w[CTerm], w[Alpha], w[Beta]);
    s.Define("C_TERM_X_VALUE_BROADCASTED", w[CBroadcast]);
    return s.Str();
}

std::uint32_t GemmGenericShader::GetInputTransform(std::uint32_t index) const
{
    switch (index) {
    case 0: return transform0;
    case 1: return transform1;
    case 2: return InputTransform::None;
    default: return InputTransform::OutOfRange;
    }
}

void GemmGenericShader::SetInputOffset(std::uint32_t index, std::uint64_t offset)
{
    if (index < 3) words[OffA + index] = LowWord(offset);
}
void GemmGenericShader::SetOutputOffset(std::uint64_t offset) { words[OffDst] = LowWord(offset); }
std::uint32_t GemmGenericShader::GetInputOffset(std::uint32_t index) const { return index < 3 ? words[OffA + index] : 0; }
std::uint32_t GemmGenericShader::GetOutputOffset() const { return words[OffDst]; }
std::uint32_t GemmGenericShader::GetInputSize(std::uint32_t index) const { return GemmInputSize(request, index); }
std::uint32_t GemmGenericShader::GetOutputSize() const { return TensorBytes(request.Output); }
MlssShaderHandle* GemmGenericShader::GetInputTransformShader(std::uint32_t index) const
{
    return index == 0 ? expand0.get() : index == 1 ? expand1.get() : nullptr;
}
void GemmGenericShader::GetKey(const void*& address, std::uint32_t& size) const { AnswerKey(key, address, size); }

void GemmGenericShader::GetDispatchArguments(std::uint32_t dispatch, std::uint32_t* argumentsOut,
                                             std::uint32_t* groupCountsOut, std::uint32_t argumentsDone) const
{
    if (dispatch >= DispatchCount) return;
    if (!argumentsOut) throw MlssException("MLSS: no argument words to fill");
    const MlssGemmRequest& r = request;
    const std::uint32_t q = Divide(dispatch, r.A.Size[1]);
    const std::uint32_t m = dispatch - q * r.A.Size[1];
    std::uint32_t a = r.A.Stride[1] * m + r.A.Stride[0] * q;
    std::uint32_t b = r.B.Stride[1] * m + r.B.Stride[0] * q;
    if (SwapInputs != 0) std::swap(a, b);
    std::uint32_t c = words[OffC];
    if (r.CAbsent == 0) c += r.C.Stride[0] * q + r.C.Stride[1] * m;
    const std::uint32_t o = r.Output.Stride[0] * q + words[OffDst] + r.Output.Stride[1] * m;
    if (argumentsDone != 1) {
        std::memcpy(argumentsOut, words, sizeof words);
        if (groupCountsOut) std::memcpy(groupCountsOut, groupCount, sizeof groupCount);
    }
    argumentsOut[OffA] = words[OffA] + a;
    argumentsOut[OffB] = words[OffB] + b;
    argumentsOut[OffC] = c;
    argumentsOut[OffDst] = o;
}

}  // namespace MLSS
