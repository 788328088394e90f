/*
 * Checks which convolutions the validators accept, by taking a valid attribute block, creation
 * descriptor or query input, changing a few fields and comparing the outcome from ResultOf with an
 * expected HRESULT. Attributes, creation descriptors and queries go through separate validator
 * calls, and several tests fix where creation and query rules part. Platform supplies the product
 * family and render core family on which some rules depend. Where the reason for a refusal
 * matters, the recorded texts are compared as well. The last test stands apart and fixes the
 * mapping from activation functions to kernel codes.
 */
#include "ValidationFixture.h"

#include <cmath>
#include <functional>

namespace mctest {
namespace {

using namespace VANTO;

using ConvolutionRules = RulesOnAdapter;

// The text is recorded as the raw format string, with %d still in it, and the values are kept
// beside it as 32-bit words. A 64-bit zero therefore shows up as {0, 0}, not as a single word.
TEST_F(ConvolutionRules, ModeZeroHandsItsTextAndValueToTheHook)
{
    ConvolutionAttributes a = CrossCorrelation(0);
    a.Mode = 0;
    EXPECT_EQ(ResultOf([&] { ValidateConvolutionAttributes(a, Platform(1270)); }), DXGI_ERROR_UNSUPPORTED);
    // An ASSERT, because indexing texts[0] below would be undefined if nothing had been recorded.
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text,
              "Unsupported Convolution Mode. Given Desc.Mode=%d. (Mode Params: "
              "META_COMMAND_CONVOLUTION_MODE_CONVOLUTION=0, META_COMMAND_CONVOLUTION_MODE_CROSS_CORRELATION=1, "
              "META_COMMAND_CONVOLUTION_MODE_COUNT=2 )");
    EXPECT_EQ(texts[0].words, (std::vector<std::uint32_t>{0, 0}));   // the 64-bit mode
}

// One row of the attribute table: change edits valid attributes in place, and expected is the
// result on the given product family.
struct AttributeCase {
    const char* name;
    std::function<void(ConvolutionAttributes&)> change;
    std::int32_t productFamily;
    HRESULT expected;
};

TEST_F(ConvolutionRules, AttributeRules)
{
    // The softplus rows fix how the parameter is compared: 1.0 and NaN pass while 0.5 is refused.
    // A plain "not equal to 1.0" test would be true for NaN and refuse it, so rewriting the
    // comparison that way breaks the NaN row.
    const AttributeCase cases[] = {
        {"valid", [](ConvolutionAttributes&) {}, 1210, S_OK},
        {"backward", [](ConvolutionAttributes& a) { a.Direction = 1; }, 1270, DXGI_ERROR_UNSUPPORTED},
        {"grouped, older family", [](ConvolutionAttributes& a) { a.GroupCount = 2; }, 1210, DXGI_ERROR_UNSUPPORTED},
        {"grouped, newer family", [](ConvolutionAttributes& a) { a.GroupCount = 2; }, 1270, S_OK},
        {"grouped skips the activation rule",
         [](ConvolutionAttributes& a) {
             // Softmax is refused further down for an ungrouped convolution, yet passes here with
             // two groups, so the grouped path must not reach the activation rule.
             a.GroupCount = 2;
             Activation(a.Activation, ActivationFunction::Softmax);
         },
         1270, S_OK},
        {"no groups, newer family", [](ConvolutionAttributes& a) { a.GroupCount = 0; }, 1270, DXGI_ERROR_UNSUPPORTED},
        {"no groups, older family", [](ConvolutionAttributes& a) { a.GroupCount = 0; }, 1210, DXGI_ERROR_UNSUPPORTED},
        {"softplus 1.0", [](ConvolutionAttributes& a) { Activation(a.Activation, ActivationFunction::Softplus, 1.0f); },
         1210, S_OK},
        {"softplus NaN", [](ConvolutionAttributes& a) { Activation(a.Activation, ActivationFunction::Softplus, NAN); },
         1210, S_OK},
        {"softplus 0.5", [](ConvolutionAttributes& a) { Activation(a.Activation, ActivationFunction::Softplus, 0.5f); },
         1210, DXGI_ERROR_UNSUPPORTED},
        {"hardmax", [](ConvolutionAttributes& a) { Activation(a.Activation, ActivationFunction::Hardmax); }, 1210,
         DXGI_ERROR_UNSUPPORTED},
        {"log-softmax", [](ConvolutionAttributes& a) { Activation(a.Activation, ActivationFunction::LogSoftmax); }, 1210,
         DXGI_ERROR_UNSUPPORTED},
        {"softmax", [](ConvolutionAttributes& a) { Activation(a.Activation, ActivationFunction::Softmax); }, 1210,
         DXGI_ERROR_UNSUPPORTED},
        {"softmax in the upper half", [](ConvolutionAttributes& a) {
             // The function is a 64-bit value and must be compared whole. Cutting it to 32 bits
             // would drop bit 32, leave plain Softmax and wrongly refuse this row.
             Activation(a.Activation, ActivationFunction::Softmax | (1ull << 32));
         },
         1210, S_OK},
        {"relu", [](ConvolutionAttributes& a) { Activation(a.Activation, 9); }, 1210, S_OK},
        {"absent softmax",
         [](ConvolutionAttributes& a) {
             Activation(a.Activation, ActivationFunction::Softmax);
             // Set after the helper call, so the activation counts as absent whatever the helper
             // wrote; the Softmax code must then be ignored.
             a.Activation.IsNull = 1;
         },
         1210, S_OK},
    };
    for (const AttributeCase& c : cases) {
        // Fresh attributes for each row keep one change from leaking into the next.
        ConvolutionAttributes a = CrossCorrelation(0);
        c.change(a);
        EXPECT_EQ(ResultOf([&] { ValidateConvolutionAttributes(a, Platform(c.productFamily)); }), c.expected) << c.name;
    }
}

TEST_F(ConvolutionRules, TheGroupCountTextNamesAZeroGroupCount)
{
    ConvolutionDesc d = Convolution();
    // Zero groups must be refused by the group count rule itself, before a later check can divide
    // by it or record a second text.
    d.Attributes.GroupCount = 0;
    EXPECT_EQ(ResultOf([&] { ValidateConvolutionDesc(d, Platform(1270, 15)); }), DXGI_ERROR_UNSUPPORTED);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "Unsupported convolution group count. Given Desc.GroupCount=%d");
    EXPECT_EQ(texts[0].words, (std::vector<std::uint32_t>{0, 0}));
}

