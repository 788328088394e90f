/*
 * Turns a convolution request into the key words, work sizes and option text of the output-block
 * kernel. The constructor picks a block size, derives the input window it needs, sets up the
 * padding and filter-reorder helpers, and stores the kernel's parameters in key.words.
 * BuildOptions reads nothing but those words. The buffer offsets are among them and become
 * defines, so they have to be set through the base class before the key or the options are read.
 */
#include "mlss/ConvolutionShaders.h"

#include "mlss/ConvolutionTerms.h"
#include "mlss/OptionStream.h"

#include <algorithm>
#include <iterator>

namespace MLSS {

namespace {

// Indices into key.words: 63 of them, in a key of 64 words. Several runs are filled by helpers
// that count up from the run's first index, so members of a run can't be moved on their own.
enum Word : std::uint32_t {
    SubGroupSize, InBlockWidth, InBlockArraySize, OutputBlockWidth, OutputBlockHeight, Leftovers, Prefetch, BiasTerm,
    BiasPerOutput, MaskTerm, Fp16UnitUsed, Activation, NlM, NlN, Input0SizeX, Input0SizeY, Input0Offset, Input0XPitch,
    Input0YPitch, Input0FeaturePitch, Input0BatchPitch, Input0FeatureNum, InputPaddedWidth, InputPaddedHeight,
    InputOrigXPitch, InputOrigYPitch, InputOrigFeaturePitch, InputOrigBatchPitch, DilationSizeX, DilationSizeY,
    FilterIfmNum, FilterOfmNum, FilterOffset, FilterXPitch, FilterYPitch, FilterOfmPitch, FilterIfmPitch, BiasOffset,
    BiasXPitch, BiasYPitch, BiasFeaturePitch, BiasBatchPitch, BiasPerOfm, StrideSizeX, StrideSizeY, FilterSizeX,
    FilterSizeY, PaddingSizeX, PaddingSizeY, OutputSizeX, OutputSizeY, OutputOffset, OutputXPitch, OutputYPitch,
    OutputFeaturePitch, OutputBatchPitch, OutputFeatureNum, OutputBatchNum, Input0OffsetWithPadding, OutputPaddingX,
    OutputPaddingY, OutputPaddingFeature, OutputPaddingBatch,
};

constexpr NamedWord kBlockingOptions[] = {
    {"OUTPUT_BLOCK_WIDTH", OutputBlockWidth}, {"OUTPUT_BLOCK_HEIGHT", OutputBlockHeight},
    {"IN_BLOCK_WIDTH", InBlockWidth}, {"PREFETCH", Prefetch}, {"IN_BLOCK_ARRAY_SIZE", InBlockArraySize},
    {"SUB_GROUP_SIZE", SubGroupSize},
};

constexpr NamedWord kShapeOptions[] = {
    {"INPUT0_SIZE_X", Input0SizeX}, {"INPUT0_SIZE_Y", Input0SizeY}, {"INPUT0_OFFSET", Input0Offset},
    {"INPUT0_X_PITCH", Input0XPitch}, {"INPUT0_Y_PITCH", Input0YPitch}, {"INPUT0_FEATURE_PITCH", Input0FeaturePitch},
    {"INPUT0_BATCH_PITCH", Input0BatchPitch}, {"INPUT0_FEATURE_NUM", Input0FeatureNum},
    {"INPUT_ORIG_X_PITCH", InputOrigXPitch}, {"INPUT_ORIG_Y_PITCH", InputOrigYPitch},
    {"INPUT_ORIG_FEATURE_PITCH", InputOrigFeaturePitch}, {"INPUT_ORIG_BATCH_PITCH", InputOrigBatchPitch},
    {"INPUT_PADDED_WIDTH", InputPaddedWidth}, {"INPUT_PADDED_HEIGHT", InputPaddedHeight},
    {"DILATION_SIZE_X", DilationSizeX}, {"DILATION_SIZE_Y", DilationSizeY}, {"FILTER_IFM_NUM", FilterIfmNum},
    {"FILTER_OFM_NUM", FilterOfmNum}, {"FILTER_OFFSET", FilterOffset}, {"FILTER_X_PITCH", FilterXPitch},
    {"FILTER_Y_PITCH", FilterYPitch}, {"FILTER_OFM_PITCH", FilterOfmPitch}, {"FILTER_IFM_PITCH", FilterIfmPitch},
    {"BIAS_OFFSET", BiasOffset}, {"BIAS_X_PITCH", BiasXPitch}, {"BIAS_Y_PITCH", BiasYPitch},
    {"BIAS_FEATURE_PITCH", BiasFeaturePitch}, {"BIAS_BATCH_PITCH", BiasBatchPitch}, {"BIAS_PER_OFM", BiasPerOfm},
    {"STRIDE_SIZE_X", StrideSizeX}, {"STRIDE_SIZE_Y", StrideSizeY}, {"FILTER_SIZE_X", FilterSizeX},
    {"FILTER_SIZE_Y", FilterSizeY}, {"PADDING_SIZE_X", PaddingSizeX}, {"PADDING_SIZE_Y", PaddingSizeY},
    {"OUTPUT_SIZE_X", OutputSizeX}, {"OUTPUT_SIZE_Y", OutputSizeY}, {"OUTPUT_OFFSET", OutputOffset},
    {"OUTPUT_X_PITCH", OutputXPitch}, {"OUTPUT_Y_PITCH", OutputYPitch}, {"OUTPUT_FEATURE_PITCH", OutputFeaturePitch},
    {"OUTPUT_BATCH_PITCH", OutputBatchPitch}, {"OUTPUT_FEATURE_NUM", OutputFeatureNum},
    {"OUTPUT_BATCH_NUM", OutputBatchNum}, {"INPUT0_OFFSET_WITH_PADDING", Input0OffsetWithPadding},
    {"OUTPUT_PADDING_X", OutputPaddingX}, {"OUTPUT_PADDING_Y", OutputPaddingY},
    {"OUTPUT_PADDING_FEATURE", OutputPaddingFeature}, {"OUTPUT_PADDING_BATCH", OutputPaddingBatch},
};
static_assert(std::size(kShapeOptions) == 49);
// WriteFilterWords and WriteOutputWords reach their words by fixed distances from the first,
// skipping slot 2 for the filter offset and slot 8 for the output offset. A reordered enum would
// send values to the wrong words, so the build stops here instead.
static_assert(FilterOffset == FilterIfmNum + 2 && FilterIfmPitch == FilterIfmNum + 6 && OutputOffset == StrideSizeX + 8 &&
              OutputBatchNum == StrideSizeX + 14);

struct Blocking {
    std::uint32_t width, height, prefetch;
};

// Picks the output block of one work item; the first match wins. An undilated, unit-stride 3x3
// filter on an output 10 wide gives 2 + 10 = 12 < 16, so the block spans the row: {10, 1, 4}. At
// width 56 it gets {14, 2, 4}, and 14 + 2 fills an input span of 16.
Blocking ChooseBlocking(const ConvolutionTerms& t)
{
    if (t.sx == 1 && t.sy == 1) {
        if (t.KW == 1 && t.KH == 1) return {16, 1, 4};
        if ((t.KW - 1) * t.dx + t.W < 16) return {t.W, 1, 4};
        if (t.KW < 5 && t.KH < 5) return {17 - t.KW, 2, 4};
        return {4, 3, 4};
    }
    if (t.sx == 2 && t.sy == 2) return {5, 4, 4};
    return {4, 3, 5};
}

// Functions that take one parameter, and those that take two.
bool TakesParam0(std::uint32_t f) { return f == 0 || f == 4 || f == 7 || f == 14 || f == 17; }
bool TakesBothParams(std::uint32_t f) { return f == 2 || f == 5 || f == 8 || f == 10 || f == 11; }

}  // namespace

ConvolutionShaderBFYX_OS_IYX_OSV16::ConvolutionShaderBFYX_OS_IYX_OSV16(const MlssConvolutionRequest& r,
                                                                       const MlssContext& context)
    : DirectConvolutionShader(r, 1, {{Input0Offset, FilterOffset, BiasOffset}, OutputOffset})
{
    const ConvolutionTerms t(request);
    const Blocking b = ChooseBlocking(t);
    const std::uint32_t sub = t.fp16 ? 16 : 8;
    // The block's input span, (width - 1) * sx + (KW - 1) * dx + 1, rounded up to a multiple of
    // sub and at least 16. Width 14 and KW 3 at unit stride span 16 values; with dx = 2 they span
    // 18, which fp16 rounds to 32.
    const std::uint32_t inBlockWidth = std::max(16u, (sub + (b.width - 1) * t.sx + (t.KW - 1) * t.dx) / sub * sub);
    // Input rows under the block times the row width, in units of 16 rounded up. 17 rows of 24
    // values are 408, which gives 26.
    const std::uint32_t inBlockArraySize = (((b.height - 1) * t.sy + (t.KH - 1) * t.dy + 1) * inBlockWidth + 15) / 16;
    SetWorkSizes({CeilDivide(t.W, b.width), CeilDivide(t.H, b.height), t.N * Align16(t.C)}, {1, 1, 16});

    // Has to run before MaskTerm and bufferCount are written, since both test whether it left a
    // mask in pre.
    SetUpInput(context.EnableMask == 1);
    filterTransform = 3;
    reorder = MakeShaderHandle<WeightReorder>(request.Filter, 3, context);

    const MlssTensorInfo& in = request.Input;
    // Follows NeedsPadding alone, so the pitches are the padded input's whether a mask or a padded
    // copy was set up.
    const MlssTensorInfo& src = request.NeedsPadding == 1 ? request.PaddedInput : in;
    std::uint32_t* w = key.words;
    w[SubGroupSize] = 16;
    w[InBlockWidth] = inBlockWidth;
    w[InBlockArraySize] = inBlockArraySize;
    w[OutputBlockWidth] = b.width;
    w[OutputBlockHeight] = b.height;
    // C = 20 is rounded up to 32 in the work size, which leaves 12 here.
    w[Leftovers] = Align16(t.C) - t.C;
    w[Prefetch] = b.prefetch;
    w[BiasTerm] = t.biasTerm;
    w[MaskTerm] = pre ? 1 : 0;
    w[Fp16UnitUsed] = t.fp16;
    const MlssActivation& act = request.Activation;
    if (act.IsNull == 1) {
        w[Activation] = kNoActivation;
    } else {
        w[Activation] = act.Function;
        // A parameter the function doesn't take is not copied, so it can't make two otherwise
        // equal keys differ.
        if (TakesParam0(act.Function) || TakesBothParams(act.Function)) w[NlM] = FloatWord(act.Param0);
        if (TakesBothParams(act.Function)) w[NlN] = FloatWord(act.Param1);
    }
    w[Input0SizeX] = in.Size[3];
    w[Input0SizeY] = in.Size[2];
    WritePitches(w + Input0XPitch, src);
    w[Input0FeatureNum] = t.IFM;
    w[InputPaddedWidth] = src.Stride[2];
    w[InputPaddedHeight] = Divide(src.Stride[1], src.Stride[2]);
    WritePitches(w + InputOrigXPitch, in);
    w[DilationSizeX] = t.dx;
    w[DilationSizeY] = t.dy;
    WriteFilterWords(w + FilterIfmNum, t);
    w[BiasFeaturePitch] = request.Bias.Stride[1];
    // 32 bias values against a 1x32x10x10 output give 1; a bias with as many elements as the
    // output gives 0.
    w[BiasPerOfm] = t.biasTerm && ElementCount(request.Output) != ElementCount(request.Bias) ? 1 : 0;
    WriteOutputWords(w + StrideSizeX, t, request.Output);
    w[OutputPaddingX] = t.opx;
    w[OutputPaddingY] = t.opy;

    // Input, output and filter make 3, and a bias and a mask add one each. A padded copy adds
    // none, because pre is then null.
    bufferCount = (request.BiasAbsent == 1 ? 3 : 4) + (pre ? 1 : 0);
}

std::string ConvolutionShaderBFYX_OS_IYX_OSV16::BuildOptions() const
{
    const std::uint32_t* w = key.words;
    OptionStream s;
    DefineWords(s, kBlockingOptions, w);
    if (w[BiasPerOutput] != 0) s.Define("BIAS_PER_OUTPUT", w[BiasPerOutput]);
    s.Define("BIAS_TERM", w[BiasTerm]).Define("MASK_TERM", w[MaskTerm]);
    if (w[Leftovers] != 0) s.Define("LEFTOVERS", w[Leftovers]);
    if (w[Fp16UnitUsed]) s.Define("FP16_UNIT_USED", w[Fp16UnitUsed]).Text(" -DUNIT_TYPE=half -DMASK_TYPE=ushort");
    else s.Text(" -DUNIT_TYPE=float -DMASK_TYPE=uint");
    WriteActivationOptions(s, w[Activation], WordFloat(w[NlM]), WordFloat(w[NlN]));
    DefineWords(s, kShapeOptions, w);
    const char* type = w[Fp16UnitUsed] ? "half" : "float";
    for (const char* name : {" -DUNIT_TYPE=", " -DINPUT0_TYPE=", " -DOUTPUT_TYPE=", " -DFILTER_TYPE=", " -DBIAS_TYPE="})
        s.Text(name).Text(type);
    return s.Str();
}

}  // namespace MLSS
