/*
 * Sets up the kernel that writes a one-dimensional mask covering the columns and then the rows of
 * a padded convolution input. The constructor derives the arguments, key and work sizes from the
 * request; the output offset is the one argument supplied later, through SetOutputOffset. There is
 * no input buffer, so the input setters and queries do nothing or return 0.
 */
#include "mlss/AuxiliaryShaders.h"

#include "mlss/ConvolutionTerms.h"
#include "mlss/OptionStream.h"

namespace MLSS {

MaskShader::MaskShader(const MlssConvolutionRequest& request)
{
    const MlssTensorInfo& in = request.Input;
    const MlssTensorInfo& pi = request.PaddedInput;
    const std::uint32_t px = request.StartPadding[1], py = request.StartPadding[0];
    record = LookUpKernel(KernelId::Mask);
    // Points at the object's own words, so a later SetOutputOffset changes the arguments without
    // another assignment.
    arguments = words;
    argumentCount = 6;
    // The padded height plus the padded width.
    const std::uint32_t length = Divide(pi.Stride[1], pi.Stride[2]) + pi.Stride[2];
    // A 16 by 8 input padded by 2 on each side to 20 by 12, rows packed, gives length 32, column
    // bounds 2 and 18, and row bounds 22 and 30, which are shifted by the 20 columns ahead of
    // them.
    words[0] = length;
    words[1] = px;
    words[2] = in.Size[3] + px;
    words[3] = py + pi.Stride[2];
    words[4] = in.Size[2] + py + pi.Stride[2];
    // BuildOptions picks the mask type from this key word, so the two types have different keys.
    // The element size follows the same test: 4 bytes for uint, 2 for ushort.
    key[4] = in.TypeBit;
    elementSize = in.TypeBit == TypeBit::Float32 ? 4 : 2;
    SetWorkSizes({Align16(length), 1, 1}, kWorkGroup16);
}

std::string MaskShader::BuildOptions() const
{
    return OptionStream().Text("-DMASK_TYPE=").Text(key[4] == TypeBit::Float32 ? "uint" : "ushort").Str();
}

void MaskShader::SetInputOffset(std::uint32_t, std::uint64_t) {}
void MaskShader::SetOutputOffset(std::uint64_t offset) { words[5] = LowWord(offset); }
std::uint32_t MaskShader::GetInputOffset(std::uint32_t) const { return 0; }
std::uint32_t MaskShader::GetOutputOffset() const { return words[5]; }
std::uint32_t MaskShader::GetInputSize(std::uint32_t) const { return 0; }
std::uint32_t MaskShader::GetOutputSize() const { return elementSize * words[0]; }
void MaskShader::GetKey(const void*& address, std::uint32_t& size) const
{
    address = key;
    size = sizeof key;
}
std::uint32_t MaskShader::ExtraQuery1() const { return 0; }
std::uint32_t MaskShader::ExtraQuery2() const { return 1; }

}  // namespace MLSS