TEST_F(ConvolutionRules, GroupedQueriesNeedChannelsDivisibleByTheGroups)
{
    ConvolutionQueryInput q = ConvolutionQuery();
    // With 3 groups, 6 input channels divide evenly but 4 output channels leave a remainder of 1,
    // so the output alone makes the arguments invalid.
    q.Attributes.GroupCount = 3;
    q.InputDesc.Size[1] = 6;
    q.OutputDesc.Size[1] = 4;
    EXPECT_EQ(ResultOf([&] { ValidateConvolutionArgs(q, Platform(1270)); }), E_INVALIDARG);
    EXPECT_TRUE(HasText("Invalid one or more arguments. Desc.Attr.GroupCount=%d, InputDesc.Size[ 4D_C ] = %d, "
                        "OutputDesc.Size[ 4D_C ] = %d"));
    // The channels are still indivisible, but the older family refuses grouping as such, so its
    // result takes precedence over E_INVALIDARG.
    EXPECT_EQ(ResultOf([&] { ValidateConvolutionArgs(q, Platform(1210)); }), DXGI_ERROR_UNSUPPORTED);
    q.OutputDesc.Size[1] = 3;
    EXPECT_EQ(ResultOf([&] { ValidateConvolutionArgs(q, Platform(1270)); }), S_OK);
    q.Attributes.GroupCount = 1;
    // The remainder of 0 by 1 is 0, so a divisibility test alone would let this pass; the zero
    // count needs its own check.
    q.OutputDesc.Size[1] = 0;   // at least one channel per group
    EXPECT_EQ(ResultOf([&] { ValidateConvolutionArgs(q, Platform(1270)); }), E_INVALIDARG);
}

