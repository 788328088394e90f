/*
 * Sets up a shader that places an input tensor inside a larger padded one. The constructor does
 * nearly all the work: it turns the request and the padded tensor into the words of the key block,
 * and takes the buffer sizes and work sizes from the same tensors. BuildOptions later reads those
 * key words back, so the options and the key describe the same shader. The two buffer offsets live
 * apart, as argument words, and can change without touching either.
 */
#include "mlss/AuxiliaryShaders.h"

#include "mlss/ConvolutionTerms.h"
#include "mlss/OptionStream.h"

#include <algorithm>

namespace MLSS {

namespace {

// Indexes into the key's words. InPitchX and OutPitchX are each passed to WritePitches as the
// start of a run, so the pitch words after them must stay adjacent and in order.
enum Word : std::uint32_t {
    InWidth, InHeight, InFeature, InPitchX, InPitchY, InFeaturePitch, InBatchPitch, OutOffsetX, OutOffsetY, OutWidth,
    OutHeight, OutFeature, OutPitchX, OutPitchY, OutFeaturePitch, OutBatchPitch, OutBatch, SubGroupSize, Half, LayoutByxf,
};

// Half has no entry here because BuildOptions turns it into type names instead of a number.
constexpr NamedWord kOptions[] = {
    {"INPUT0_WIDTH", InWidth}, {"INPUT0_HEIGHT", InHeight}, {"INPUT0_FEATURE", InFeature},
    {"INPUT0_PITCH_X", InPitchX}, {"INPUT0_PITCH_Y", InPitchY}, {"INPUT0_FEATURE_PITCH", InFeaturePitch},
    {"INPUT0_BATCH_PITCH", InBatchPitch}, {"OUTPUT_BATCH", OutBatch}, {"OUTPUT_FEATURE_PITCH", OutFeaturePitch},
    {"OUTPUT_OFFSET_Y", OutOffsetY}, {"OUTPUT_PITCH_X", OutPitchX}, {"OUTPUT_PITCH_Y", OutPitchY},
    {"OUTPUT_OFFSET_X", OutOffsetX}, {"OUTPUT_WIDTH", OutWidth}, {"OUTPUT_HEIGHT", OutHeight},
    {"OUTPUT_FEATURE", OutFeature}, {"OUTPUT_BATCH_PITCH", OutBatchPitch}, {"SUB_GROUP_SIZE", SubGroupSize},
    {"LAYOUT_BYXF", LayoutByxf},
};

// The largest single-dimension extent, at least 1; 0 for no dimensions.
std::uint32_t LargestExtent(const MlssTensorInfo& t)
{
    const std::uint32_t count = std::min<std::uint32_t>(t.DimensionCount, 5);
    if (count == 0) return 0;
    std::uint64_t largest = 1;
    // The product is formed in 64 bits. Sizes 1, 3, 10, 12 with strides 360, 120, 12, 1 give 360.
    for (std::uint32_t i = 0; i < count; ++i) largest = std::max(largest, std::uint64_t(t.Size[i]) * t.Stride[i]);
    return std::uint32_t(largest);
}

}  // namespace

Padding::Padding(const MlssConvolutionRequest& request, const MlssTensorInfo& paddedInput)
{
    const MlssTensorInfo& in = request.Input;
    const MlssTensorInfo& pi = paddedInput;
    std::uint32_t* w = key.words;
    record = LookUpKernel(KernelId::Padding);
    arguments = words;
    argumentCount = 2;
    // Reads the record's hash and length, so the record must be looked up first.
    key.header = MakeKeyHeader(record);
    w[InWidth] = in.Size[3];
    w[InHeight] = in.Size[2];
    w[InFeature] = in.Size[1];
    WritePitches(w + InPitchX, in);
    w[OutOffsetX] = request.StartPadding[1];
    w[OutOffsetY] = request.StartPadding[0];
    if (in.LayoutClass == 2) {   // NHWC-ordered
        // The padded extents are recovered from strides. With 3 features, a row stride of 36 gives
        // width 12, and a batch stride of 360 gives height 10.
        w[OutWidth] = Divide(pi.Stride[2], pi.Size[1]);
        w[OutHeight] = Divide(pi.Stride[0], pi.Stride[2]);
        w[LayoutByxf] = 1;
    } else {
        w[OutWidth] = pi.Stride[2];
        // Here a row stride of 12 is the width itself, and a feature stride of 120 gives height
        // 10.
        w[OutHeight] = Divide(pi.Stride[1], pi.Stride[2]);
    }
    w[OutFeature] = in.Size[1];
    WritePitches(w + OutPitchX, pi);
    w[OutBatch] = in.Size[0];
    w[SubGroupSize] = 16;
    w[Half] = request.PrecisionBit == TypeBit::Float16 ? 1 : 0;
    const std::uint32_t extent = LargestExtent(pi);
    inputBytes = std::uint32_t(in.PhysicalSize) * GetMlssTypeSize(pi.TypeBit);
    outputBytes = extent * GetMlssTypeSize(pi.TypeBit);
    SetWorkSizes({Align16(extent), 1, 1}, kWorkGroup16);
}

std::string Padding::BuildOptions() const
{
    OptionStream s;
    DefineWords(s, kOptions, key.words);
    if (key.words[Half]) s.Text(" -DINPUT0_TYPE=half -DOUTPUT_TYPE=half");
    else s.Text(" -DINPUT0_TYPE=float -DOUTPUT_TYPE=float");
    return s.Str();
}

void Padding::SetInputOffset(std::uint32_t index, std::uint64_t offset)
{
    // There is a single input, so other indexes are ignored, and GetInputOffset answers 0 for
    // them.
    if (index == 0) words[0] = LowWord(offset);
}
void Padding::SetOutputOffset(std::uint64_t offset) { words[1] = LowWord(offset); }
std::uint32_t Padding::GetInputOffset(std::uint32_t index) const { return index == 0 ? words[0] : 0; }
std::uint32_t Padding::GetOutputOffset() const { return words[1]; }
std::uint32_t Padding::GetInputSize(std::uint32_t) const { return inputBytes; }
std::uint32_t Padding::GetOutputSize() const { return outputBytes; }
void Padding::GetKey(const void*& address, std::uint32_t& size) const { AnswerKey(key, address, size); }

}  // namespace MLSS
