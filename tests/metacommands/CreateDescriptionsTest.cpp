/*
 * Exercises the functions that copy, convert and normalise the creation descriptors of
 * convolution, GEMM, pooling, MVN and LSTM. Tests fill a descriptor or raw block by hand, run one
 * of these functions and compare the derived strides, sizes, transforms and padding with worked
 * values. Legacy layouts are converted into the current ones first; for convolution, normalising
 * is a separate call, whereas the GEMM and pooling initialisers do it themselves. The closing test
 * feeds impossible dimension counts through all of these paths and relies mostly on a sanitizer
 * build to notice stray accesses.
 */
#include "metacommands/CreateDescriptions.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

namespace mctest {
namespace {

using namespace VANTO;

// The dimension count comes from sizes alone, and entries past the given lists keep their old
// values. Nothing checks the lengths, so neither list may be longer than the arrays in TensorDesc.
void Shape(TensorDesc& t, std::initializer_list<std::uint64_t> sizes, std::initializer_list<std::uint64_t> strides)
{
    t.DimensionCount = sizes.size();
    std::copy(sizes.begin(), sizes.end(), t.Size);
    std::copy(strides.begin(), strides.end(), t.Stride);
    std::fill(std::begin(t.StrideAlignment), std::end(t.StrideAlignment), 1);
}

// Lets tests compare floats by representation, since a NaN never compares equal to itself. The
// memcpy avoids reading a float through an integer pointer.
std::uint32_t Bits(float f)
{
    std::uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

float FromBits(std::uint32_t u)
{
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}

// The exponent bits are all ones and the top fraction bit is clear, which makes this a signalling
// NaN. Float arithmetic may quieten it by setting that bit, so finding the exact pattern again
// shows that the value was moved untouched.
constexpr std::uint32_t kSignallingNan = 0x7F800001;

// A 2-channel convolution: 3x3 filter, unit stride and dilation, input and output as given.
ConvolutionDesc Convolution(std::initializer_list<std::uint64_t> inSizes, std::initializer_list<std::uint64_t> inStrides,
                            std::uint64_t outH, std::uint64_t outW)
{
    // Value-initialised, so paddings and derived fields such as FilterSizeX and PaddingRequired
    // start at 0. Filter and output get packed strides, for example {36, 9, 3, 1} for a 3 by 3
    // output; just the input strides are left to the caller.
    ConvolutionDesc d{};
    Shape(d.InputDesc, inSizes, inStrides);
    Shape(d.FilterDesc, {4, 2, 3, 3}, {18, 9, 3, 1});
    d.BiasDesc.IsNull = 1;
    Shape(d.OutputDesc, {1, 4, outH, outW}, {4 * outH * outW, outH * outW, outW, 1});
    d.Attributes.Mode = 1;
    d.Attributes.DimensionCount = 2;
    d.Attributes.GroupCount = 1;
    // Fills three entries although two dimensions are declared, so a test can switch to three by
    // changing DimensionCount alone.
    for (unsigned i = 0; i < 3; ++i) {
        d.Attributes.Stride[i] = d.Attributes.Dilation[i] = 1;
    }
    return d;
}

TEST(ConvolutionPadding, AnInputCoveringWhatTheFilterReadsNeedsNoPaddedCopy)
{
    // Three outputs at unit stride under a filter of 3 read (3 - 1) + (3 - 1) + 1 = 5 rows and
    // columns, which is exactly the input size.
    ConvolutionDesc d = Convolution({1, 2, 5, 5}, {50, 25, 5, 1}, 3, 3);
    NormalizeConvolutionDesc(d);
    EXPECT_EQ(d.FilterSizeX, 3u);
    EXPECT_EQ(d.FilterSizeY, 3u);
    EXPECT_EQ(d.FilterSizeZ, 1u);
    EXPECT_EQ(d.PaddingRequired, 0u);
}

TEST(ConvolutionPadding, StartPaddingMakesAPaddedCopyWithPackedStrides)
{
    ConvolutionDesc d = Convolution({1, 2, 5, 5}, {50, 25, 5, 1}, 3, 3);
    // The copy has 5 + 1 = 6 rows of 5 elements, so a channel takes 30 and two channels take 60.
    d.Attributes.StartPadding[0] = 1;
    NormalizeConvolutionDesc(d);
    EXPECT_EQ(d.PaddingRequired, 1u);   // Hneed is 4, the copy 6 rows of 5
    const std::uint64_t strides[] = {2 * 30, 30, 5, 1};
    EXPECT_TRUE(std::equal(strides, strides + 4, d.PaddedInputDesc.Stride));
    // The padded descriptor keeps the sizes of the input; the extra row shows up in the strides
    // alone.
    EXPECT_TRUE(std::equal(d.InputDesc.Size, d.InputDesc.Size + 5, d.PaddedInputDesc.Size));
    EXPECT_EQ(d.PaddedInputDesc.DataType, d.InputDesc.DataType);
}

TEST(ConvolutionPadding, ARowPitchWideEnoughNeedsNoPaddedCopy)
{
    // The kernel reads 6 columns of a 5-wide input whose rows are 8 apart.
    ConvolutionDesc d = Convolution({1, 2, 5, 5}, {80, 40, 8, 1}, 3, 4);
    // The 6 columns come from (4 - 1) + (3 - 1) + 1. A row pitch of 8 covers them, so reading past
    // column 5 stays within the row's own pitch.
    NormalizeConvolutionDesc(d);
    EXPECT_EQ(d.PaddingRequired, 0u);
    // The same sizes with packed rows: a pitch of 5 is less than 6, so a copy is needed and its
    // rows are 6 wide.
    d = Convolution({1, 2, 5, 5}, {50, 25, 5, 1}, 3, 4);
    NormalizeConvolutionDesc(d);
    EXPECT_EQ(d.PaddingRequired, 1u);
    EXPECT_EQ(d.PaddedInputDesc.Stride[2], 6u);
}

TEST(ConvolutionPadding, ABroadcastInputIsCopied)
{
    ConvolutionDesc d = Convolution({1, 2, 5, 5}, {0, 25, 5, 1}, 3, 3);
    // With two batches, the zero stride puts both on the same elements. The spatial sizes would
    // fit as they are, so the broadcast alone forces the copy.
    d.InputDesc.Size[0] = 2;
    NormalizeConvolutionDesc(d);
    EXPECT_EQ(d.PaddingRequired, 1u);
}

// An input whose row stride stays 0 (no layout fits, so nothing fills it in): the rows per channel are
// taken as none instead of dividing by zero.
TEST(ConvolutionPadding, AZeroRowStrideNeedsAPaddedCopy)
{
    ConvolutionDesc d = Convolution({2, 3, 1, 5}, {1, 60, 0, 5}, 1, 3);
    // Guards the premise: were a layout recognised, normalising could fill in the row stride and
    // the test would no longer reach the zero case.
    ASSERT_EQ(d.InputDesc.GetLayout(), TensorLayout::None);
    NormalizeConvolutionDesc(d);
    EXPECT_EQ(d.InputDesc.Stride[2], 0u);
    EXPECT_EQ(d.PaddingRequired, 1u);
}

TEST(ConvolutionNormalization, ThreeSpatialDimensionsTakeTheFilterDepth)
{
    ConvolutionDesc d = Convolution({1, 2, 5, 5}, {50, 25, 5, 1}, 3, 3);
    // The last three sizes are depth, height and width, so {7, 3, 5} must land in Z, Y and X in
    // that order; three different values expose a swap.
    Shape(d.FilterDesc, {4, 2, 7, 3, 5}, {210, 105, 15, 5, 1});
    d.Attributes.DimensionCount = 3;
    NormalizeConvolutionDesc(d);
    EXPECT_EQ(d.FilterSizeZ, 7u);
    EXPECT_EQ(d.FilterSizeY, 3u);
    EXPECT_EQ(d.FilterSizeX, 5u);
    // A filter without dimensions leaves the sizes as they were.
    d.FilterDesc.DimensionCount = 0;
    // A marker that differs from the 5 derived before, so a recomputed or cleared size would be
    // noticed.
    d.FilterSizeX = 11;
    NormalizeConvolutionDesc(d);
    EXPECT_EQ(d.FilterSizeX, 11u);
    // The bias is normalised only when present.
    Shape(d.BiasDesc, {1, 4, 1, 1}, {4, 1, 0, 0});
    // IsNull is still 1 from the helper, so the zero strides of the bias must survive this call.
    NormalizeConvolutionDesc(d);
    EXPECT_EQ(d.BiasDesc.Stride[3], 0u);
    // Marked present, the same bias gets its missing stride of 1.
    d.BiasDesc.IsNull = 0;
    NormalizeConvolutionDesc(d);
    EXPECT_EQ(d.BiasDesc.Stride[3], 1u);
}

// One row of the transform table: the operand as given, and the sizes, strides and transform
// expected after normalising. Vectors let rows have from two to five dimensions.
struct TransformCase {
    const char* name;
    std::vector<std::uint64_t> sizes, strides;
    std::uint64_t transform;
    std::vector<std::uint64_t> wantSizes, wantStrides;
    std::uint64_t wantTransform;
};

// A transposed vector can be read without a transpose by swapping its last two dimensions. In
// "column with strides" the element stride 2 moves innermost and the row stride becomes 6 * 2 =
// 12, with the outer strides following from it; the stride 5 of the unit dimension is dropped.
// Real matrices, transform values other than 1, and operands of two or three dimensions must come
// back unchanged.
TEST(GemmTransforms, TransposedVectorsBecomeUntransposedViews)
{
    const TransformCase cases[] = {
        {"row vector", {1, 1, 1, 6}, {6, 6, 6, 1}, 1, {1, 1, 6, 1}, {6, 6, 1, 1}, 0},
        {"column vector", {1, 1, 6, 1}, {6, 6, 1, 1}, 1, {1, 1, 1, 6}, {6, 6, 6, 1}, 0},
        {"column with strides", {2, 1, 6, 1}, {6, 6, 2, 5}, 1, {2, 1, 1, 6}, {12, 12, 12, 2}, 0},
        {"5D row vector", {1, 2, 1, 1, 6}, {12, 6, 6, 6, 1}, 1, {1, 2, 1, 6, 1}, {12, 6, 6, 1, 1}, 0},
        {"matrix", {1, 1, 3, 6}, {18, 18, 6, 1}, 1, {1, 1, 3, 6}, {18, 18, 6, 1}, 1},
        {"not transposed", {1, 1, 1, 6}, {6, 6, 6, 1}, 0, {1, 1, 1, 6}, {6, 6, 6, 1}, 0},
        {"other transform value", {1, 1, 1, 6}, {6, 6, 6, 1}, 2, {1, 1, 1, 6}, {6, 6, 6, 1}, 2},
        {"two dimensions", {1, 6}, {6, 1}, 1, {1, 6}, {6, 1}, 1},
        {"three dimensions", {1, 1, 6}, {6, 6, 1}, 1, {1, 1, 6}, {6, 6, 1}, 1},
    };
    for (const TransformCase& c : cases) {
        // Each row runs once on A and once on B, as both operands follow the same rules. The
        // references select the side, and the 0 or 1 printed after the name tells which one
        // failed.
        for (bool b : {false, true}) {
            GemmDesc d{};
            TensorDesc& operand = b ? d.BDesc : d.ADesc;
            std::uint64_t& transform = b ? d.Attributes.BTransform : d.Attributes.ATransform;
            operand.DimensionCount = c.sizes.size();
            std::copy(c.sizes.begin(), c.sizes.end(), operand.Size);
            std::copy(c.strides.begin(), c.strides.end(), operand.Stride);
            transform = c.transform;
            NormalizeGemmTransforms(d);
            EXPECT_TRUE(std::equal(c.wantSizes.begin(), c.wantSizes.end(), operand.Size)) << c.name << b;
            EXPECT_TRUE(std::equal(c.wantStrides.begin(), c.wantStrides.end(), operand.Stride)) << c.name << b;
            EXPECT_EQ(transform, c.wantTransform) << c.name << b;
        }
    }
}

TEST(LegacyConversions, AnAbsentBiasKeepsIsNullAndItsFields)
{
    // The bias is absent yet filled in, to show that conversion copies its fields regardless of
    // IsNull, unlike normalising, which skips an absent tensor.
    LegacyConvolutionDesc in{};
    in.DescBias.IsNull = 1;
    in.DescBias.DataType = 1;
    in.DescBias.DimensionCount = 4;
    const std::uint64_t sizes[] = {1, 8, 1, 1}, strides[] = {8, 1, 1, 1};
    std::copy(std::begin(sizes), std::end(sizes), in.DescBias.Size);
    std::copy(std::begin(strides), std::end(strides), in.DescBias.Stride);
    in.Mode = 1;
    in.Precision = 1;
    // The arrays are probed at different positions with different values, so a conversion that
    // mixed up two of them or stopped short would fail.
    in.Dilation[1] = 2;
    in.EndPadding[2] = 3;
    in.DimensionCount = 2;
    in.OutputPadding[4] = 5;
    in.GroupCount = 6;
    in.Activation = {14, {FromBits(kSignallingNan), 2.5f}, 0};
    in.BindFlags = 1;
    ConvolutionDesc out{};
    ConvertLegacyConvolutionDesc(out, in);
    EXPECT_EQ(out.BiasDesc.IsNull, 1u);
    EXPECT_EQ(out.BiasDesc.DataType, 1u);
    EXPECT_EQ(out.BiasDesc.Size[1], 8u);
    // Not set in the input but derived: the last of the 8 elements sits at offset 7 * 1, so the
    // tensor spans 8.
    EXPECT_EQ(out.BiasDesc.PhysicalSizeInElements, 8u);
    EXPECT_EQ(out.BiasDesc.StrideAlignment[0], 1u);
    // The input tensor was left zeroed, so the alignment of 4 is supplied by the conversion
    // itself.
    EXPECT_EQ(out.InputDesc.BaseAlignmentInBytes, 4u);
    EXPECT_EQ(out.Attributes.Mode, 1u);
    EXPECT_EQ(out.Attributes.Precision, 1u);
    EXPECT_EQ(out.Attributes.Dilation[1], 2u);
    EXPECT_EQ(out.Attributes.EndPadding[2], 3u);
    EXPECT_EQ(out.Attributes.DimensionCount, 2u);
    EXPECT_EQ(out.Attributes.OutputPadding[4], 5u);
    EXPECT_EQ(out.Attributes.GroupCount, 6u);
    EXPECT_EQ(out.Attributes.Activation.Function, 14u);
    EXPECT_EQ(Bits(out.Attributes.Activation.Params.first), kSignallingNan);   // moved as bits
    EXPECT_EQ(out.Attributes.BindFlags, 1u);
    EXPECT_EQ(out.PaddingRequired, 0u);   // the conversion derives nothing
}

TEST(LegacyConversions, GemmFieldsMoveToTheirCurrentNamesAndNormalise)
{
    LegacyGemmDesc in{};
    in.DescA.DimensionCount = 4;
    const std::uint64_t sizes[] = {1, 1, 1, 6}, strides[] = {6, 6, 6, 1};
    std::copy(std::begin(sizes), std::end(sizes), in.DescA.Size);
    std::copy(std::begin(strides), std::end(strides), in.DescA.Stride);
    in.DescC.IsNull = 1;
    // Both transforms are requested, but A alone is a vector of four dimensions, so it alone can
    // be rewritten; B keeps its flag.
    in.TransA = 1;
    in.TransB = 1;
    in.Alpha = FromBits(kSignallingNan);
    in.Beta = 0.5f;
    in.Activation.IsNull = 1;
    in.BindFlags = 1;
    GemmDesc out{};
    InitGemmDescFromLegacy(out, in);
    EXPECT_EQ(Bits(out.Attributes.Alpha), kSignallingNan);
    EXPECT_EQ(out.Attributes.Beta, 0.5f);
    EXPECT_EQ(out.Attributes.Activation.IsNull, 1u);
    EXPECT_EQ(out.Attributes.BindFlags, 1u);
    EXPECT_EQ(out.CDesc.IsNull, 1u);
    EXPECT_EQ(out.Attributes.ATransform, 0u);   // the row vector became a column view
    EXPECT_EQ(out.ADesc.Size[2], 6u);
    EXPECT_EQ(out.Attributes.BTransform, 1u);   // B has no dimensions
}

TEST(LegacyConversions, PoolingConvertsAndNormalises)
{
    LegacyPoolingDesc in{};
    in.Function = 2;
    in.DescIn.DimensionCount = 4;
    // The two unit dimensions come with stride 0, which normalising must replace by 1 as part of
    // the initialiser.
    const std::uint64_t sizes[] = {2, 3, 1, 1}, strides[] = {3, 1, 0, 0};
    std::copy(std::begin(sizes), std::end(sizes), in.DescIn.Size);
    std::copy(std::begin(strides), std::end(strides), in.DescIn.Stride);
    in.WindowSize[0] = 3;
    in.EndPadding[1] = 1;
    in.DimensionCount = 2;
    PoolingDesc out{};
    InitPoolingDescFromLegacy(out, in);
    EXPECT_EQ(out.Attributes.Function, 2u);
    EXPECT_EQ(out.Attributes.WindowSize[0], 3u);
    EXPECT_EQ(out.Attributes.EndPadding[1], 1u);
    EXPECT_EQ(out.Attributes.DimensionCount, 2u);
    EXPECT_EQ(out.InputDesc.Stride[3], 1u);
    EXPECT_EQ(out.InputDesc.Stride[2], 1u);
}

// A block of the runtime at an address that is not 4-byte aligned, every byte distinct.
template <typename Desc>
std::vector<std::uint8_t> PatternBlock(std::size_t& offset)
{
    // Handed back so the caller can find the start of the block inside the vector, whose first
    // byte is left unused.
    offset = 1;
    std::vector<std::uint8_t> bytes(sizeof(Desc) + offset);
    for (std::size_t i = 0; i < sizeof(Desc); ++i) {
        // Neighbouring bytes differ by 7, so a copy shifted by one byte would not match.
        bytes[offset + i] = std::uint8_t(i * 7 + 3);
    }
    return bytes;
}

TEST(BlockCopies, AnMvnBlockIsKeptByteForByteWithItsUnalignedActivation)
{
    std::size_t offset;
    std::vector<std::uint8_t> block = PatternBlock<MvnDesc>(offset);
    const std::uint64_t function = 0x0000000100000004ull;   // a high word: named NONE, no parameters
    // The position of the activation function within MvnDesc, as the comparison with Function
    // below confirms. It is not a multiple of 8, and the block itself starts at an odd offset,
    // hence the memcpy in place of a 64-bit store.
    std::memcpy(&block[offset + 684], &function, sizeof function);
    auto out = std::make_unique<MvnDesc>();
    CopyMvnDesc(*out, &block[offset]);   // the pattern's counts are far above 5: nothing normalises
    // Compares the whole structure, so this holds only while normalising leaves the block alone.
    EXPECT_EQ(std::memcmp(out.get(), &block[offset], sizeof(MvnDesc)), 0);
    EXPECT_EQ(out->Attributes.Activation.Function, function);
    std::uint32_t f;
    float first, second;
    ReadActivationDesc(out->Attributes.Activation, f, first, second);
    // IsNull comes from the byte pattern, so the expectation allows for either state: 18 when
    // absent, otherwise the low word of the function, 4. The first parameter is 0 both ways, as
    // the full 64-bit code is not one that takes parameters.
    EXPECT_EQ(f, out->Attributes.Activation.IsNull != 0 ? 18u : 4u);
    EXPECT_EQ(first, 0.0f);
}

TEST(BlockCopies, LstmNormalisesOnlyThePresentOptionalTensors)
{
    auto block = std::make_unique<LstmDesc>();
    std::memset(block.get(), 0, sizeof(LstmDesc));
    for (OptionalTensorDesc* t : {&block->BiasDesc, &block->PeepholeDesc, &block->CellSingleOutputDesc}) {
        Shape(*t, {1, 4, 1, 1}, {4, 1, 0, 0});
        t->IsNull = 1;
    }
    // One of the three optional tensors is present. All three start with the same zero strides, so
    // differing results can come only from IsNull.
    block->PeepholeDesc.IsNull = 0;
    Shape(block->InputDesc, {2, 3, 1, 1}, {3, 1, 0, 0});
    auto out = std::make_unique<LstmDesc>();
    CopyLstmDesc(*out, block.get());
    EXPECT_EQ(out->InputDesc.Stride[3], 1u);
    EXPECT_EQ(out->PeepholeDesc.Stride[3], 1u);
    EXPECT_EQ(out->BiasDesc.Stride[3], 0u);
    EXPECT_EQ(out->CellSingleOutputDesc.Stride[3], 0u);
}

TEST(Activations, NamesAndParametersByCode)
{
    // first and second tell whether the function uses that parameter; an unused one must be read
    // back as 0, not as the stored value.
    struct Case {
        std::uint64_t code;
        const char* name;
        bool first, second;
    };
    const Case cases[] = {
        {0, "ACTIVATION_FUNCTION_ELU", true, false},
        {1, "ACTIVATION_FUNCTION_NONE", false, false},
        {2, "ACTIVATION_FUNCTION_HARD_SIGMOID", true, true},
        {3, "ACTIVATION_FUNCTION_NONE", false, false},
        {4, "ACTIVATION_FUNCTION_LEAKY_RELU", true, false},
        {5, "ACTIVATION_FUNCTION_LINEAR", true, true},
        {6, "ACTIVATION_FUNCTION_NONE", false, false},
        {7, "ACTIVATION_FUNCTION_PARAMETERIZED_RELU", true, false},
        {8, "ACTIVATION_FUNCTION_PARAMETRIC_SOFTPLUS", true, true},
        {9, "ACTIVATION_FUNCTION_RELU", false, false},
        {10, "ACTIVATION_FUNCTION_SCALED_ELU", true, true},
        {11, "ACTIVATION_FUNCTION_SCALED_TANH", true, true},
        {12, "ACTIVATION_FUNCTION_LOGISTIC", false, false},
        {13, "ACTIVATION_FUNCTION_NONE", false, false},
        {14, "ACTIVATION_FUNCTION_SOFTPLUS", true, false},
        {15, "ACTIVATION_FUNCTION_SOFTSIGN", false, false},
        {16, "ACTIVATION_FUNCTION_HYPERBOLIC_TAN", false, false},
        {17, "ACTIVATION_FUNCTION_THRESHOLDED_RELU", true, false},
        {18, "ACTIVATION_FUNCTION_NONE", false, false},
        {19, "ACTIVATION_FUNCTION_NONE", false, false},
        {0x100000009ull, "ACTIVATION_FUNCTION_NONE", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetActivationFunctionName(c.code), c.name) << c.code;
        const ActivationDesc desc{c.code, {1.5f, 2.5f}, 0};
        // Start values that no row expects, so an output that is never written shows up as a
        // failure.
        std::uint32_t function = 99;
        float first = -1, second = -1;
        ReadActivationDesc(desc, function, first, second);
        // The function is returned as its low 32 bits, while name and parameters go by the full
        // code: 0x100000009 reads back as 9 but is named NONE and does not count as RELU.
        EXPECT_EQ(function, std::uint32_t(c.code)) << c.code;
        EXPECT_EQ(first, c.first ? 1.5f : 0.0f) << c.code;
        EXPECT_EQ(second, c.second ? 2.5f : 0.0f) << c.code;
    }
    std::uint32_t function = 0;
    float first = -1, second = -1;
    // An absent activation reads as 18, one of the codes named NONE above, and its stored function
    // and parameters are ignored.
    ReadActivationDesc({9, {1.5f, 2.5f}, 1}, function, first, second);
    EXPECT_EQ(function, 18u);
    EXPECT_EQ(first, 0.0f);
    EXPECT_EQ(second, 0.0f);
}

// Every tensor of every block carries a dimension count the arrays cannot hold (9) or too small for
// the rules that address entries from the innermost (2); every copy, conversion and normalisation
// runs on blocks that end exactly at their last byte, so the sanitizer build sees any access past them.
template <typename Desc>
std::unique_ptr<Desc> BadBlock()
{
    auto block = std::make_unique<Desc>();
    auto* words = reinterpret_cast<std::uint8_t*>(block.get());
    for (std::size_t i = 0; i < sizeof(Desc); i += 8) {
        const std::uint64_t v = (i / 8) % 3 == 0 ? 0 : 1;   // zero strides and unit sizes among the rest
        // The size is clamped for the last step, since a structure whose size is not a multiple of
        // 8 would otherwise be written past its end.
        std::memcpy(words + i, &v, std::min<std::size_t>(8, sizeof(Desc) - i));
    }
    return block;
}

template <typename Tensor>
void SetCounts(std::initializer_list<Tensor*> tensors, std::uint64_t count)
{
    // Besides the bad count, dimension 2 gets size 1 and stride 0, the combination normalising
    // fills in elsewhere, so code that trusted the count would have work to do.
    for (Tensor* t : tensors) {
        t->DimensionCount = count;
        t->Size[2] = 1;
        t->Stride[2] = 0;
    }
}

TEST(BadBlocks, OutOfRangeDimensionCountsStayInsideTheArrays)
{
    // 9 overruns the arrays going up, while 2 and 1 make an unsigned index such as count - 3 wrap
    // around. The all-ones value also catches checks that add to the count first, since adding 1
    // gives 0.
    for (std::uint64_t n : {9ull, 2ull, 1ull, ~0ull}) {
        auto conv = BadBlock<ConvolutionDesc>();
        SetCounts<TensorDesc>({&conv->InputDesc, &conv->FilterDesc, &conv->BiasDesc, &conv->OutputDesc}, n);
        // Marked present, so that the bias goes through normalising too and is not skipped.
        conv->BiasDesc.IsNull = 0;
        conv->Attributes.DimensionCount = n;
        CheckDescTensors(conv.get());
        NormalizeConvolutionDesc(*conv);

        auto legacyConv = BadBlock<LegacyConvolutionDesc>();
        SetCounts<LegacyTensorDesc>({&legacyConv->DescIn, &legacyConv->DescFilter, &legacyConv->DescBias,
                                     &legacyConv->DescOut}, n);
        auto converted = std::make_unique<ConvolutionDesc>();
        ConvertLegacyConvolutionDesc(*converted, *legacyConv);
        // Conversion does not normalise a convolution, so the second step is run explicitly on the
        // converted result.
        NormalizeConvolutionDesc(*converted);

        auto gemm = BadBlock<GemmDesc>();
        SetCounts<TensorDesc>({&gemm->ADesc, &gemm->BDesc, &gemm->CDesc, &gemm->OutputDesc}, n);
        // Both transforms are requested so that the dimension count is what must stop the rewrite.
        gemm->Attributes.ATransform = gemm->Attributes.BTransform = 1;
        auto gemmOut = std::make_unique<GemmDesc>();
        CopyGemmDesc(*gemmOut, gemm.get());
        EXPECT_EQ(gemmOut->Attributes.ATransform, 1u);   // left alone: not 4 or 5 dimensions
        auto legacyGemm = BadBlock<LegacyGemmDesc>();
        SetCounts<LegacyTensorDesc>({&legacyGemm->DescA, &legacyGemm->DescB, &legacyGemm->DescC, &legacyGemm->DescOut},
                                    n);
        legacyGemm->TransA = 1;
        InitGemmDescFromLegacy(*gemmOut, *legacyGemm);

        auto pooling = BadBlock<PoolingDesc>();
        SetCounts<TensorDesc>({&pooling->InputDesc, &pooling->OutputDesc}, n);
        auto poolingOut = std::make_unique<PoolingDesc>();
        CopyPoolingDesc(*poolingOut, pooling.get());
        auto legacyPooling = BadBlock<LegacyPoolingDesc>();
        SetCounts<LegacyTensorDesc>({&legacyPooling->DescIn, &legacyPooling->DescOut}, n);
        InitPoolingDescFromLegacy(*poolingOut, *legacyPooling);

        auto mvn = BadBlock<MvnDesc>();
        SetCounts<TensorDesc>({&mvn->InputDesc, &mvn->ScaleDesc, &mvn->BiasDesc, &mvn->OutputDesc}, n);
        // Scale and bias are optional here, and the fill pattern might have marked them absent,
        // which would leave their paths untested.
        mvn->ScaleDesc.IsNull = mvn->BiasDesc.IsNull = 0;
        auto mvnOut = std::make_unique<MvnDesc>();
        CopyMvnDesc(*mvnOut, mvn.get());

        auto lstm = BadBlock<LstmDesc>();
        SetCounts<TensorDesc>({&lstm->InputDesc, &lstm->WeightDesc, &lstm->RecurrenceDesc, &lstm->BiasDesc,
                               &lstm->HiddenInitDesc, &lstm->CellMemInitDesc, &lstm->SequenceLengthsDesc,
                               &lstm->PeepholeDesc, &lstm->SingleOutputDesc, &lstm->SequenceOutputDesc,
                               &lstm->CellSingleOutputDesc},
                              n);
        // Allocated at its exact size on the heap, so a write beyond the destination is caught as
        // well as a read beyond the source.
        auto lstmOut = std::make_unique<LstmDesc>();
        CopyLstmDesc(*lstmOut, lstm.get());
        // The counts stay for validation to refuse.
        EXPECT_EQ(lstmOut->CellSingleOutputDesc.DimensionCount, n);
        EXPECT_EQ(converted->OutputDesc.DimensionCount, n);
    }
}

}  // namespace
}  // namespace mctest