TEST_F(ConvolutionRules, GroupedCreationSkipsTheFilterAndPaddingRulesTheQueryKeeps)
{
    ConvolutionDesc d = Convolution(0, Order::Nhwc, Order::Nhwc);
    d.Attributes.GroupCount = 2;
    // A 17 by 17 filter is over the limit of 16 and would be refused without groups, as the
    // 17-wide row in CreationRules shows.
    d.FilterDesc = Tensor<TensorDesc>({16, 8, 17, 17});
    d.Attributes.OutputPadding[0] = 1;
    EXPECT_EQ(ResultOf([&] { ValidateConvolutionDesc(d, Platform(1270)); }), S_OK);

    ConvolutionQueryInput q = ConvolutionQuery();
    q.Attributes.GroupCount = 2;
    // The same oversized filter in a grouped query is refused, so the two entry points cannot
    // share one grouped shortcut.
    q.FilterDesc.Size[2] = q.FilterDesc.Size[3] = 17;
    EXPECT_EQ(ResultOf([&] { ValidateConvolutionArgs(q, Platform(1270)); }), DXGI_ERROR_UNSUPPORTED);
    EXPECT_TRUE(HasText("Invalid Filter Dimension (Height/Width > 16). Filter Height=%d, Filter Width=%d"));

    d.InputDesc = Tensor<TensorDesc>({1, 16, 8, 8});   // grouped needs NHWC input
    EXPECT_EQ(ResultOf([&] { ValidateConvolutionDesc(d, Platform(1270)); }), DXGI_ERROR_UNSUPPORTED);
}

// Like AttributeCase, but change receives the whole descriptor and may replace it, and the render
// core family takes part in the outcome.
struct CreationCase {
    const char* name;
    std::function<void(ConvolutionDesc&)> change;
    std::int32_t productFamily;
    std::int32_t renderCoreFamily;
    HRESULT expected;
};

TEST_F(ConvolutionRules, CreationRules)
{
    // Builds a change that replaces the whole descriptor. The inner lambda captures by value
    // because the parameters are gone by the time the row runs.
    const auto layouts = [](std::uint64_t precision, Order in, Order out) {
        return [=](ConvolutionDesc& d) { d = Convolution(precision, in, out); };
    };
    // For NHWC on both sides, half precision follows the render core (15 passes on family 1210, 14
    // fails on 1270), while single precision on core 12 follows the family (1270 passes, 1210
    // fails). Testing one number for both precisions would break these rows.
    const CreationCase cases[] = {
        {"valid", [](ConvolutionDesc&) {}, 1210, 12, S_OK},
        {"half NHWC, render core 14", layouts(1, Order::Nhwc, Order::Nhwc), 1270, 14, DXGI_ERROR_UNSUPPORTED},
        {"half NHWC, render core 15", layouts(1, Order::Nhwc, Order::Nhwc), 1210, 15, S_OK},
        {"half NHWC to NCHW, render core 15", layouts(1, Order::Nhwc, Order::Nchw), 1210, 15, S_OK},
        {"half NCHW to NHWC", layouts(1, Order::Nchw, Order::Nhwc), 1270, 15, DXGI_ERROR_UNSUPPORTED},
        {"single NCHW to NHWC anywhere", layouts(0, Order::Nchw, Order::Nhwc), 1210, 12, S_OK},
        {"single NHWC, newer family", layouts(0, Order::Nhwc, Order::Nhwc), 1270, 12, S_OK},
        {"single NHWC, older platform", layouts(0, Order::Nhwc, Order::Nhwc), 1210, 12, DXGI_ERROR_UNSUPPORTED},
        {"single NHWC to NCHW needs render core 15", layouts(0, Order::Nhwc, Order::Nchw), 1270, 12,
         DXGI_ERROR_UNSUPPORTED},
        {"mixed precision", [](ConvolutionDesc& d) { d.FilterDesc.DataType = 1; }, 1210, 12, DXGI_ERROR_UNSUPPORTED},
        {"present bias of another type",
         [](ConvolutionDesc& d) {
             // The cast assigns just the TensorDesc part of the bias and leaves IsNull alone, so
             // the next line has to mark the bias present for its type to count.
             static_cast<TensorDesc&>(d.BiasDesc) = Tensor<TensorDesc>({1, 16, 1, 1}, 1);
             d.BiasDesc.IsNull = 0;
         },
         1210, 12, DXGI_ERROR_UNSUPPORTED},
        {"absent bias is never read",
         [](ConvolutionDesc& d) {
             // Five dimensions or a flag value of 2 are refused on the output, so passing here
             // shows that IsNull is tested before the other bias fields.
             d.BiasDesc.DataType = 7;
             d.BiasDesc.DimensionCount = 9;
             d.BiasDesc.Flags = 2;
         },
         1210, 12, S_OK},
        {"five dimensions", [](ConvolutionDesc& d) { d.OutputDesc.DimensionCount = 5; }, 1210, 12,
         DXGI_ERROR_UNSUPPORTED},
        {"empty filter",
         [](ConvolutionDesc& d) {
             // One zero size is enough to make the filter empty. Creation refuses that, whereas a
             // query accepts it.
             d.FilterDesc.Size[0] = 0;
         },
         1210, 12, DXGI_ERROR_UNSUPPORTED},
        {"managed output", [](ConvolutionDesc& d) { d.OutputDesc.Flags = 2; }, 1210, 12, DXGI_ERROR_UNSUPPORTED},
        {"managed filter", [](ConvolutionDesc& d) { d.FilterDesc.Flags = 2; }, 1210, 12, S_OK},
        {"broadcast input", [](ConvolutionDesc& d) { d.InputDesc.Stride[1] = 0; }, 1210, 12, DXGI_ERROR_UNSUPPORTED},
        {"16x16 filter", [](ConvolutionDesc& d) { d.FilterDesc = Tensor<TensorDesc>({16, 16, 16, 16}); }, 1210, 12,
         S_OK},
        {"17-wide filter", [](ConvolutionDesc& d) { d.FilterDesc = Tensor<TensorDesc>({16, 16, 3, 17}); }, 1210, 12,
         DXGI_ERROR_UNSUPPORTED},
        {"channel output padding", [](ConvolutionDesc& d) { d.Attributes.OutputPadding[1] = 1; }, 1210, 12,
         DXGI_ERROR_UNSUPPORTED},
        {"spatial output padding", [](ConvolutionDesc& d) { d.Attributes.OutputPadding[2] = 1; }, 1210, 12, S_OK},
    };
    for (const CreationCase& c : cases) {
        ConvolutionDesc d = Convolution();
        c.change(d);
        EXPECT_EQ(ResultOf([&] { ValidateConvolutionDesc(d, Platform(c.productFamily, c.renderCoreFamily)); }),
                  c.expected)
            << c.name;
    }
}

