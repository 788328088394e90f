// The option strings of the convolution kernels and of the weight reorder, built from blocks the
// kernel classes fill.
#include "ConvolutionShapes.h"

#include "core/Exception.h"
#include "ml/ConvolutionKernelClasses.h"
#include "ml/ConvolutionOptions.h"
#include "ml/ConvolutionParams.h"
#include "ml/KelpConvolution.h"

#include <gtest/gtest.h>

#include <bit>

namespace {

using namespace VANTO;
using namespace mltest;

std::size_t Count(const std::string& text, const std::string& part)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

using Select = std::uint32_t (*)(ConvolutionDesc&, ConvolutionKernelRecord&, ConvolutionParamBlock&, float&, float);

std::string OptionsOf(ConvolutionDesc d, Select select, std::uint32_t kind)
{
    ConvolutionKernelRecord record;
    InitMlKernelRecord(record);
    ConvolutionKernelSelection s;
    float priority = 0;
    d.TrialAlgorithmKind = kind;
    EXPECT_EQ(select(d, record, s.Params, priority, 0.0f), 1u);
    s.Kind = kind;
    std::string options;
    BuildConvolutionKernelOptions(s, options);
    return options;
}

TEST(ConvolutionOptions, DirectKernelTypesAndOptionalDefines)
{
    const std::string half = OptionsOf(Conv(16, 32, 3, 3, 20, 20, 0, 1, 1), SelectBfyxOsIyxOsv16Kernel, 1);
    EXPECT_EQ(Count(half, " -DUNIT_TYPE=half"), 2u);
    EXPECT_EQ(Count(half, " -DMASK_TYPE=ushort"), 1u);
    EXPECT_EQ(Count(half, " -DFP16_UNIT_USED=1"), 1u);
    EXPECT_EQ(half.rfind(" -DUNIT_TYPE=half"), half.size() - std::string(" -DUNIT_TYPE=half").size()) << "the last";
    EXPECT_EQ(half.find(" -DOUTPUT_BLOCK_WIDTH="), 0u) << "the first";
    const std::string single = OptionsOf(Conv(16, 32, 3, 3, 20, 20), SelectBfyxOsIyxOsv16Kernel, 1);
    EXPECT_EQ(Count(single, " -DUNIT_TYPE=float"), 2u);
    EXPECT_EQ(Count(single, " -DMASK_TYPE=uint"), 1u);
    EXPECT_EQ(Count(single, "FP16_UNIT_USED"), 0u);
    EXPECT_EQ(Count(single, " -DLEFTOVERS=0"), 0u) << "32 channels leave none";
    EXPECT_EQ(Count(single, " -DMASK_TERM=0"), 1u);
    EXPECT_EQ(Count(single, " -DBIAS_PER_OUTPUT"), 0u);
    EXPECT_EQ(Count(single, " -DACTIVATION_FUNCTION"), 0u) << "no activation, nothing";
    EXPECT_EQ(Count(single, "NL_M"), 0u);

    ConvolutionDesc noBias = Conv(16, 32, 3, 3, 18, 18);   // 16 x 16 outputs: 128 pairs fill the lanes
    noBias.BiasDesc.IsNull = 1;
    const std::string gemmLike = OptionsOf(noBias, SelectGemmLikeConvKernel, 2);
    EXPECT_EQ(Count(gemmLike, " -DBIAS_TERM=0"), 1u) << "always written";
    EXPECT_EQ(Count(gemmLike, " -DBIAS_PER_OUTPUT"), 0u);
    EXPECT_EQ(Count(gemmLike, " -DLEFTOVERS"), 0u);
    EXPECT_EQ(Count(gemmLike, " -DINPUT_BUFFER_WIDTH_PADDED -DINPUT_BUFFER_HEIGHT_PADDED"), 1u);
    EXPECT_NE(gemmLike.find(" -DUNIT_TYPE=float -DINPUT0_TYPE=float -DOUTPUT_TYPE=float -DFILTER_TYPE=float "
                            "-DBIAS_TYPE=float"),
              std::string::npos);
}

TEST(ConvolutionOptions, TheActivationGroupWritesItsParametersAsFloats)
{
    ConvolutionDesc d = Conv(16, 32, 3, 3, 20, 20);
    mctest::Activation(d.Attributes.Activation, 0, 0.1f);   // ELU takes one parameter
    d.Attributes.Activation.Params.second = 2.5f;
    const std::string bfyx = OptionsOf(d, SelectBfyxOsIyxOsv16Kernel, 1);
    EXPECT_NE(bfyx.find(" -D" + GetActivationFunctionName(0) + " -DNL_M=0.1 -DNL_N=0 -DINPUT0_X_PITCH="),
              std::string::npos)
        << bfyx;
    const std::string gemmLike = OptionsOf(d, SelectGemmLikeConvKernel, 2);
    EXPECT_NE(gemmLike.find(" -DNL_M=0.1 -DNL_N=2.5 -DINPUT0_SIZE_X="), std::string::npos) << "both as given";
}

TEST(ConvolutionOptions, WinogradTypesFollowTheWeights)
{
    ConvolutionDesc d = Conv(64, 64, 3, 3, 16, 16, 1, 1, 0, Order::Nhwc);
    const std::string f = OptionsOf(d, SelectWinogradConvKernel, 8);
    EXPECT_NE(f.find(" -DUNIT_TYPE=float -DINPUT0_TYPE=float -DOUTPUT_TYPE=float -DFILTER_TYPE=half -DFP32_WEIGHTS=0 "
                     "-DBIAS_TYPE=float"),
              std::string::npos);
    EXPECT_NE(f.find(" -DKROWSW=3 -DKCOLSW=8 -DINOUT_WIDTH=16"), std::string::npos);
    EXPECT_EQ(f.rfind(" -DWINO_PARAMS_OFFSET="), f.find(" -DWINO_PARAMS_OFFSET="));

    ConvolutionKernelRecord record;
    InitMlKernelRecord(record);
    ConvolutionKernelSelection s;
    float priority;
    d.TrialAlgorithmKind = 8;
    SelectWinogradConvKernel(d, record, s.Params, priority, 0.0f);
    s.Kind = 8;
    s.Params[WinogradWord::Fp32Weights] = 1;
    std::string kept;
    BuildConvolutionKernelOptions(s, kept);
    EXPECT_NE(kept.find(" -DFILTER_TYPE=float -DFP32_WEIGHTS=1"), std::string::npos);
    s.Params[WinogradWord::Fp16UnitUsed] = 1;
    std::string half;
    BuildConvolutionKernelOptions(s, half);
    EXPECT_NE(half.find(" -DUNIT_TYPE=half -DINPUT0_TYPE=half -DOUTPUT_TYPE=half -DFILTER_TYPE=half -DFP32_WEIGHTS=0 "
                        "-DBIAS_TYPE=half"),
              std::string::npos);
}

TEST(ConvolutionOptions, KindsWithoutOptionsLeaveTheStringAndKelpCopiesItsOwn)
{
    for (std::uint32_t kind : {0u, 5u, 6u, 7u, 9u, 10u, 12u, 40u}) {
        ConvolutionKernelSelection s;
        s.Kind = kind;
        std::string options = "as passed";
        BuildConvolutionKernelOptions(s, options);
        EXPECT_EQ(options, "as passed") << kind;
    }
    ConvolutionKernelSelection kelp;
    kelp.Kind = ConvolutionAlgorithm::Kelp;
    auto* p = new KelpConvolutionParams;
    p->Options = " -DKELP=1";
    SetKelpParams(kelp, p);
    std::string options = "before";
    BuildConvolutionKernelOptions(kelp, options);
    EXPECT_EQ(options, " -DKELP=1");
    DestroyConvolutionKernelSelection(kelp);
    EXPECT_EQ(KelpParamsOf(kelp), nullptr);
}

TEST(WeightReorderOptions, LayoutKinds)
{
    TensorDesc filter = mctest::Tensor<TensorDesc>({32, 8, 3, 3});
    ReorderedFilterLayout layout;
    DescribeReorderedFilterLayout(layout, filter, 0, ReorderKind::OsIyxOsv16, 0, 0);
    const std::string o = BuildWeightReorderOptions(layout);
    EXPECT_EQ(o.find(" -DINPUT0_SIMPLE=1 -DINPUT0_SIZE_X=3 -DINPUT0_SIZE_Y=3 -DINPUT0_OFFSET=0"), 0u) << o;
    EXPECT_NE(o.find(" -DSUB_GROUP_SIZE=16"), std::string::npos);
    EXPECT_NE(o.find(" -DOUTPUT_LAYOUT_OS_IYX_OSV16"), std::string::npos);
    EXPECT_EQ(Count(o, " -DOUTPUT_SIMPLE=0"), 2u);
    const std::string types = " -DINPUT0_TYPE=float -DOUTPUT_TYPE=float";
    EXPECT_EQ(o.substr(o.size() - types.size()), types);

    const struct {
        std::uint32_t kind;
        std::uint64_t dataType;
        std::uint32_t fp32Weights;
        const char* part;
    } cases[] = {
        {0, 0, 0, " -DOUTPUT_SIMPLE=0 -DOUTPUT_SIZE_Y=3"},
        {0, 0, 0, " -DFP16_UNIT_USED=0 -DOUTPUT_SIMPLE=1 -DINPUT0_TYPE=float"},
        {9, 0, 0, " -DOUTPUT_LAYOUT_IMAGE_2D_WEIGHTS_C1_B_FYX=1 -DINPUT0"},
        {7, 0, 0, " -DOUTPUT_LAYOUT_IMAGE_2D_WEIGHTS_C1_B_FYX=0 -DOUTPUT_LAYOUT_IY_XS_OS_XSV2_OSV8__AO32"},
        {11, 0, 0, " -DSEP_TYPE=8 -DINPUT0_TYPE=float -DOUTPUT_TYPE=half"},
        {10, 0, 1, " -DSEP_TYPE=4 -DINPUT0_TYPE=float -DOUTPUT_TYPE=float"},
        {11, 1, 0, " -DINPUT0_TYPE=half -DOUTPUT_TYPE=half"},
        {13, 0, 0, " -DCONV_TYPE_KELP"},
    };
    for (const auto& c : cases) {
        DescribeReorderedFilterLayout(layout, filter, c.dataType, c.kind, 0, c.fp32Weights);
        EXPECT_NE(BuildWeightReorderOptions(layout).find(c.part), std::string::npos) << c.kind << c.part;
    }
    for (std::uint32_t kind : {12u, 14u, 0xFFFFFFFFu}) {
        layout.Kind = kind;
        try {
            BuildWeightReorderOptions(layout);
            ADD_FAILURE() << kind;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Result(), DXGI_ERROR_UNSUPPORTED);
        }
    }
}

TEST(WeightReorderOptions, KernelTypeNames)
{
    const char* const names[] = {"float", "half", "uint", "int", "ushort", "short", "uchar", "char"};
    for (std::uint64_t t = 0; t < 8; ++t) {
        EXPECT_EQ(GetKernelTypeName(t), names[t]);
    }
    EXPECT_EQ(GetKernelTypeName(8), "unknown");
    EXPECT_EQ(GetKernelTypeName(0x100000000ull), "unknown") << "a high word";
}

}  // namespace
