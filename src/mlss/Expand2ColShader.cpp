/*
 * Sets up the kernel that expands a convolution's input into columns, one filter window per output
 * position. The shape travels in 14 arguments, followed by the input and output offsets in slots
 * 14 and 15. The key holds just the sub-group size and the type flag, so it doesn't change with
 * the shape.
 */
#include "mlss/AuxiliaryShaders.h"

#include "mlss/ConvolutionTerms.h"
#include "mlss/OptionStream.h"

#include <algorithm>
#include <iterator>

namespace MLSS {

Expand2ColShader::Expand2ColShader(const MlssConvolutionRequest& request)
{
    const ConvolutionTerms t(request);
    const MlssTensorInfo& in = request.Input;
    record = LookUpKernel(KernelId::Expand2Col);
    arguments = words;
    argumentCount = 16;
    const std::uint32_t values[14] = {t.IC, in.Size[2], in.Size[3], t.KH, t.KW, t.py, t.px,
                                      t.sy, t.sx,       t.dy,       t.dx, t.C,  t.H,  t.W};
    std::copy(std::begin(values), std::end(values), words);
    key.header = MakeKeyHeader(record);
    key.words[0] = 16;
    key.words[1] = t.fp16;
    const std::uint32_t ts = GetMlssTypeSize(in.TypeBit);
    inputBytes = std::uint32_t(in.PhysicalSize) * ts;
    // Each output position holds IC * KW * KH values. A 5x5 output with IC = 3, a 3x3 filter and
    // fp16 takes 75 * 9 * 2 = 1350 bytes, and the 75 work items are rounded up to 80.
    outputBytes = t.H * t.W * t.IC * t.KW * t.KH * ts;
    SetWorkSizes({Align16(t.H * t.W * t.IC), 1, 1}, kWorkGroup16);
}

std::string Expand2ColShader::BuildOptions() const
{
    return OptionStream().Define("SUB_GROUP_SIZE", key.words[0]).Text(key.words[1] ? " -DUNIT_TYPE=half" : " -DUNIT_TYPE=float").Str();
}

void Expand2ColShader::SetInputOffset(std::uint32_t index, std::uint64_t offset)
{
    if (index == 0) words[14] = LowWord(offset);
}
void Expand2ColShader::SetOutputOffset(std::uint64_t offset) { words[15] = LowWord(offset); }
std::uint32_t Expand2ColShader::GetInputOffset(std::uint32_t) const { return words[14]; }
std::uint32_t Expand2ColShader::GetOutputOffset() const { return words[15]; }
std::uint32_t Expand2ColShader::GetInputSize(std::uint32_t) const { return inputBytes; }
std::uint32_t Expand2ColShader::GetOutputSize() const { return outputBytes; }
void Expand2ColShader::GetKey(const void*& address, std::uint32_t& size) const { AnswerKey(key, address, size); }

}  // namespace MLSS
