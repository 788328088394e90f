/*
 * Sets up the compute dispatch that rewrites a convolution filter from its own strides into one of
 * several block layouts. The constructor does most of the work: it picks the kernel, fills the key
 * words with sizes, pitches and types, and derives the buffer sizes and group counts. BuildOptions
 * later turns the same key words into compiler defines, so a value changed in the key reaches the
 * next build. The offsets live in the key too and are set after construction, so they must be in
 * place before the options are built.
 */
#include "mlss/AuxiliaryShaders.h"

#include "mlss/ConvolutionTerms.h"
#include "mlss/OptionStream.h"

#include <algorithm>

namespace MLSS {

namespace {

// Indexes into key.words. The constructor fills each of them except InOffset and OutOffset, which
// the two offset setters write. TargetLayout and OutType are missing from the option tables
// because BuildOptions reads them directly.
enum Word : std::uint32_t {
    InSizeX, InSizeY, InOffset, InXPitch, InYPitch, InFeaturePitch, InFeatureNum, InIfmPitch, InOfmPitch,
    OutSizeX, OutSizeY, OutOffset, OutXPitch, OutYPitch, OutFeaturePitch, OutFeatureNum, OutIfmPitch, OutOfmPitch,
    InDims, OutDims, SubGroupSize, Fp16UnitUsed, TargetLayout, OutType,
};

// Target layouts: the option each adds and its block size. Others add nothing and use block size 1.
struct ReorderLayout {
    std::uint32_t layout;
    const char* option;
    std::uint32_t blockSize;
};

constexpr ReorderLayout kLayouts[] = {
    {0, " -DOUTPUT_SIMPLE=1", 1},
    {3, " -DOUTPUT_LAYOUT_OS_IYX_OSV16", 16},
    {4, " -DOUTPUT_LAYOUT_OS_I_OSV16", 16},
    {5, " -DOUTPUT_LAYOUT_OS_I_OSV8__AI8", 8},
    {6, " -DOUTPUT_LAYOUT_OS_I_OSV16__AI8", 16},
    {7, " -DOUTPUT_LAYOUT_OS_IYX_OSV16_ROTATE_180", 16},
    {8, " -DOUTPUT_LAYOUT_I_YXS_OS_YXSV2_OSV16", 16},
    {9, " -DOUTPUT_LAYOUT_IY_XS_OS_XSV2_OSV8__AO32", 8},
    {10, " -DOUTPUT_LAYOUT_IY_XS_OS_XSV2_OSV16__AO32", 16},
    {11, " -DOUTPUT_LAYOUT_IMAGE_2D_WEIGHTS_C1_B_FYX=1", 1},
    {12, " -DSEP_TYPE=4", 32},
    {13, " -DSEP_TYPE=8", 32},
};

// Null for a layout outside the table, such as 1 or 2; callers then use block size 1 and add no
// option.
const ReorderLayout* FindLayout(std::uint32_t layout)
{
    for (const ReorderLayout& l : kLayouts)
        if (l.layout == layout) return &l;
    return nullptr;
}

// These two layouts take another kernel, another size formula and another split into groups.
bool IsWinogradLayout(std::uint32_t layout) { return layout == 12 || layout == 13; }

constexpr NamedWord kInputOptions[] = {
    {"INPUT0_SIZE_X", InSizeX}, {"INPUT0_SIZE_Y", InSizeY}, {"INPUT0_OFFSET", InOffset},
    {"INPUT0_X_PITCH", InXPitch}, {"INPUT0_Y_PITCH", InYPitch}, {"INPUT0_FEATURE_PITCH", InFeaturePitch},
    {"INPUT0_FEATURE_NUM", InFeatureNum}, {"INPUT0_IFM_PITCH", InIfmPitch}, {"INPUT0_OFM_PITCH", InOfmPitch},
    {"INPUT0_DIMS", InDims},
};

constexpr NamedWord kOutputOptions[] = {
    {"OUTPUT_SIZE_Y", OutSizeY}, {"OUTPUT_SIZE_X", OutSizeX}, {"OUTPUT_OFFSET", OutOffset},
    {"OUTPUT_X_PITCH", OutXPitch}, {"OUTPUT_Y_PITCH", OutYPitch}, {"OUTPUT_FEATURE_PITCH", OutFeaturePitch},
    {"OUTPUT_FEATURE_NUM", OutFeatureNum}, {"OUTPUT_IFM_PITCH", OutIfmPitch}, {"OUTPUT_OFM_PITCH", OutOfmPitch},
    {"OUTPUT_DIMS", OutDims}, {"SUB_GROUP_SIZE", SubGroupSize}, {"FP16_UNIT_USED", Fp16UnitUsed},
};

// Output bytes of the reordered filter, rounded up to 64.
std::uint64_t ReorderedBytes(const MlssTensorInfo& f, const std::uint32_t* w, std::uint32_t layout, std::uint64_t t)
{
    const std::uint64_t s0 = f.Size[0], s1 = f.Size[1], s2 = f.Size[2], s3 = f.Size[3];
    // Stays 0 for a layout that no branch covers, and the rounding keeps 0 at 0.
    std::uint64_t bytes = 0;
    if (layout == 3 && f.DimensionCount == 4) {
        bytes = t * Align16(f.Size[0]) * s3 * s2 * s1;
    } else if ((layout == 9 || layout == 10) && f.DimensionCount == 4) {
        // The buffer must hold the largest extent, pitch times count, of the four axes. A 20x3x3x3
        // filter padded to 32 outputs has extents 96 (X), 384 (Y), 32 (outputs) and 1152 (inputs),
        // so the last one decides.
        bytes = t * std::max({std::uint64_t(w[OutXPitch]) * w[OutSizeX], std::uint64_t(w[OutYPitch]) * w[OutSizeY],
                              std::uint64_t(w[OutOfmPitch]) * w[OutFeatureNum],
                              std::uint64_t(w[OutIfmPitch]) * w[InFeatureNum]});
    } else if (IsWinogradLayout(layout)) {
        // For a 64x3x3x3 filter with 2-byte output, layout 12 rounds the 3 inputs up to 4 and
        // gives 2 x 4 x 4 x 3 x 64 = 6144 bytes.
        bytes = t * ((s1 + 3) & ~std::uint64_t(3)) * (layout == 12 ? 4 : 8) * s2 * s0;
    }
    return (bytes + 63) & ~std::uint64_t(63);
}

}  // namespace

WeightReorder::WeightReorder(const MlssTensorInfo& filter, std::uint32_t layout, const MlssContext& context)
{
    const MlssTensorInfo& f = filter;
    std::uint32_t* w = key.words;
    record = LookUpKernel(IsWinogradLayout(layout) ? KernelId::ReorderWeightsWinograd : KernelId::ReorderWeights);
    argumentCount = 0;
    key.header = MakeKeyHeader(record);
    const ReorderLayout* target = FindLayout(layout);
    const std::uint32_t block = target ? target->blockSize : 1;

    // Size and Stride are indexed outputs (0), inputs (1), Y (2), X (3). The input pitches are the
    // filter's own strides, so it need not be tightly packed.
    w[InSizeX] = f.Size[3];
    w[InSizeY] = f.Size[2];
    w[InXPitch] = f.Stride[3];
    w[InYPitch] = f.Stride[2];
    w[InFeaturePitch] = f.Stride[1];
    w[InFeatureNum] = f.Size[1];
    w[InIfmPitch] = f.Stride[1];
    w[InOfmPitch] = f.Stride[0];
    w[OutSizeX] = f.Size[3];
    w[OutSizeY] = f.Size[2];
    // Start from a tightly packed output with X fastest and outputs slowest; layouts 9 and 10 then
    // replace some of these values.
    w[OutXPitch] = 1;
    w[OutYPitch] = f.Size[3];
    w[OutFeaturePitch] = f.Size[3] * f.Size[2];
    w[OutFeatureNum] = f.Size[0];
    w[OutIfmPitch] = f.Size[3] * f.Size[2];
    w[OutOfmPitch] = f.Size[3] * f.Size[2] * f.Size[1];
    if (layout == 9 || layout == 10) {
        // Here outputs vary fastest and the X count is made even: with 32 padded outputs, width 3
        // gives a Y pitch of 4 x 32 = 128.
        const std::uint32_t o32 = Align32(f.Size[0]);
        w[OutFeatureNum] = o32;
        w[OutXPitch] = o32;
        w[OutYPitch] = ((f.Size[3] + 1) & ~1u) * o32;
        w[OutIfmPitch] = f.Size[2] * w[OutYPitch];
        w[OutOfmPitch] = 1;
    }
    w[InDims] = 4;
    w[OutDims] = 4;
    w[SubGroupSize] = block;
    w[Fp16UnitUsed] = f.TypeBit == TypeBit::Float16 ? 1 : 0;
    w[TargetLayout] = layout;
    // The type changes just for a Float32 filter in a Winograd layout when the context enables it.
    // This must come before outputBytes, which takes its element size from OutType.
    w[OutType] = f.TypeBit == TypeBit::Float32 && IsWinogradLayout(layout) && context.EnableWinogradFP16Weight != 0
                     ? TypeBit::Float16
                     : f.TypeBit;

    inputBytes = std::uint32_t(f.PhysicalSize) * GetMlssTypeSize(f.TypeBit);
    outputBytes = std::uint32_t(ReorderedBytes(f, w, layout, GetMlssTypeSize(w[OutType])));

    std::uint32_t groups[3];
    if (IsWinogradLayout(layout)) {
        // The input-output pairs are shared out in blocks along Z: 3 x 64 = 192 pairs in blocks of
        // 32 make 6 groups.
        groups[0] = 1;
        groups[1] = f.Size[2];
        groups[2] = CeilDivide(f.Size[1] * f.Size[0], block);
    } else {
        // 20 outputs in blocks of 16 make 2 groups and a global X size of 32, so the last group
        // reaches past the real outputs.
        groups[0] = CeilDivide(f.Size[0], block);
        groups[1] = f.Size[1];
        groups[2] = f.Size[3] * f.Size[2];
    }
    for (int i = 0; i < 3; ++i) groupCount[i] = groups[i];
    localSize[0] = block;
    localSize[1] = localSize[2] = 1;
    globalSize[0] = groups[0] * block;
    globalSize[1] = groups[1];
    globalSize[2] = groups[2];
}

std::string WeightReorder::BuildOptions() const
{
    const std::uint32_t* w = key.words;
    const std::uint32_t layout = w[TargetLayout];
    OptionStream s;
    s.Text(" -DINPUT0_SIMPLE=1");
    DefineWords(s, kInputOptions, w);
    s.Text(" -DOUTPUT_SIMPLE=0");
    DefineWords(s, kOutputOptions, w);
    // The layout's own option has to come after these defaults: for layout 0 the table's
    // OUTPUT_SIMPLE=1 follows the 0 written above.
    if (layout != 0 && layout != 11) s.Text(" -DOUTPUT_SIMPLE=0 -DOUTPUT_LAYOUT_IMAGE_2D_WEIGHTS_C1_B_FYX=0");
    if (const ReorderLayout* target = FindLayout(layout)) s.Text(target->option);
    // Fp16UnitUsed follows the filter's type, not OutType, so a Float32 filter converted to half
    // takes the second branch.
    if (w[Fp16UnitUsed] == 1) s.Text(" -DINPUT0_TYPE=half -DOUTPUT_TYPE=half");
    else s.Text(" -DINPUT0_TYPE=float -DOUTPUT_TYPE=").Text(GetMlssTypeName(w[OutType]));
    return s.Str();
}

void WeightReorder::SetInputOffset(std::uint32_t index, std::uint64_t offset)
{
    // The filter is the single input; other indexes are ignored here and read back as 0.
    if (index == 0) key.words[InOffset] = LowWord(offset);
}
void WeightReorder::SetOutputOffset(std::uint64_t offset) { key.words[OutOffset] = LowWord(offset); }
std::uint32_t WeightReorder::GetInputOffset(std::uint32_t index) const { return index == 0 ? key.words[InOffset] : 0; }
std::uint32_t WeightReorder::GetOutputOffset() const { return key.words[OutOffset]; }
std::uint32_t WeightReorder::GetInputSize(std::uint32_t) const { return inputBytes; }
std::uint32_t WeightReorder::GetOutputSize() const { return outputBytes; }
void WeightReorder::GetKey(const void*& address, std::uint32_t& size) const { AnswerKey(key, address, size); }

}  // namespace MLSS
