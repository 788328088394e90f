/*
 * Sets up a flat copy of a tensor's elements. Only the data type goes into the key and the
 * options, while the element count and the two offsets are run-time arguments, so tensors of
 * different sizes share one key per type.
 */
#include "mlss/AuxiliaryShaders.h"

#include "mlss/ConvolutionTerms.h"
#include "mlss/OptionStream.h"

#include <algorithm>

namespace MLSS {

namespace {

// The copy reads its tensor's first word as a metacommand data-type code.
const char* CopyTypeName(std::uint32_t code)
{
    switch (code) {
    case 0: return "float";
    case 1: return "half";
    case 2: return "unsigned int";
    case 3: return "int";
    case 6: return "uchar";
    case 7: return "char";
    default: return "";
    }
}

// One past the highest element index the strides reach, gaps between rows included. Sizes {1, 2,
// 3, 4} with strides {48, 24, 8, 1} give 1 + 0 + 24 + 16 + 3 = 44.
std::uint32_t ElementSpan(const MlssTensorInfo& t)
{
    std::uint64_t span = 1;
    for (std::uint32_t i = 0; i < std::min<std::uint32_t>(t.DimensionCount, 5); ++i)
        span += std::uint64_t(t.Size[i] - 1) * t.Stride[i];
    return std::uint32_t(span);
}

}  // namespace

CopyShader::CopyShader(const MlssTensorInfo& tensor)
{
    record = LookUpKernel(KernelId::Copy);
    arguments = words;
    argumentCount = 3;
    words[0] = ElementSpan(tensor);
    key.header = MakeKeyHeader(record);
    key.words[0] = tensor.TypeBit;
    // The work size must be a multiple of the group size, so 44 elements run 48 items; words[0]
    // keeps the exact 44.
    SetWorkSizes({Align16(words[0]), 1, 1}, kWorkGroup16);
}

std::string CopyShader::BuildOptions() const
{
    const char* name = CopyTypeName(key.words[0]);
    return OptionStream().Text("-DINPUT0_TYPE=").Text(name).Text(" -DOUTPUT_TYPE=").Text(name).Str();
}

void CopyShader::SetInputOffset(std::uint32_t index, std::uint64_t offset)
{
    if (index == 0) words[1] = LowWord(offset);
}
void CopyShader::SetOutputOffset(std::uint64_t offset) { words[2] = LowWord(offset); }
std::uint32_t CopyShader::GetInputOffset(std::uint32_t) const { return words[1]; }
std::uint32_t CopyShader::GetOutputOffset() const { return words[2]; }
std::uint32_t CopyShader::GetInputSize(std::uint32_t) const { return 0; }
std::uint32_t CopyShader::GetOutputSize() const { return 0; }
void CopyShader::GetKey(const void*& address, std::uint32_t& size) const { AnswerKey(key, address, size); }
std::uint32_t CopyShader::ExtraQuery1() const { return 1; }
std::uint32_t CopyShader::ExtraQuery2() const { return 1; }

}  // namespace MLSS
