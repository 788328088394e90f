// The GEMM and GEMV kernel choice, their dispatch sizes and argument words, their build options, the
// copy kernel and the GEMM-based convolution, on descriptions as the validation passes them.
#include "MlDescriptions.h"

#include "kernels/MlTexts.h"
#include "mlss/ConvolutionSelection.h"
#include "mlss/GemmKernel.h"
#include "mlss/HelperKernels.h"

#include <gtest/gtest.h>

#include <bit>

namespace {

using namespace mltest;
namespace k = VANTO::kernels::ml_text;
using VANTO::GemmDesc;
using mltest::Gemm;

struct Chosen {
    std::uint32_t result;
    VANTO::MlKernelRecord record;
    VANTO::GemmKernelSelection selection;
    std::uint32_t swapped = 0;
};

// The outputs start zeroed, so a refused description (result 0) can still be inspected without
// reading indeterminate values. A gemmOnly of 1 keeps the choice among the GEMM kernels even where
// a GEMV kernel would replace them.
Chosen Choose(const GemmDesc& d, std::uint32_t gemmOnly = 0)
{
    Chosen c{};
    c.result = VANTO::CreateGemmKernel(d, c.record, c.selection, c.swapped, gemmOnly);
    return c;
}

// Builds the options from the selection alone, which is why a test can change the description,
// choose again and compare strings without looking at the record.
std::string Options(const VANTO::GemmKernelSelection& selection)
{
    std::string options;
    VANTO::BuildGemmKernelOptions(selection, options);
    return options;
}

// The base case of this suite: M 64, N 96, K 48, fp32, no transform and no C. M is a multiple of
// 32 and K a multiple of 16, the two conditions the next test breaks one at a time.
TEST(GemmKernel, AnAlignedFp32ProductTakesTheSpecialisedKernelWithItsGroupsAndFifteenWords)
{
    const Chosen c = Choose(Gemm(64, 96, 48));
    ASSERT_EQ(c.result, 1u);
    EXPECT_EQ(c.selection.Kind, VANTO::GemmKernelKind::Gemm);
    EXPECT_EQ(c.record.source, k::GemmBufferNNSp.data);
    EXPECT_EQ(c.record.sourceLength, 13933u);
    // 96 columns give 3 groups and 64 rows give 2, so a group covers 32 columns by 32 rows here.
    EXPECT_EQ(c.record.threadGroupsX, 3u);
    EXPECT_EQ(c.record.threadGroupsY, 2u);
    EXPECT_EQ(c.record.threadGroupsZ, 1u);
    // The order is what the kernel's scalar arguments depend on: M, N, K, then alpha and beta as
    // raw float bits, then the offsets, then from word 9 the row pitches of A (48), B (96), C (0,
    // as it is absent) and the output (96). K comes again as the last word.
    const std::vector<std::uint32_t> words = {64, 96, 48, std::bit_cast<std::uint32_t>(1.0f), 0, 0, 0, 0, 0,
                                              48, 96, 0,  96, 0, 48};
    EXPECT_EQ(c.record.extraWords, words);
    EXPECT_EQ(c.swapped, 0u);
}

TEST(GemmKernel, TheTransformsChooseTheKernel)
{
    struct Case {
        std::uint64_t m, n, kk, a, b;
        const char* data;
    };
    // The first two rows spoil one size each and fall back from the specialised NN kernel to the
    // plain one. The others keep the good sizes, so their result depends on the transforms alone.
    // A transform value of 2 is neither 0 nor 1 and ends in the TT kernel.
    const Case cases[] = {
        {64, 96, 40, 0, 0, k::GemmBufferNN.data},   // K not a multiple of 16
        {48, 96, 48, 0, 0, k::GemmBufferNN.data},   // M not a multiple of 32
        {64, 96, 48, 0, 1, k::GemmBufferNT.data},
        {64, 96, 48, 1, 0, k::GemmBufferTN.data},
        {64, 96, 48, 1, 1, k::GemmBufferTT.data},
        {64, 96, 48, 0, 2, k::GemmBufferTT.data},   // every other combination
    };
    for (const Case& c : cases) {
        const Chosen chosen = Choose(Gemm(c.m, c.n, c.kk, 0, c.a, c.b));
        ASSERT_EQ(chosen.result, 1u);
        EXPECT_EQ(chosen.record.source, c.data) << c.m << " " << c.kk << " " << c.a << " " << c.b;
    }
}

TEST(GemmKernel, HalfPrecisionNeedsCAndNoTransform)
{
    GemmDesc d = Gemm(64, 96, 48, 1);
    EXPECT_EQ(Choose(d).result, 0u) << "fp16 without C and both operands matrices";
    // C is present from here on, so the refusal after BTransform is set comes from the transform
    // and not from a missing C.
    d.CDesc = Present({1, 1, 64, 96}, 1);
    const Chosen c = Choose(d);
    ASSERT_EQ(c.result, 1u);
    EXPECT_EQ(c.record.source, k::DLGemmGenericNN4x4x8Hhx.data);
    // 96 columns in fours are 24 work items, which round up to 2 groups of 16.
    EXPECT_EQ(c.record.threadGroupsX, (96u / 4 + 15) / 16);
    d.Attributes.BTransform = 1;
    EXPECT_EQ(Choose(d).result, 0u);
    d.Attributes.Precision = 2;
    EXPECT_EQ(Choose(d).result, 0u);
}

TEST(GemmKernel, AMatrixTimesATransposedVectorTakesTheTransposedGemvKernelInFp32Only)
{
    // B is a 1 x 48 row used transposed: a vector. The GEMV choice replaces the NT kernel.
    GemmDesc d = Gemm(64, 1, 48, 0, 0, 1);
    // The product is 64 x 48 times 48 x 1, so K, not M, sets the group count: 48 in pairs is 24.
    // The GEMV argument block is longer than the GEMM one, 24 words against 15, and repeats K at
    // its end.
    const Chosen c = Choose(d);
    ASSERT_EQ(c.result, 1u);
    EXPECT_EQ(c.selection.Kind, VANTO::GemmKernelKind::Gemv);
    EXPECT_EQ(c.record.source, k::GemvTSubgroup16x2FfSimd16.data);
    EXPECT_EQ(c.record.threadGroupsY, 24u) << "(48 - 1) / 2 + 1";
    ASSERT_EQ(c.record.extraWords.size(), 24u);
    EXPECT_EQ(c.record.extraWords[0], 64u);
    EXPECT_EQ(c.record.extraWords[1], 48u);
    EXPECT_EQ(c.record.extraWords[2], 48u);
    EXPECT_EQ(c.record.extraWords[23], 48u);
    // The same description with gemmOnly set shows that the transposed GEMV kernel is a
    // replacement for a valid GEMM choice, not a fallback for a missing one.
    EXPECT_EQ(Choose(d, 1).record.source, k::GemmBufferNT.data) << "GEMM only: the NT kernel stays";

    d = Gemm(64, 1, 48, 1, 0, 1);
    EXPECT_EQ(Choose(d).result, 0u) << "fp16: no GEMV kernel, and no GEMM kernel without C";
    d.CDesc = Present({1, 1, 64, 1}, 1);
    EXPECT_EQ(Choose(d).result, 0u) << "fp16 with a transform has no GEMM kernel either";
}

TEST(GemmKernel, AVectorOperandTakesTheNKernelAndAVectorTimesAMatrixSwaps)
{
    Chosen c = Choose(Gemm(64, 1, 48));   // B a column: not a matrix
    ASSERT_EQ(c.result, 1u);
    EXPECT_EQ(c.record.source, k::GemvNSubgroup1x64FfSimd16.data);
    // One group per row of A, unlike the transposed kernel above, whose groups run along K.
    EXPECT_EQ(c.record.threadGroupsY, 64u);
    EXPECT_EQ(c.swapped, 0u);

    GemmDesc half = Gemm(64, 1, 48, 1);
    c = Choose(half);
    ASSERT_EQ(c.result, 1u);
    EXPECT_EQ(c.record.source, k::GemvNSubgroup1x64OddHhSimd16.data);

    // A a row vector, B a transposed matrix: the product B x A with the operands exchanged.
    GemmDesc swapped = Gemm(1, 32, 48, 0, 0, 1);
    // Transposing the whole product turns A x B^T into B x A^T. B is stored as 32 x 48, so the
    // exchanged product has 32 rows and one column, and words 0 and 1 read 32 and 1 although the
    // description has M 1 and N 32. A caller has to bind the buffers according to the swapped
    // flag.
    c = Choose(swapped);
    ASSERT_EQ(c.result, 1u);
    EXPECT_EQ(c.swapped, 1u);
    EXPECT_EQ(c.record.source, k::GemvNSubgroup1x64FfSimd16.data);
    EXPECT_EQ(c.record.extraWords[0], 32u);
    EXPECT_EQ(c.record.extraWords[1], 1u);
    EXPECT_EQ(c.record.extraWords[9], 48u) << "the first operand is B: its row pitch";
    EXPECT_EQ(c.record.extraWords[10], 1u) << "A's innermost stride";
}

TEST(GemmKernel, OptionsFollowAlphaBetaAndTheActivation)
{
    GemmDesc d = Gemm(64, 96, 48);
    // ALPHA and BETA are flags, not values: ALPHA=1 says that alpha equals 1, and BETA=1 says that
    // beta differs from 0. The values themselves travel in the argument words, so alpha 2 and
    // alpha 3 give the same text.
    EXPECT_EQ(Options(Choose(d).selection), " -DSUB_GROUP_SIZE=8 -DFP16_UNIT_USED=0 -DLWG_WIDTH=8 -DLWG_DEPTH=1"
                                            " -DC_TERM=0 -DALPHA=1 -DBETA=0 -DC_TERM_X_VALUE_BROADCASTED=0");
    d.Attributes.Alpha = 2.0f;
    d.Attributes.Beta = 0.5f;
    d.Attributes.Activation = {0, {0.5f, 0.0f}, 0};   // ELU
    d.CDesc = Present({1, 1, 64, 96});
    // A zero innermost stride makes all 96 columns of a row read the same element of C, which is
    // what turns the broadcast option on.
    d.CDesc.Stride[3] = 0;   // one value per row, broadcast along X
    const std::string options = Options(Choose(d).selection);
    EXPECT_NE(options.find(" -DALPHA=0 -DBETA=1"), std::string::npos) << options;
    EXPECT_NE(options.find(" -DACTIVATION_FUNCTION_ELU -DNL_M=0.5 -DNL_N=0 -DC_TERM=1"), std::string::npos) << options;
    EXPECT_NE(options.find(" -DC_TERM_X_VALUE_BROADCASTED=1"), std::string::npos) << options;

    // The bit pattern is a quiet NaN. It compares unequal to both 1 and 0, so it must take the
    // general path for alpha and keep the beta term; a test written as "less or greater" would
    // drop it.
    d.Attributes.Alpha = std::bit_cast<float>(0x7FC00000u);
    d.Attributes.Beta = d.Attributes.Alpha;
    EXPECT_NE(Options(Choose(d).selection).find(" -DALPHA=0 -DBETA=1"), std::string::npos) << "NaN";

    // The GEMV options leave out the sub-group, work-group and broadcast defines that the GEMM
    // kernels need.
    const Chosen gemv = Choose(Gemm(64, 1, 48));
    EXPECT_EQ(Options(gemv.selection), " -DC_TERM=0 -DALPHA=1 -DBETA=0");
    // A default selection stands for no kernel chosen. The builder must then leave the caller's
    // string as it was.
    std::string kept = "kept";
    VANTO::BuildGemmKernelOptions(VANTO::GemmKernelSelection{}, kept);
    EXPECT_EQ(kept, "kept");
}

TEST(GemmKernel, ManagedOperandsAreOffsetInThePersistentResourceInTheOrderCAB)
{
    // Managed tensors share one persistent resource, so their offsets are running sums in
    // elements. C takes 64 x 96 = 6144 elements and puts A at 6144; A takes 64 x 48 = 3072 more,
    // 12288 bytes and so aligned too, and puts B at 9216.
    GemmDesc d = Gemm(64, 96, 48);
    d.CDesc = Present({1, 1, 64, 96});
    d.CDesc.Flags = d.ADesc.Flags = d.BDesc.Flags = VANTO::kTensorFlagManaged;
    std::uint32_t words[VANTO::kGemmArgWords];
    VANTO::FillGemmArgWords(words, d);
    EXPECT_EQ(words[5], 64u * 96) << "A after C (6144 elements, 24576 bytes: already 64-aligned)";
    EXPECT_EQ(words[6], 64u * 96 + 64 * 48) << "B after C and A";
    EXPECT_EQ(words[4], std::bit_cast<std::uint32_t>(0.0f));
    EXPECT_EQ(words[11], 96u);

    // With C no longer managed it takes no room, and A moves to offset 0. The new A holds 15
    // floats, 60 bytes, which round up to 64 bytes, so B starts at element 16 and not 15.
    d.CDesc.Flags = 0;
    d.ADesc = Nchw({1, 1, 3, 5});   // 15 floats round up to 64 bytes
    // The assignment above replaced the whole description, its flags included, so the flag has to
    // be set again.
    d.ADesc.Flags = VANTO::kTensorFlagManaged;
    VANTO::FillGemmArgWords(words, d);
    EXPECT_EQ(words[5], 0u);
    EXPECT_EQ(words[6], 16u);
}

TEST(GemmKernel, ShapesOfOtherDimensionCountsReadNoFurtherThanTheArrays)
{
    GemmDesc d = Gemm(64, 96, 48);
    // 0 and 1 leave no row or no column dimension, where an index such as count - 2 would wrap
    // around; 6 and the largest 64-bit value would run past the sizes if used as an index. Whether
    // a kernel is found is left open.
    for (std::uint64_t count : {0ull, 1ull, 6ull, ~0ull}) {
        d.ADesc.DimensionCount = d.BDesc.DimensionCount = d.OutputDesc.DimensionCount = count;
        Chosen c = Choose(d);   // no crash and no read past the sizes (sanitizers)
        EXPECT_LE(c.result, 1u);
    }
}

TEST(GemmShapes, TheTunedKernelsHeuristics)
{
    struct Case {
        std::uint64_t m, n, kk;
        bool fits2x16x4, fits2x16, fits1x16;
    };
    // The predicates are not exclusive: 512 x 512 with K 2048 fits both 2x16x4 and 2x16, so the
    // order in which a caller asks them decides the kernel. The last row fits none of them, which
    // a caller must handle as well.
    const Case cases[] = {
        {64, 784, 192, false, false, false},   // excluded from 2x16x4 exactly
        {64, 800, 192, true, false, false},
        {32, 784, 64, false, true, false},
        {256, 400, 256, false, true, false},
        {1024, 256, 256, true, false, false},
        {512, 512, 2048, true, true, false},
        {100, 730, 100, false, false, true},   // N not a multiple of 16
        {100, 200, 50, false, false, true},
        {64, 100, 64, false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VANTO::GemmShapeFits2x16x4(c.m, c.n, c.kk), c.fits2x16x4) << c.m << " " << c.n << " " << c.kk;
        EXPECT_EQ(VANTO::GemmShapeFits2x16(c.m, c.n, c.kk), c.fits2x16) << c.m << " " << c.n << " " << c.kk;
        EXPECT_EQ(VANTO::GemmShapeFits1x16(c.m, c.n, c.kk), c.fits1x16) << c.m << " " << c.n << " " << c.kk;
    }
}

// A batch-1 convolution over a 16 x 14 x 14 input with 32 output channels.
VANTO::ConvolutionDesc Convolution(std::uint64_t filter, std::uint64_t padding = 0)
{
    VANTO::ConvolutionDesc d{};
    // Holds for stride 1 and dilation 1, as set below: a 3 x 3 filter without padding gives 12, a
    // 1 x 1 filter gives 14, or 16 with padding 1. The arithmetic is unsigned, so the filter must
    // not exceed the padded input.
    const std::uint64_t out = 14 + 2 * padding - filter + 1;
    d.InputDesc = Nchw({1, 16, 14, 14});
    d.FilterDesc = Nchw({32, 16, filter, filter});
    d.BiasDesc = Present({1, 32, 1, 1});
    d.OutputDesc = Nchw({1, 32, out, out});
    VANTO::ConvolutionAttributes& a = d.Attributes;
    a.Mode = 1;
    a.Stride[0] = a.Stride[1] = 1;
    a.Dilation[0] = a.Dilation[1] = 1;
    a.StartPadding[0] = a.StartPadding[1] = padding;
    a.EndPadding[0] = a.EndPadding[1] = padding;
    a.DimensionCount = 2;
    a.GroupCount = 1;
    a.Activation.IsNull = 1;
    // Has to agree with the padding amounts, since it is a separate field that nothing here
    // derives for the caller.
    d.PaddingRequired = padding != 0 ? 1 : 0;
    return d;
}

TEST(GemmBasedConvolution, TheProductOfFilterAndColumnsWithTheBiasBroadcast)
{
    const VANTO::ConvolutionDesc conv = Convolution(3);
    GemmDesc g;
    VANTO::BuildGemmDescFromConvolution(g, conv);
    // A is the filter as a matrix: 32 output channels by 16 x 3 x 3 = 144 weights. B has 144 rows
    // for the same weights, and its 144 columns are the 12 x 12 output positions; the two numbers
    // are equal by chance.
    EXPECT_EQ((std::array<std::uint64_t, 4>{g.ADesc.Size[0], g.ADesc.Size[1], g.ADesc.Size[2], g.ADesc.Size[3]}),
              (std::array<std::uint64_t, 4>{1, 1, 32, 144}));
    EXPECT_EQ(g.BDesc.Size[2], 144u);
    EXPECT_EQ(g.BDesc.Size[3], 144u) << "12 x 12 output columns";
    EXPECT_EQ(g.OutputDesc.Size[2], 32u);
    EXPECT_EQ((std::array<std::uint64_t, 4>{g.ADesc.Stride[0], g.ADesc.Stride[1], g.ADesc.Stride[2], g.ADesc.Stride[3]}),
              (std::array<std::uint64_t, 4>{32 * 144, 32 * 144, 144, 1}));
    EXPECT_EQ(g.CDesc.IsNull, 0u);
    // The bias moves on by its channel stride for each of the 32 rows and stays put along the
    // columns, so one bias value serves all output positions of its channel.
    EXPECT_EQ((std::array<std::uint64_t, 4>{g.CDesc.Stride[0], g.CDesc.Stride[1], g.CDesc.Stride[2], g.CDesc.Stride[3]}),
              (std::array<std::uint64_t, 4>{0, 0, conv.BiasDesc.Stride[1], 0}));
    EXPECT_EQ(g.CDesc.Size[2], 32u);
    EXPECT_EQ(g.Attributes.Alpha, 1.0f);
    EXPECT_EQ(g.Attributes.Beta, 1.0f);

    // g is reused on purpose: the builder must mark C as absent itself rather than leave the bias
    // of the previous call in place.
    VANTO::ConvolutionDesc noBias = conv;
    noBias.BiasDesc.IsNull = 1;
    VANTO::BuildGemmDescFromConvolution(g, noBias);
    EXPECT_EQ(g.CDesc.IsNull, 1u);
}

TEST(GemmBasedConvolution, AThreeByThreeFilterExpandsToColumnsAPlainOneByOneDoesNot)
{
    struct Case {
        std::uint64_t filter, padding;
        std::uint32_t transform;
    };
    // A 1 x 1 filter without padding can use the input as the matrix directly. With padding 1 the
    // output is 16 x 16 while the input is 14 x 14, so the columns have to be built first, just as
    // for a 3 x 3 filter.
    for (const Case& c : {Case{3, 0, 1}, Case{1, 0, 0}, Case{1, 1, 1}}) {
        VANTO::ConvolutionKernelRecord conv;
        VANTO::ConvolutionKernelSelection selection;
        const VANTO::ConvolutionDesc desc = Convolution(c.filter, c.padding);
        ASSERT_EQ(VANTO::CreateGemmBasedConvolutionKernel(desc, conv, selection), 1u);
        EXPECT_EQ(selection.Kind, VANTO::ConvolutionAlgorithm::GemmBased);
        EXPECT_EQ(conv.inputTransformKind, c.transform) << c.filter << "x" << c.filter << " padding " << c.padding;
        EXPECT_EQ(VANTO::IsPlain1x1Convolution(desc), c.transform == 0 ? 1u : 0u);
        EXPECT_EQ(conv.reorderKind, 0u);
        EXPECT_EQ(conv.extraWords.size(), VANTO::kGemmArgWords);
        EXPECT_NE(conv.source, nullptr);
    }
}

TEST(GemmBasedConvolution, AManagedFilterTakesATunedKernelWhereTheShapeFits)
{
    // The helper supplies the attributes; the shapes are replaced below. With stride 1 and no
    // padding a 1 x 1 filter keeps 28 x 28, so the output matches the input and N is 28 x 28 =
    // 784.
    VANTO::ConvolutionDesc desc = Convolution(1);
    desc.InputDesc = Nchw({1, 64, 28, 28});
    desc.FilterDesc = Nchw({64, 64, 1, 1});
    desc.FilterDesc.Flags = VANTO::kTensorFlagManaged;
    desc.OutputDesc = Nchw({1, 64, 28, 28});
    desc.BiasDesc.IsNull = 1;
    VANTO::ConvolutionKernelRecord conv;
    VANTO::ConvolutionKernelSelection selection;
    ASSERT_EQ(VANTO::CreateGemmBasedConvolutionKernel(desc, conv, selection), 1u);
    EXPECT_EQ(conv.source, k::GemmNN2x16x4Ff.data) << "M 64, N 784, K 64";
    // 784 columns in pairs are 392 work items, which is exactly 49 groups of 8.
    EXPECT_EQ(conv.threadGroupsX, (784u / 2 + 7) / 8);
}

TEST(CopyKernel, SpansTheTensorInGroupsOfSixteen)
{
    VANTO::MlKernelRecord record;
    std::string options;
    TensorDesc t = Nchw({1, 1, 1, 17});
    ASSERT_EQ(VANTO::SetCopyKernelSource(t, record, options), 1u);
    EXPECT_EQ(record.source, k::Copy.data);
    EXPECT_EQ(record.threadGroupsX, 2u);
    EXPECT_EQ(record.extraWords, (std::vector<std::uint32_t>{17, 0, 0}));
    EXPECT_EQ(options, " -DINPUT0_TYPE=float -DOUTPUT_TYPE=float");
    // Cleared before the next call so that the comparison covers what that call alone writes.
    options.clear();
    t.DataType = 1;
    VANTO::SetCopyKernelSource(t, record, options);
    EXPECT_EQ(options, " -DINPUT0_TYPE=half -DOUTPUT_TYPE=half");
    const std::uint64_t hash = record.sourceHash;
    options.clear();
    // variantFlag is an input carried in the record: it must be set before the call, which then
    // picks the binary for the data type, still half here. The hash is compared with the one kept
    // from the text, because the set-up hashes the text in both cases.
    record.variantFlag = 1;
    VANTO::SetCopyKernelSource(t, record, options);
    EXPECT_EQ(options, " -clbin");
    EXPECT_EQ(record.sourceLength, 1976u);
    EXPECT_EQ(record.sourceHash, hash) << "the text and its binaries share a hash";
}

}  // namespace
