/*
 * Prepares the fused Winograd kernels, where kernelId chooses the tile height and the transformed
 * width. The constructor chains three helpers: an optional padded input, the filter transform, and
 * a parameter block that runs as the pre-shader. Shapes and types go into key.words, from which
 * BuildOptions writes the option text.
 */
#include "mlss/ConvolutionShaders.h"

#include "mlss/ConvolutionTerms.h"
#include "mlss/OptionStream.h"

namespace MLSS {

namespace {

enum Word : std::uint32_t {
    Eight, BiasTerm, Types, InputOffset, Input0FeatureNum, InputPaddedWidth, InputPaddedHeight, KColsW, KRowsW,
    FilterOfmNum, FilterOffset, BiasOffset, BiasFeaturePitch, OutputOffset, InoutWidth, InoutHeight, Input0LayoutByxf,
    OutputLayoutByxf, OutputPadding, OutputPaddingX, OutputPaddingY, WinoParamsOffset, Fp32Weights,
};

constexpr NamedWord kShapeOptions[] = {
    {"INPUT0_FEATURE_NUM", Input0FeatureNum}, {"INPUT_PADDED_WIDTH", InputPaddedWidth},
    {"INPUT_PADDED_HEIGHT", InputPaddedHeight}, {"FILTER_OFM_NUM", FilterOfmNum}, {"FILTER_OFFSET", FilterOffset},
    {"BIAS_OFFSET", BiasOffset}, {"BIAS_FEATURE_PITCH", BiasFeaturePitch}, {"KROWSW", KRowsW}, {"KCOLSW", KColsW},
    {"INOUT_WIDTH", InoutWidth}, {"INOUT_HEIGHT", InoutHeight}, {"INPUT0_LAYOUT_BYXF", Input0LayoutByxf},
    {"OUTPUT_LAYOUT_BYXF", OutputLayoutByxf}, {"OUTPUT_OFFSET", OutputOffset}, {"OUTPUT_PADDING_X", OutputPaddingX},
    {"OUTPUT_PADDING_Y", OutputPaddingY}, {"OUTPUT_PADDING", OutputPadding}, {"WINO_PARAMS_OFFSET", WinoParamsOffset},
};

constexpr std::uint32_t kTileWidth = 14;

// Tile height of the 2x3 and 6x3 kernels; no other id has one.
std::uint32_t TileHeight(std::uint32_t kernelId) { return kernelId == 4 ? 4 : kernelId == 5 ? 6 : 0; }

}  // namespace

ConvolutionWinogradShader::ConvolutionWinogradShader(const MlssConvolutionRequest& r, std::uint32_t kernelId,
                                                     const MlssContext& context)
    : DirectConvolutionShader(r, kernelId, {{InputOffset, FilterOffset, BiasOffset}, OutputOffset})
{
    const ConvolutionTerms t(request);
    // Each 14-wide tile column takes 8 work items in x, to fill the local size. A 56x56 output
    // with C = 64 and N = 1 gives {32, 14, 32} for kernel 4, and 10 instead of 14 for kernel 5.
    SetWorkSizes({CeilDivide(t.W, kTileWidth) * 8, CeilDivide(t.H, TileHeight(kernelId)), CeilDivide(t.C * t.N * 8, 128) * 8},
                 {8, 1, 8});

    // Must come before pre is assigned below: SetUpInput returns early when pre is set, and the
    // padded copy would never be made.
    SetUpInput(false);
    filterTransform = 13;
    reorder = MakeShaderHandle<WeightReorder>(request.Filter, 13, context);
    pre = MakeShaderHandle<WinogradParamShader>(request);

    const MlssTensorInfo& in = request.Input;
    const MlssTensorInfo& s = request.NeedsPadding == 1 ? request.PaddedInput : in;
    const bool nhwc = (in.LayoutClass & 2) != 0;
    std::uint32_t* w = key.words;
    w[Eight] = 8;
    w[BiasTerm] = t.biasTerm;
    w[Types] = t.fp16;
    w[Input0FeatureNum] = t.IFM;
    // In the channels-last layout the row stride also counts the channels. A row stride of 1856
    // with 32 channels is a width of 58, and the height is then the batch stride over the row
    // stride.
    w[InputPaddedWidth] = nhwc ? Divide(s.Stride[2], t.IFM) : s.Stride[2];
    w[InputPaddedHeight] = Divide(nhwc ? s.Stride[0] : s.Stride[1], s.Stride[2]);
    // A tile of 2 or 6 with a filter of 3 needs 2 + 3 - 1 = 4 or 6 + 3 - 1 = 8 points.
    w[KColsW] = kernelId == 4 ? 4 : 8;
    w[KRowsW] = t.KH;
    w[FilterOfmNum] = t.OFMg;
    w[BiasFeaturePitch] = request.Bias.Stride[1];
    w[InoutWidth] = t.W;
    w[InoutHeight] = t.H;
    w[Input0LayoutByxf] = nhwc ? 1 : 0;
    // The output's layout bit counts only when the input is channels-last too.
    w[OutputLayoutByxf] = nhwc ? (request.Output.LayoutClass >> 1) & 1 : 0;
    w[OutputPadding] = t.opx != 0 || t.opy != 0 ? 1 : 0;
    w[OutputPaddingX] = t.opx;
    w[OutputPaddingY] = t.opy;
    w[Fp32Weights] = context.EnableWinogradFP16Weight == 0 ? 1 : 0;

    bufferCount = request.BiasAbsent == 1 ? 4 : 5;
}

std::string ConvolutionWinogradShader::BuildOptions() const
{
    const std::uint32_t* w = key.words;
    OptionStream s;
    s.Define("BIAS_TERM", w[BiasTerm]);
    DefineWords(s, kShapeOptions, w);
    if (w[Types]) {
        s.Text(" -DUNIT_TYPE=half -DINPUT0_TYPE=half -DOUTPUT_TYPE=half -DFILTER_TYPE=half -DBIAS_TYPE=half");
    } else {
        // Float tensors may still use half filters; with half tensors the filter is half whatever
        // Fp32Weights says.
        s.Text(" -DUNIT_TYPE=float -DINPUT0_TYPE=float -DOUTPUT_TYPE=float -DFILTER_TYPE=")
            .Text(w[Fp32Weights] == 1 ? "float" : "half")
            .Text(" -DBIAS_TYPE=float");
    }
    s.Define("FP32_WEIGHTS", w[Fp32Weights]);
    return s.Str();
}

}  // namespace MLSS
