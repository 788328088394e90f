#include "MlssFixture.h"

#include "commands/FailingAllocation.h"
#include "mlss/AuxiliaryShaders.h"
#include "mlss/ConvolutionShaders.h"
#include "mlss/MaskShaderHook.h"
#include "mlss/SelectorLists.h"
#include "mlss/MlssException.h"
#include "mlss/OptionStream.h"

namespace mlsstest {
namespace {

using MlssConvolution = Registered;

// Parameter word i of a headed key.
std::uint32_t Param(const ShaderImpl& s, std::uint32_t i) { return KeyWord(s, 4 + i); }

TEST_F(MlssConvolution, BfyxBlockingByShape)
{
    struct Case {
        std::uint32_t kh, kw, w, sy, sx;
        std::uint32_t bw, bh, prefetch;
    };
    for (const Case& c : {Case{3, 3, 56, 1, 1, 14, 2, 4}, Case{1, 1, 56, 1, 1, 16, 1, 4}, Case{3, 3, 7, 1, 1, 7, 1, 4},
                          Case{5, 5, 56, 1, 1, 4, 3, 4}, Case{3, 3, 56, 2, 2, 5, 4, 4}, Case{3, 3, 56, 2, 1, 4, 3, 5}}) {
        SCOPED_TRACE(testing::Message() << c.kh << "x" << c.kw << " W " << c.w << " stride " << c.sy << "x" << c.sx);
        MlssConvolutionRequest r = Convolution(2, 8, 10, c.w, 24, c.kh, c.kw);
        r.Stride[0] = c.sy;
        r.Stride[1] = c.sx;
        ConvolutionShaderBFYX_OS_IYX_OSV16 s(r, context);
        EXPECT_EQ(Param(s, 3), c.bw);
        EXPECT_EQ(Param(s, 4), c.bh);
        EXPECT_EQ(Param(s, 6), c.prefetch);
        EXPECT_EQ(s.globalSize[0], (c.w + c.bw - 1) / c.bw);
        EXPECT_EQ(s.globalSize[1], (10 + c.bh - 1) / c.bh);
        EXPECT_EQ(s.globalSize[2], 2u * 32);
        EXPECT_EQ(s.groupCount[2], 4u);
    }
}

TEST_F(MlssConvolution, BfyxThreeByThreeOptions)
{
    ConvolutionShaderBFYX_OS_IYX_OSV16 s(Convolution(1, 8, 56, 56, 20, 3, 3), context);
    EXPECT_EQ(Param(s, 1), 16u);
    EXPECT_EQ(Param(s, 2), 4u);
    EXPECT_EQ(s.globalSize[0], 4u);
    EXPECT_EQ(s.globalSize[1], 28u);
    EXPECT_EQ(s.localSize[2], 16u);
    EXPECT_EQ(KeySize(s), 272u);
    EXPECT_EQ(s.record, &GetKernelRegistry()[1]);
    EXPECT_EQ(KeyWord(s, 2), 39820u);
    EXPECT_EQ(s.bufferCount, 3u);
    EXPECT_EQ(s.ArgumentOrder, (std::vector<std::uint32_t>{0, 2, 3, 1, 4}));
    const std::string options = Options(s);
    EXPECT_EQ(options.rfind(" -DOUTPUT_BLOCK_WIDTH=14 -DOUTPUT_BLOCK_HEIGHT=2 -DIN_BLOCK_WIDTH=16 -DPREFETCH=4"
                            " -DIN_BLOCK_ARRAY_SIZE=4 -DSUB_GROUP_SIZE=16 -DBIAS_TERM=0 -DMASK_TERM=0 -DLEFTOVERS=12"
                            " -DUNIT_TYPE=float -DMASK_TYPE=uint -DINPUT0_SIZE_X=56",
                            0),
              0u);
    EXPECT_TRUE(Has(options, " -DINPUT0_FEATURE_NUM=8 -DINPUT_ORIG_X_PITCH=1"));
    EXPECT_TRUE(Has(options, " -DOUTPUT_PADDING_BATCH=0 -DUNIT_TYPE=float -DINPUT0_TYPE=float -DOUTPUT_TYPE=float"
                             " -DFILTER_TYPE=float -DBIAS_TYPE=float"));
    EXPECT_EQ(options.substr(options.size() - 17), "-DBIAS_TYPE=float");
    EXPECT_FALSE(Has(Options(ConvolutionShaderBFYX_OS_IYX_OSV16(Convolution(1, 8, 56, 56, 32, 3, 3), context)), "LEFTOVERS"));
}

TEST_F(MlssConvolution, BfyxActivationOptions)
{
    MlssConvolutionRequest r = Convolution(1, 8, 16, 16, 16, 3, 3);
    r.Activation = {0, 0.5f, 3.0f, 0};   // one parameter
    ConvolutionShaderBFYX_OS_IYX_OSV16 one(r, context);
    EXPECT_EQ(WordFloat(Param(one, 12)), 0.5f);
    EXPECT_EQ(Param(one, 13), 0u);
    EXPECT_TRUE(Has(Options(one), " -DNL_M=0.5 -DNL_N=0 -DINPUT0_SIZE_X"));
    r.Activation = {2, 0.25f, 3.0f, 0};  // two
    EXPECT_TRUE(Has(Options(ConvolutionShaderBFYX_OS_IYX_OSV16(r, context)), " -DNL_M=0.25 -DNL_N=3 "));
    r.Activation = {2, 0.25f, 3.0f, 1};
    ConvolutionShaderBFYX_OS_IYX_OSV16 none(r, context);
    EXPECT_EQ(Param(none, 11), kNoActivation);
    EXPECT_FALSE(Has(Options(none), "NL_M"));
}

TEST_F(MlssConvolution, SetInputOffsetChangesKeyAndOptions)
{
    ConvolutionShaderBFYX_OS_IYX_OSV16 s(Convolution(1, 8, 16, 16, 16, 3, 3), context);
    s.SetInputOffset(1, 40);
    EXPECT_EQ(Param(s, 32), 40u);
    EXPECT_EQ(s.GetInputOffset(1), 40u);
    EXPECT_TRUE(Has(Options(s), " -DFILTER_OFFSET=40"));
    s.SetInputOffset(3, 9);
    s.SetOutputOffset(11);
    EXPECT_EQ(Param(s, 51), 11u);
    EXPECT_EQ(s.GetInputOffset(3), 0u);
    EXPECT_EQ(s.GetInputTransform(7), InputTransform::OutOfRange);
    EXPECT_EQ(s.GetInputTransform(1), 3u);
    EXPECT_EQ(s.GetInputSize(1), 16u * 8 * 9 * 4);
}

// A mask selector that takes every request.
struct OfferMask : MaskShaderSelector {
    bool Accepts(const MlssConvolutionRequest&) const override { return true; }
};

TEST_F(MlssConvolution, PaddedInputTakesAMaskWhenOfferedElseAPaddedCopy)
{
    MlssConvolutionRequest r = Convolution(1, 8, 16, 16, 16, 3, 3);
    PadInput(r, 1);
    ConvolutionShaderBFYX_OS_IYX_OSV16 padded(r, context);
    EXPECT_EQ(padded.GetInputTransform(0), InputTransform::Padding);
    ASSERT_NE(padded.GetInputTransformShader(0), nullptr);
    EXPECT_EQ(padded.GetPreShader(), nullptr);
    EXPECT_EQ(Param(padded, 22), 18u);   // padded width
    EXPECT_EQ(Param(padded, 23), 18u);
    EXPECT_EQ(Param(padded, 25), 16u);   // the original Y pitch

    OfferMask offer;
    GetMlssSelectorLists().MaskSelectors.push_back(&offer);
    ConvolutionShaderBFYX_OS_IYX_OSV16 masked(r, context);
    EXPECT_EQ(masked.GetInputTransform(0), InputTransform::None);
    EXPECT_EQ(masked.GetInputTransformShader(0), nullptr);
    ASSERT_NE(masked.GetPreShader(), nullptr);
    EXPECT_EQ(Param(masked, 9), 1u);
    EXPECT_EQ(masked.bufferCount, 4u);
    // The GEMM-like shader leaves the mask off by default.
    EXPECT_EQ(ConvolutionGemmLikeShader(r, context).GetPreShader(), nullptr);
    context.EnableMask = 0;
    EXPECT_EQ(ConvolutionShaderBFYX_OS_IYX_OSV16(r, context).GetPreShader(), nullptr);
    GetMlssSelectorLists().MaskSelectors.clear();
}

TEST_F(MlssConvolution, AMaskThatCannotBeMadeLeavesThePaddedCopy)
{
    MlssConvolutionRequest r = Convolution(1, 8, 16, 16, 16, 3, 3);
    PadInput(r, 1);
    OfferMask offer;
    GetMlssSelectorLists().MaskSelectors.push_back(&offer);
    test::FailNextAllocationOf(sizeof(MaskShader));
    ConvolutionShaderBFYX_OS_IYX_OSV16 s(r, context);
    GetMlssSelectorLists().MaskSelectors.clear();
    EXPECT_EQ(s.GetPreShader(), nullptr);
    EXPECT_EQ(s.GetInputTransform(0), InputTransform::Padding);
    ASSERT_NE(s.GetInputTransformShader(0), nullptr);
    EXPECT_NE(s.GetInputTransformShader(0)->shader, nullptr);
    EXPECT_EQ(s.bufferCount, ConvolutionShaderBFYX_OS_IYX_OSV16(r, context).bufferCount);
}

TEST_F(MlssConvolution, GemmLikeSizes)
{
    ConvolutionGemmLikeShader s(Convolution(1, 8, 7, 7, 40, 3, 3), context);
    EXPECT_EQ(s.record, &GetKernelRegistry()[2]);
    EXPECT_EQ(s.globalSize[0], 2u);
    EXPECT_EQ(s.globalSize[1], 32u);
    EXPECT_EQ(s.localSize[1], 8u);
    EXPECT_EQ(Param(s, 1), 1u);
    EXPECT_EQ(Param(s, 55), 2u);
    EXPECT_EQ(s.GetInputTransform(1), 9u);
    EXPECT_EQ(KeySize(s), 244u);
    const std::string options = Options(s);
    EXPECT_EQ(options.rfind(" -DFILTER_SIZE_X_DIV2=1 -DALIGNED_OFM=64 -DSUB_GROUP_SIZE=8 -DBIAS_TERM=0 -DLEFTOVERS=1"
                            " -DUNIT_TYPE=float -DINPUT0_SIZE_X=7",
                            0),
              0u);
    EXPECT_TRUE(Has(options, " -DOUTPUT_PADDING=0 -DGLOBAL_SIZE_X=2 -DINPUT_BUFFER_WIDTH_PADDED -DINPUT_BUFFER_HEIGHT_PADDED"));

    ConvolutionGemmLikeShader half(Convolution(1, 8, 7, 7, 40, 3, 3, TypeBit::Float16), context);
    EXPECT_EQ(half.record, &GetKernelRegistry()[3]);
    EXPECT_EQ(half.GetInputTransform(1), 10u);
    EXPECT_EQ(half.globalSize[1], 64u);
    EXPECT_TRUE(Has(Options(half), " -DFP16_UNIT_USED=1 -DUNIT_TYPE=half"));
}

TEST_F(MlssConvolution, WinogradSixByThree)
{
    MlssConvolutionRequest r = Convolution(1, 64, 28, 28, 64, 3, 3);
    ConvolutionWinogradShader s(r, 5, context);
    EXPECT_EQ(std::vector<std::uint32_t>(s.globalSize, s.globalSize + 3), (std::vector<std::uint32_t>{16, 5, 32}));
    EXPECT_EQ(std::vector<std::uint32_t>(s.groupCount, s.groupCount + 3), (std::vector<std::uint32_t>{2, 5, 4}));
    EXPECT_EQ(s.GetInputTransform(1), 13u);
    EXPECT_EQ(s.bufferCount, 4u);
    EXPECT_EQ(KeySize(s), 112u);
    ASSERT_NE(s.GetPreShader(), nullptr);
    EXPECT_EQ(s.GetPreShader()->shader->GetOutputSize(), 52u);
    const std::string options = Options(s);
    EXPECT_EQ(options.rfind(" -DBIAS_TERM=0 -DINPUT0_FEATURE_NUM=64 -DINPUT_PADDED_WIDTH=28 -DINPUT_PADDED_HEIGHT=28", 0), 0u);
    EXPECT_TRUE(Has(options, " -DKROWSW=3 -DKCOLSW=8"));
    EXPECT_TRUE(Has(options, " -DFILTER_TYPE=half -DBIAS_TYPE=float -DFP32_WEIGHTS=0"));
    EXPECT_EQ(ConvolutionWinogradShader(r, 4, context).globalSize[1], 7u);
    EXPECT_THROW(ConvolutionWinogradShader(r, 1, context), MlssException);
}

TEST_F(MlssConvolution, WinogradParameterActivationCodes)
{
    struct Case {
        std::uint32_t function;
        std::uint32_t code;
        float a, b;
    };
    for (const Case& c : {Case{16, 7, 1.0f, 1.0f}, Case{1, 12, 0.5f, 2.0f}, Case{0, 11, 0.5f, 2.0f}}) {
        MlssConvolutionRequest r = Convolution(1, 6, 8, 8, 16, 3, 3);
        r.Activation = {c.function, 0.5f, 2.0f, 0};
        WinogradParamShader p(r);
        EXPECT_EQ(KeyWord(p, 2), c.code) << c.function;
        EXPECT_EQ(WordFloat(KeyWord(p, 3)), c.a);
        EXPECT_EQ(WordFloat(KeyWord(p, 4)), c.b);
    }
    MlssConvolutionRequest r = Convolution(1, 6, 8, 8, 16, 3, 3);
    WinogradParamShader p(r);
    p.SetOutputOffset(3);
    EXPECT_EQ(Options(p), " -DOUTPUT_TYPE=float -DOUTPUT_OFFSET=3 -DACTIVATION_FUNCTION=0 -DACTIVATION_PARAM_A=0"
                          " -DACTIVATION_PARAM_B=0");
    const Dispatch d = DispatchOf(p);
    EXPECT_EQ(std::vector<std::uint32_t>(d.args, d.args + 9), (std::vector<std::uint32_t>{8, 16, 8, 0, 0, 6, 0, 0, 1}));
    EXPECT_EQ(p.bufferCount, 1u);
    EXPECT_EQ(p.ExtraQuery2(), 1u);
}

TEST_F(MlssConvolution, ZeroDivisorsThrowTheLibrarysException)
{
    MlssConvolutionRequest pitch = Convolution(1, 8, 16, 16, 16, 3, 3);
    PadInput(pitch, 1);
    pitch.PaddedInput.Stride[2] = 0;
    EXPECT_THROW(ConvolutionShaderBFYX_OS_IYX_OSV16(pitch, context), MlssException);
    MlssConvolutionRequest groups = Convolution(1, 8, 16, 16, 16, 3, 3);
    groups.GroupCount = 0;
    EXPECT_THROW(ConvolutionGemmLikeShader(groups, context), MlssException);
    EXPECT_THROW(WinogradParamShader{groups}, MlssException);
    MlssConvolutionRequest empty = Convolution(1, 8, 16, 0, 16, 3, 3);   // W 0: a block width of 0
    EXPECT_THROW(ConvolutionShaderBFYX_OS_IYX_OSV16(empty, context), MlssException);
}

}  // namespace
}  // namespace mlsstest
