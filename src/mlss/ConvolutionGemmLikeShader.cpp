/*
 * Sets up a direct convolution that runs in sub-groups and reads a reordered filter. The
 * constructor derives the work sizes, prepares the input and the filter reorder, and stores each
 * kernel parameter as a 32-bit word in the key. BuildOptions later turns those same words into the
 * kernel's compile options, so the key and the option text cannot drift apart. The Word enum is
 * the shared index that ties both halves together.
 */
#include "mlss/ConvolutionShaders.h"

#include "mlss/ConvolutionTerms.h"
#include "mlss/OptionStream.h"

#include <iterator>

namespace MLSS {

namespace {

// Positions in key.words. The order matters: helpers fill whole runs starting at Input0XPitch,
// FilterIfm and StrideSizeX, so a word inserted within a run shifts what they write.
enum Word : std::uint32_t {
    SubGroupSize, Leftovers, AlignedOfm, FilterSizeXDiv2, BiasTerm, BiasPerOutput, Fp16UnitUsed, Activation, NlM, NlN,
    Input0SizeX, Input0SizeY, Input0Offset, Input0XPitch, Input0YPitch, Input0FeaturePitch, Input0BatchPitch,
    Input0FeatureNum, Input0BatchNum, DilationSizeX, DilationSizeY, FilterIfm, FilterOfm, FilterOffset, FilterXPitch,
    FilterYPitch, FilterOfmPitch, FilterIfmPitch, BiasOffset, BiasXPitch, BiasYPitch, BiasFeaturePitch, BiasBatchPitch,
    BiasPerOfm, StrideSizeX, StrideSizeY, FilterSizeX, FilterSizeY, PaddingSizeX, PaddingSizeY, OutputSizeX,
    OutputSizeY, OutputOffset, OutputXPitch, OutputYPitch, OutputFeaturePitch, OutputBatchPitch, OutputFeatureNum,
    OutputBatchNum, Input0OffsetWithPadding, OutputPadding, OutputPaddingX, OutputPaddingY, OutputPaddingFeature,
    OutputPaddingBatch, GlobalSizeX,
};

// Pairs an option name with the word that supplies its value. A new shape word reaches the kernel
// only if it is listed here or defined explicitly in BuildOptions.
constexpr NamedWord kShapeOptions[] = {
    {"INPUT0_SIZE_X", Input0SizeX}, {"INPUT0_SIZE_Y", Input0SizeY}, {"INPUT0_OFFSET", Input0Offset},
    {"INPUT0_X_PITCH", Input0XPitch}, {"INPUT0_Y_PITCH", Input0YPitch}, {"INPUT0_FEATURE_PITCH", Input0FeaturePitch},
    {"INPUT0_BATCH_PITCH", Input0BatchPitch}, {"INPUT0_FEATURE_NUM", Input0FeatureNum},
    {"INPUT0_BATCH_NUM", Input0BatchNum}, {"DILATION_SIZE_X", DilationSizeX}, {"DILATION_SIZE_Y", DilationSizeY},
    {"FILTER_OFFSET", FilterOffset}, {"BIAS_OFFSET", BiasOffset}, {"BIAS_FEATURE_PITCH", BiasFeaturePitch},
    {"BIAS_BATCH_PITCH", BiasBatchPitch}, {"BIAS_PER_OFM", BiasPerOfm}, {"STRIDE_SIZE_X", StrideSizeX},
    {"STRIDE_SIZE_Y", StrideSizeY}, {"FILTER_SIZE_X", FilterSizeX}, {"FILTER_SIZE_Y", FilterSizeY},
    {"PADDING_SIZE_X", PaddingSizeX}, {"PADDING_SIZE_Y", PaddingSizeY}, {"OUTPUT_SIZE_X", OutputSizeX},
    {"OUTPUT_SIZE_Y", OutputSizeY}, {"OUTPUT_OFFSET", OutputOffset}, {"OUTPUT_X_PITCH", OutputXPitch},
    {"OUTPUT_Y_PITCH", OutputYPitch}, {"OUTPUT_FEATURE_PITCH", OutputFeaturePitch},
    {"OUTPUT_BATCH_PITCH", OutputBatchPitch}, {"OUTPUT_FEATURE_NUM", OutputFeatureNum},
    {"OUTPUT_BATCH_NUM", OutputBatchNum}, {"INPUT0_OFFSET_WITH_PADDING", Input0OffsetWithPadding},
    {"OUTPUT_PADDING_X", OutputPaddingX}, {"OUTPUT_PADDING_Y", OutputPaddingY},
    {"OUTPUT_PADDING_FEATURE", OutputPaddingFeature}, {"OUTPUT_PADDING_BATCH", OutputPaddingBatch},
    {"OUTPUT_PADDING", OutputPadding}, {"GLOBAL_SIZE_X", GlobalSizeX},
};
static_assert(std::size(kShapeOptions) == 38);
// Pins the distances inside the filter and output runs, so reordering the enum there breaks the
// build instead of putting values under the wrong names.
static_assert(FilterOffset == FilterIfm + 2 && FilterIfmPitch == FilterIfm + 6 && OutputOffset == StrideSizeX + 8 &&
              OutputBatchNum == StrideSizeX + 14);

}  // namespace

ConvolutionGemmLikeShader::ConvolutionGemmLikeShader(const MlssConvolutionRequest& r, const MlssContext& context)
    : DirectConvolutionShader(r, r.Input.TypeBit == TypeBit::Float32 ? 2 : 3,
                              {{Input0Offset, FilterOffset, BiasOffset}, OutputOffset})
{
    const ConvolutionTerms t(request);
    const std::uint32_t sub = t.fp16 ? 16 : 8;
    const std::uint32_t rows = t.fp16 ? 1 : 2;
    // One work item covers one output position in fp16 and two otherwise. A 10x10 output gives 100
    // items, rounded up to 112 in sub-groups of 16, or 50 items rounded up to 56 in sub-groups of
    // 8.
    const std::uint32_t items = CeilDivide(t.W * t.H, rows);
    SetWorkSizes({Align32(t.C) / 32, RoundUp(items, sub), t.N}, {1, sub, 1});

    // Has to run before pre is read below, where it decides the source pitches and the buffer
    // count.
    SetUpInput(context.EnableMask == 1 && context.GemmLikeMaskDisabled == 0);
    filterTransform = request.Filter.TypeBit == TypeBit::Float32 ? 9 : 10;
    // The reorder gets the same layout code that is stored in filterTransform, so the filter is
    // written in the layout this shader announces.
    reorder = MakeShaderHandle<WeightReorder>(request.Filter, filterTransform, context);

    const MlssTensorInfo& in = request.Input;
    // The padded copy's pitches apply only when padding is needed and there is no pre shader;
    // otherwise the kernel reads the original input.
    const MlssTensorInfo& src = request.NeedsPadding == 0 || pre ? in : request.PaddedInput;
    std::uint32_t* w = key.words;
    w[SubGroupSize] = sub;
    // Set when the last sub-group is only partly filled: 100 items in groups of 16 leave 4.
    w[Leftovers] = items % sub != 0 ? 1 : 0;
    // Output channels rounded up to 32, matching the first global size: 40 channels give 64 here
    // and 2 there.
    w[AlignedOfm] = Align32(t.C);
    w[FilterSizeXDiv2] = t.KW / 2;
    w[BiasTerm] = t.biasTerm;
    w[Fp16UnitUsed] = t.fp16;
    const MlssActivation& act = request.Activation;
    if (act.IsNull == 0) {
        w[Activation] = act.Function;
        // Float parameters are kept as words like the rest of the key; BuildOptions converts them
        // back with WordFloat.
        w[NlM] = FloatWord(act.Param0);
        w[NlN] = FloatWord(act.Param1);
    } else {
        w[Activation] = kNoActivation;
    }
    w[Input0SizeX] = in.Size[3];
    w[Input0SizeY] = in.Size[2];
    WritePitches(w + Input0XPitch, src);
    w[Input0FeatureNum] = t.IFM;
    w[Input0BatchNum] = t.g == 1 ? in.Size[0] : Divide(in.Size[0], t.g);
    w[DilationSizeX] = t.dx;
    w[DilationSizeY] = t.dy;
    WriteFilterWords(w + FilterIfm, t);
    w[BiasFeaturePitch] = 1;
    w[BiasBatchPitch] = 1;
    // 1 when a bias exists but does not have one value per output element. An output of 1x32x8x8
    // holds 2048 elements, so a bias of 32 values sets it.
    w[BiasPerOfm] = t.biasTerm && ElementCount(request.Output) != ElementCount(request.Bias) ? 1 : 0;
    WriteOutputWords(w + StrideSizeX, t, request.Output);
    w[OutputPadding] = t.opx != 0 || t.opy != 0 ? 1 : 0;
    w[OutputPaddingX] = t.opx;
    w[OutputPaddingY] = t.opy;
    // Read back from the work sizes, so SetWorkSizes must have run.
    w[GlobalSizeX] = globalSize[0];

    // Input, filter and output, plus one for a bias and one for a pre shader: 3 to 5 buffers.
    bufferCount = (request.BiasAbsent == 1 ? 3 : 4) + (pre ? 1 : 0);
}

std::string ConvolutionGemmLikeShader::BuildOptions() const
{
    const std::uint32_t* w = key.words;
    OptionStream s;
    s.Define("FILTER_SIZE_X_DIV2", w[FilterSizeXDiv2]).Define("ALIGNED_OFM", w[AlignedOfm]).Define("SUB_GROUP_SIZE", w[SubGroupSize]);
    // Left undefined when 0, as is LEFTOVERS below, rather than defined as 0.
    if (w[BiasPerOutput] != 0) s.Define("BIAS_PER_OUTPUT", w[BiasPerOutput]);
    s.Define("BIAS_TERM", w[BiasTerm]);
    if (w[Leftovers] != 0) s.Define("LEFTOVERS", w[Leftovers]);
    if (w[Fp16UnitUsed]) s.Define("FP16_UNIT_USED", w[Fp16UnitUsed]).Text(" -DUNIT_TYPE=half");
    else s.Text(" -DUNIT_TYPE=float");
    WriteActivationOptions(s, w[Activation], WordFloat(w[NlM]), WordFloat(w[NlN]));
    DefineWords(s, kShapeOptions, w);
    s.Text(" -DINPUT_BUFFER_WIDTH_PADDED -DINPUT_BUFFER_HEIGHT_PADDED");
    return s.Str();
}

}  // namespace MLSS