TEST_F(ConvolutionRules, QueriesRefuseExplicitInputStridesButNotEmptyTensors)
{
    ConvolutionQueryInput q = ConvolutionQuery();
    // Even strides that describe a packed tensor are refused, because a query input must not carry
    // explicit strides at all.
    q.InputDesc = Tensor<QueryTensorDesc>({1, 16, 16, 16});   // packed, but strided
    EXPECT_EQ(ResultOf([&] { ValidateConvolutionArgs(q, Platform(1270)); }), DXGI_ERROR_UNSUPPORTED);
    EXPECT_TRUE(HasText("Input Desc:: isBroadcasted = %d"));

    q = ConvolutionQuery();
    q.FilterDesc.Size[0] = 0;
    EXPECT_EQ(ResultOf([&] { ValidateConvolutionArgs(q, Platform(1270)); }), S_OK);
    q.Attributes.Precision = 1;
    EXPECT_EQ(ResultOf([&] { ValidateConvolutionArgs(q, Platform(1270)); }), DXGI_ERROR_UNSUPPORTED);
    EXPECT_TRUE(HasText("Mixed precision is not supported. (Float32=0, Float16=1, UINT32=2). Attr.Precision=%d, "
                        "InputDataType=%d, FilterDataType=%d, OutputDataType=%d, BiasDataType=%d"));
    // Reads the most recent record, so it relies on the mixed precision text being the last one
    // written.
    EXPECT_EQ(texts.back().words.size(), 10u);   // five 64-bit values
}

TEST(ActivationKernelCodes, OnlyTheFusableFunctionsMap)
{
    const std::pair<std::uint32_t, std::uint64_t> fused[] = {{0, 11}, {2, 6},  {5, 4},  {7, 2},
                                                             {9, 1},  {11, 7}, {12, 5}, {15, 10}};
    for (std::uint32_t function = 0; function < 40; ++function) {
        // Functions missing from the table must map to 0: 9 gives 1, while 14 has no entry and
        // gives 0.
        std::uint64_t expected = 0;
        for (const auto& [f, code] : fused) {
            expected = f == function ? code : expected;
        }
        EXPECT_EQ(MapActivationToKernelCode(function), expected) << function;
    }
    // The largest 32-bit input would send an unchecked table lookup far out of bounds.
    EXPECT_EQ(MapActivationToKernelCode(0xFFFFFFFF), 0u);
}

}  // namespace
}  // namespace mctest
