#include "MlssFixture.h"

#include "mlss/AuxiliaryShaders.h"
#include "mlss/MlssException.h"

namespace mlsstest {
namespace {

using MlssAuxiliary = Registered;

TEST_F(MlssAuxiliary, ReorderToOsIyxOsv16)
{
    WeightReorder reorder(Tensor({64, 3, 3, 3}), 3, context);
    EXPECT_EQ(reorder.GetOutputSize(), 6912u);
    EXPECT_EQ(reorder.GetInputSize(0), 64u * 27 * 4);
    EXPECT_EQ(DispatchOf(reorder).groups[0], 4u);
    EXPECT_EQ(reorder.groupCount[1], 3u);
    EXPECT_EQ(reorder.groupCount[2], 9u);
    EXPECT_EQ(reorder.localSize[0], 16u);
    EXPECT_EQ(reorder.globalSize[0], 64u);
    EXPECT_EQ(reorder.argumentCount, 0u);
    EXPECT_EQ(reorder.record, &GetKernelRegistry()[24]);
    EXPECT_TRUE(Has(Options(reorder), " -DOUTPUT_SIMPLE=0 -DOUTPUT_LAYOUT_IMAGE_2D_WEIGHTS_C1_B_FYX=0 -DOUTPUT_LAYOUT_OS_IYX_OSV16"));
    EXPECT_EQ(KeySize(reorder), 116u);
}

TEST_F(MlssAuxiliary, WinogradReorderWithHalfWeights)
{
    WeightReorder reorder(Tensor({64, 3, 3, 3}), 13, context);
    EXPECT_EQ(reorder.record, &GetKernelRegistry()[26]);
    EXPECT_EQ(reorder.GetOutputSize(), 12288u);
    EXPECT_EQ(KeyWord(reorder, 4 + 23), TypeBit::Float16);
    const std::string options = Options(reorder);
    EXPECT_TRUE(Has(options, " -DSEP_TYPE=8"));
    EXPECT_TRUE(Has(options, " -DINPUT0_TYPE=float -DOUTPUT_TYPE=half"));

    context.EnableWinogradFP16Weight = 0;
    WeightReorder full(Tensor({64, 3, 3, 3}), 13, context);
    EXPECT_EQ(full.GetOutputSize(), 24576u);
    EXPECT_TRUE(Has(Options(full), " -DOUTPUT_TYPE=float"));
}

TEST_F(MlssAuxiliary, ReorderLayoutOptions)
{
    const std::string simple = Options(WeightReorder(Tensor({8, 3, 3, 3}), 0, context));
    const std::size_t zero = simple.find(" -DOUTPUT_SIMPLE=0");
    ASSERT_NE(zero, std::string::npos);
    EXPECT_GT(simple.find(" -DOUTPUT_SIMPLE=1"), zero);
    EXPECT_FALSE(Has(simple, "IMAGE_2D_WEIGHTS_C1_B_FYX=0"));

    // Layouts 9 and 10 pad the output channels to 32; their block sizes differ.
    WeightReorder gemmLike(Tensor({20, 3, 3, 3}), 9, context);
    EXPECT_EQ(KeyWord(gemmLike, 4 + 15), 32u);
    EXPECT_EQ(KeyWord(gemmLike, 4 + 20), 8u);
    EXPECT_EQ(gemmLike.GetOutputSize(), 4u * 3 * 4 * 32 * 3);   // word 16 x word 6, the largest
    EXPECT_EQ(KeyWord(WeightReorder(Tensor({20, 3, 3, 3}, TypeBit::Float16), 10, context), 4 + 20), 16u);
    EXPECT_TRUE(Has(Options(WeightReorder(Tensor({8, 3, 3, 3}, TypeBit::Float16), 10, context)),
                    " -DFP16_UNIT_USED=1 -DOUTPUT_SIMPLE=0"));
}

TEST_F(MlssAuxiliary, ReorderOffsetsEnterKeyAndOptions)
{
    WeightReorder reorder(Tensor({16, 3, 3, 3}), 3, context);
    reorder.SetInputOffset(0, 0x100000007ull);
    reorder.SetInputOffset(1, 99);
    reorder.SetOutputOffset(12);
    EXPECT_EQ(reorder.GetInputOffset(0), 7u);
    EXPECT_EQ(reorder.GetInputOffset(1), 0u);
    EXPECT_EQ(KeyWord(reorder, 4 + 11), 12u);
    EXPECT_TRUE(Has(Options(reorder), " -DINPUT0_OFFSET=7"));
    EXPECT_TRUE(Has(Options(reorder), " -DOUTPUT_OFFSET=12"));
}

TEST_F(MlssAuxiliary, CopyNamesTypesByMetacommandCode)
{
    struct Case {
        std::uint32_t code;
        const char* options;
    };
    for (const Case& c : {Case{0, "-DINPUT0_TYPE=float -DOUTPUT_TYPE=float"}, Case{2, "-DINPUT0_TYPE=unsigned int -DOUTPUT_TYPE=unsigned int"},
                          Case{4, "-DINPUT0_TYPE= -DOUTPUT_TYPE="}, Case{5, "-DINPUT0_TYPE= -DOUTPUT_TYPE="},
                          Case{6, "-DINPUT0_TYPE=uchar -DOUTPUT_TYPE=uchar"}}) {
        MlssTensorInfo t = Tensor({1, 2, 3, 5});
        t.TypeBit = c.code;
        EXPECT_EQ(Options(CopyShader(t)), c.options) << c.code;
    }
    CopyShader copy(Tensor({1, 2, 3, 5}));
    copy.SetInputOffset(0, 4);
    copy.SetOutputOffset(8);
    const Dispatch d = DispatchOf(copy);
    EXPECT_EQ(d.args[0], 30u);
    EXPECT_EQ(d.args[1], 4u);
    EXPECT_EQ(d.args[2], 8u);
    EXPECT_EQ(d.groups[0], 2u);
    EXPECT_EQ(copy.ExtraQuery1(), 1u);
    EXPECT_EQ(KeySize(copy), 24u);
}

TEST_F(MlssAuxiliary, MaskOfAPaddedInput)
{
    MlssConvolutionRequest r = Convolution(1, 3, 224, 224, 16, 3, 3);
    PadInput(r, 1);
    ASSERT_EQ(r.PaddedInput.Stride[2], 226u);
    ASSERT_EQ(r.PaddedInput.Stride[1], 226u * 226);
    MaskShader mask(r);
    EXPECT_EQ(mask.GetOutputSize(), 452u * 4);
    mask.SetOutputOffset(0);
    const Dispatch d = DispatchOf(mask);
    EXPECT_EQ(std::vector<std::uint32_t>(d.args, d.args + 7), (std::vector<std::uint32_t>{452, 1, 225, 227, 451, 0, 0}));
    EXPECT_EQ(Options(mask), "-DMASK_TYPE=uint");
    EXPECT_EQ(KeySize(mask), 24u);
    EXPECT_EQ(KeyWord(mask, 0), 0u);   // no header
    EXPECT_EQ(KeyWord(mask, 4), 1u);

    MlssConvolutionRequest half = Convolution(1, 3, 224, 224, 16, 3, 3, TypeBit::Float16);
    PadInput(half, 1);
    EXPECT_EQ(MaskShader(half).GetOutputSize(), 452u * 2);
    EXPECT_EQ(Options(MaskShader(half)), "-DMASK_TYPE=ushort");
}

TEST_F(MlssAuxiliary, PaddingCopiesIntoThePaddedBuffer)
{
    MlssConvolutionRequest r = Convolution(2, 3, 8, 8, 4, 3, 3);
    PadInput(r, 1);
    Padding padding(r, r.PaddedInput);
    EXPECT_EQ(padding.GetInputSize(1), 2u * 3 * 64 * 4);
    EXPECT_EQ(padding.GetOutputSize(), 2u * 3 * 100 * 4);
    EXPECT_EQ(padding.globalSize[0], 608u);
    EXPECT_EQ(KeySize(padding), 100u);
    const std::string options = Options(padding);
    EXPECT_EQ(options.rfind(" -DINPUT0_WIDTH=8 -DINPUT0_HEIGHT=8 -DINPUT0_FEATURE=3", 0), 0u);
    EXPECT_TRUE(Has(options, " -DOUTPUT_WIDTH=10 -DOUTPUT_HEIGHT=10 -DOUTPUT_FEATURE=3"));
    EXPECT_TRUE(Has(options, " -DSUB_GROUP_SIZE=16 -DLAYOUT_BYXF=0 -DINPUT0_TYPE=float -DOUTPUT_TYPE=float"));
    padding.SetInputOffset(0, 3);
    padding.SetOutputOffset(5);
    EXPECT_EQ(DispatchOf(padding).args[0], 3u);
    EXPECT_EQ(DispatchOf(padding).args[1], 5u);
}

TEST_F(MlssAuxiliary, ExpandToColumns)
{
    MlssConvolutionRequest r = Convolution(1, 4, 6, 6, 8, 3, 3);
    Expand2ColShader expand(r);
    EXPECT_EQ(expand.GetOutputSize(), 6u * 6 * 4 * 9 * 4);
    EXPECT_EQ(expand.globalSize[0], 144u);
    EXPECT_EQ(Options(expand), " -DSUB_GROUP_SIZE=16 -DUNIT_TYPE=float");
    EXPECT_EQ(KeySize(expand), 28u);
    expand.SetInputOffset(2, 9);
    expand.SetInputOffset(0, 7);
    EXPECT_EQ(expand.GetInputOffset(2), 7u);   // one input offset, answered for any index
    const Dispatch d = DispatchOf(expand);
    EXPECT_EQ(std::vector<std::uint32_t>(d.args, d.args + 16),
              (std::vector<std::uint32_t>{4, 6, 6, 3, 3, 0, 0, 1, 1, 1, 1, 8, 6, 6, 7, 0}));
}

TEST_F(MlssAuxiliary, AZeroPitchThrowsTheLibrarysException)
{
    MlssConvolutionRequest r = Convolution(1, 3, 8, 8, 4, 3, 3);
    PadInput(r, 1);
    r.PaddedInput.Stride[2] = 0;
    EXPECT_THROW(MaskShader{r}, MlssException);
    EXPECT_THROW((Padding{r, r.PaddedInput}), MlssException);
}

}  // namespace
}  // namespace mlsstest
