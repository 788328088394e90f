/*
 * Follows a convolution description to the id of the kernel chosen for it and checks the steps
 * between. A description is first turned into a request, which settles padding and the 1x1
 * property; the request then yields a requirement mask, a shape key or an equivalent matrix
 * product. Descriptions that cannot run are refused first, then GEMM-based selectors are asked,
 * and the direct ones take what is left. Selection tests must call Build before choosing, because
 * the selector lists are shared state filled there, while the context's switches are read again at
 * each choice. The request tests need no lists.
 */
#include "MlssFixture.h"
#include "MlssSelectionFixture.h"

#include "mlss/MlssRequests.h"
#include "mlss/MlssTensorOps.h"
#include "mlss/SelectorBases.h"

#include <vector>

namespace mlsstest {
namespace {

// Returns the first four strides whatever DimensionCount says, so it suits four-dimensional
// tensors.
std::vector<std::uint32_t> Strides(const MlssTensorInfo& t) { return {t.Stride, t.Stride + 4}; }

// Works on its own copy, so the caller's description stays unpadded and can be used again.
VANTO::ConvolutionDesc Padded(VANTO::ConvolutionDesc d, std::uint64_t pad)
{
    for (unsigned i = 0; i < 2; ++i) d.Attributes.StartPadding[i] = d.Attributes.EndPadding[i] = pad;
    return d;
}

TEST_F(MlssSelection, ConvolutionsTheLibraryCannotRunAreRefusedBeforeAnySelector)
{
    Build();
    // The unchanged convolution must get kernel 1 first; otherwise a refusal below could come from
    // the starting description and not from the change.
    ASSERT_EQ(Convolve(mctest::Convolution()), 1u);
    struct Case {
        const char* name;
        void (*change)(VANTO::ConvolutionDesc&);
    };
    // Each case breaks one property. The output's DimensionCount of 0x100000004 has 4 in its low
    // 32 bits, so a check that narrowed the value would take it for a valid four.
    const Case cases[] = {
        {"true convolution", [](VANTO::ConvolutionDesc& d) { d.Attributes.Mode = 0; }},
        {"five-dimensional input", [](VANTO::ConvolutionDesc& d) { d.InputDesc.DimensionCount = 5; d.InputDesc.Size[4] = 1; }},
        {"17-wide filter", [](VANTO::ConvolutionDesc& d) { d.FilterDesc.Size[3] = 17; }},
        {"static input", [](VANTO::ConvolutionDesc& d) { d.InputDesc.Flags = 1; }},
        {"managed output", [](VANTO::ConvolutionDesc& d) { d.OutputDesc.Flags = 2; }},
        {"broadcast input", [](VANTO::ConvolutionDesc& d) { d.InputDesc.Stride[1] = 0; }},
        {"empty filter", [](VANTO::ConvolutionDesc& d) { d.FilterDesc.Size[0] = 0; }},
        {"softmax", [](VANTO::ConvolutionDesc& d) { mctest::Activation(d.Attributes.Activation, 13); }},
        {"output padding", [](VANTO::ConvolutionDesc& d) { d.Attributes.OutputPadding[1] = 1; }},
        {"no groups", [](VANTO::ConvolutionDesc& d) { d.Attributes.GroupCount = 0; }},
        {"six-dimensional filter", [](VANTO::ConvolutionDesc& d) { d.FilterDesc.DimensionCount = 6; }},
        {"six-dimensional output", [](VANTO::ConvolutionDesc& d) { d.OutputDesc.DimensionCount = 0x100000004ull; }},
    };
    for (const Case& c : cases) {
        VANTO::ConvolutionDesc d = mctest::Convolution();
        c.change(d);
        EXPECT_EQ(Convolve(d), kNoShader) << c.name;
    }
}

TEST_F(MlssSelection, AStaticPointwiseConvolutionRunsAsAMatrixProduct)
{
    Build();
    // 192 input channels, 64 output channels and 28 * 28 = 784 positions give K, M and N of the
    // product.
    VANTO::ConvolutionDesc d = Pointwise(192, 64, 28, 28);
    d.FilterDesc.Flags = 1;
    const MlssConvolutionRequest r = Derived(d);
    EXPECT_EQ(r.GemmbasedEligible, 1u);
    EXPECT_EQ(r.Is1x1, 1u);
    EXPECT_EQ(r.NeedsPadding, 0u);
    // (M, N, K) = (64, 784, 192): the 2x16x4 kernel refuses this shape, the 2x16 one takes it.
    for (std::uint32_t table : {1u, 0u}) {
        // With a static filter the shape table makes no difference: kernel 14 is chosen whether
        // the table is on or off.
        context->EnableGemmbasedConvolutionHashTable = table;
        EXPECT_EQ(Convolve(d), 14u) << table;
    }
    // With the GEMM path off, the same description falls to direct kernel 1. The switch is set
    // back so that the padded case below fails on its padding alone.
    context->EnableGemmbasedConvolution = 0;
    EXPECT_EQ(Convolve(d), 1u);
    context->EnableGemmbasedConvolution = 1;

    const MlssConvolutionRequest padded = Derived(Padded(d, 1));
    EXPECT_EQ(padded.NeedsPadding, 1u);
    // A padded convolution no longer counts as 1x1 even though its filter is, which keeps it off
    // the GEMM path.
    EXPECT_EQ(padded.Is1x1, 0u);
    EXPECT_EQ(Convolve(Padded(d, 1)), 1u);
}

TEST_F(MlssSelection, AFilterGivenAtExecutionUsesTheGemmPathOnlyForListedShapesUnlessTheTableIsOff)
{
    Build();
    const VANTO::ConvolutionDesc d = Pointwise(64, 64, 64, 64);   // M 64, N 4096, K 64
    EXPECT_EQ(Convolve(d), 1u);   // no listed shape
    // The filter is not marked static here, so with the table on an unlisted shape goes to direct
    // kernel 1. With the table off the GEMM selectors judge for themselves: K = 64 gets kernel 8,
    // and K = 27 falls back to kernel 7.
    context->EnableGemmbasedConvolutionHashTable = 0;
    EXPECT_EQ(Convolve(d), 8u);
    EXPECT_EQ(Convolve(Pointwise(27, 64, 64, 64)), 7u);   // K 27: not aligned
}

TEST_F(MlssSelection, TheGemmBasedShapeKeyCarriesTheInputType)
{
    const VANTO::ConvolutionDesc d = Pointwise(64, 64, 16, 16);
    const MlssGemmBasedShapeKey single = MakeMlssGemmBasedShapeKey(Derived(d), *context);
    // The shapes are equal and only the data type differs. Word 15 carries it, so the two hashes
    // part and an entry for one type does not answer for the other.
    const MlssGemmBasedShapeKey half = MakeMlssGemmBasedShapeKey(Derived(Pointwise(64, 64, 16, 16, 1)), *context);
    EXPECT_EQ(single[15], 0u);
    EXPECT_EQ(half[15], 1u);
    EXPECT_EQ(single[0], 0u);   // no adapter
    EXPECT_EQ(single[3], 64u);
    EXPECT_EQ(single[4], 16u);
    EXPECT_EQ(single[9], 1u);
    EXPECT_NE(HashMlssShapeKey(single.data(), 16), HashMlssShapeKey(half.data(), 16));
}

TEST(MlssConvolutionRequest, APaddedCopyIsMadeWhenTheNeededExtentExceedsTheInputsRoom)
{
    VANTO::ConvolutionDesc d = mctest::Convolution();
    // An 8-wide output needs an input extent of 10, which is just there. One more output row and
    // column need 11, which is not.
    d.InputDesc = mltest::Nchw({1, 16, 10, 10});
    d.OutputDesc = mltest::Nchw({1, 16, 8, 8});
    EXPECT_EQ(Derived(d).NeedsPadding, 0u);

    d.OutputDesc = mltest::Nchw({1, 16, 9, 9});
    const MlssConvolutionRequest wide = Derived(d);
    EXPECT_EQ(wide.NeedsPadding, 1u);
    // Built up from the needed extent: a row is 11, a channel 11 * 11 = 121, a batch 16 * 121 =
    // 1936.
    EXPECT_EQ(Strides(wide.PaddedInput), (std::vector<std::uint32_t>{1936, 121, 11, 1}));
    EXPECT_EQ(wide.PaddedInput.Size[2], 10u);   // sizes stay

    d.OutputDesc = mltest::Nchw({1, 16, 10, 10});
    const MlssConvolutionRequest padded = Derived(Padded(d, 1));
    EXPECT_EQ(padded.NeedsPadding, 1u);
    // Padding of 1 on both sides makes 10 + 2 = 12 per row and 12 * 12 = 144 per channel.
    EXPECT_EQ(padded.PaddedInput.Stride[2], 12u);
    EXPECT_EQ(padded.PaddedInput.Stride[1], 144u);

    // NHWC: the row's room is the next outer stride over the channel stride.
    d = Padded(mctest::Convolution(0, mctest::Order::Nhwc), 1);
    d.InputDesc = mctest::Tensor<VANTO::TensorDesc>({1, 16, 10, 10}, 0, mctest::Order::Nhwc);
    d.OutputDesc = mltest::Nchw({1, 16, 10, 10});
    const MlssConvolutionRequest nhwc = Derived(d);
    EXPECT_EQ(nhwc.Input.LayoutClass, 2);
    // Channels are innermost here, so the 16 channels scale the other strides: 16 per column, 12 *
    // 16 = 192 per row and 144 * 16 = 2304 per batch.
    EXPECT_EQ(Strides(nhwc.PaddedInput), (std::vector<std::uint32_t>{144 * 16, 1, 12 * 16, 16}));
}

TEST(MlssConvolutionRequest, ARoomWhoseDivisorStrideIsZeroDoesNotFit)
{
    // Height 1 with stride 0: normalisation leaves it, and the filter needs two rows.
    MlssConvolutionRequest r{};
    // The request is filled by hand and passed straight to the padding decision, so no earlier
    // step can replace the zero stride.
    r.Input = Tensor({1, 16, 1, 10});
    r.Input.Stride[2] = 0;
    r.Filter = Tensor({16, 16, 2, 1});
    r.Output = Tensor({1, 16, 1, 10});
    r.Stride[0] = r.Stride[1] = r.Dilation[0] = r.Dilation[1] = 1;
    DecideMlssInputPadding(r);
    EXPECT_EQ(r.NeedsPadding, 1u);
    // The zero divisor counts as no room, and the copy is laid out from the needed extents: 10
    // columns per row and 2 rows per channel, hence 10 and 20.
    EXPECT_EQ(r.PaddedInput.Stride[2], 10u);
    EXPECT_EQ(r.PaddedInput.Stride[1], 20u);
}

TEST(MlssConvolutionRequest, TheRequirementMaskCarriesEachRule)
{
    // Stride, dilation and padding are each changed in one dimension only. Since the whole word is
    // compared below, a bit set for the wrong dimension fails as surely as a missing one.
    VANTO::ConvolutionDesc d = mctest::Convolution(1);
    d.Attributes.Stride[1] = 2;
    d.Attributes.Dilation[0] = 2;
    d.Attributes.EndPadding[1] = 1;
    d.Attributes.GroupCount = 2;
    d.FilterDesc = mltest::Nchw({16, 8, 3, 3}, 0);   // a float filter with half data
    MlssCapabilityMask mask;
    BuildConvolutionRequirementMask(mask, Derived(d));
    EXPECT_EQ(mask.bytes[4], 1);
    EXPECT_EQ(mask.bytes[6], 0);   // no bias
    // Input and filter types have a byte each, so half data with a float filter is asked for as
    // that exact pair.
    EXPECT_EQ(mask.bytes[8], TypeBit::Float16);
    EXPECT_EQ(mask.bytes[9], TypeBit::Float32);
    const std::uint32_t expected = (1u << 1) | (1u << 2) | (1u << 4) | (1u << 8) | (1u << 13) | (1u << 17) |
                                   (1u << 18) | (2u << 19);
    EXPECT_EQ(mask.words[3], expected);

    // Three spatial dimensions: index 0 is z.
    VANTO::ConvolutionDesc volume = mctest::Convolution();
    volume.Attributes.DimensionCount = 3;
    volume.Attributes.Stride[0] = 2;
    volume.Attributes.OutputPadding[4] = 1;
    BuildConvolutionRequirementMask(mask, Derived(volume));
    // Only the two bits that index 0 brings in are compared; the remaining bits of the word are
    // left open here.
    EXPECT_EQ(mask.words[3] & ((1u << 6) | (1u << 16)), (1u << 6) | (1u << 16));
}

TEST(MlssConvolutionRequest, TheGemmFormIsFilterTimesInputPerBatch)
{
    VANTO::ConvolutionDesc d = Pointwise(32, 48, 7, 9);
    d.BiasDesc = mltest::Present({1, 48, 1, 1});
    MlssConvolutionRequest r = Derived(d);
    MlssGemmRequest g;
    BuildGemmRequestFromConvolution(g, r);
    // The filter becomes A with 48 output by 32 input channels, and the input becomes B with 32
    // channels by 7 * 9 = 63 positions. The product is therefore 48 by 63, one value per output
    // channel and position.
    EXPECT_EQ(std::vector<std::uint32_t>(g.A.Size, g.A.Size + 4), (std::vector<std::uint32_t>{1, 1, 48, 32}));
    EXPECT_EQ(std::vector<std::uint32_t>(g.B.Size, g.B.Size + 4), (std::vector<std::uint32_t>{1, 1, 32, 63}));
    EXPECT_EQ(Strides(g.B), (std::vector<std::uint32_t>{2016, 2016, 63, 1}));
    EXPECT_EQ(g.B.PhysicalSize, 32u * 63u);
    EXPECT_EQ(g.CAbsent, 0u);
    // The bias has one value per output channel, so C steps by 1 along the rows and by 0 along the
    // columns, which repeats the value at each position.
    EXPECT_EQ(Strides(g.C), (std::vector<std::uint32_t>{0, 0, 1, 0}));
    EXPECT_EQ(g.C.LayoutClass, r.Bias.LayoutClass);
    EXPECT_EQ(g.Alpha, 1.0f);
    EXPECT_EQ(g.A.LayoutClass, 0);   // classified only after the mask
    // M, N and K are derived from the tensors in this separate step, so they may be read only
    // after it.
    DeriveGemmRequest(g);
    EXPECT_EQ(g.M, 48u);
    EXPECT_EQ(g.N, 63u);
    EXPECT_EQ(g.K, 32u);
}

// A GEMM-based selector that accepts everything but cannot make its shader.
struct NoShaderSelector : GemmbasedConvolutionSelector {
    NoShaderSelector() : GemmbasedConvolutionSelector(nullptr) {}
    MlssShaderHandle* CreateShader(const MlssGemmRequest&, const MlssConvolutionRequest&, const MlssContext&) const override
    {
        // Failure is shown by a handle without a shader, not by null. The counter is mutable
        // because the overridden method is const.
        ++created;
        return new MlssShaderHandle;
    }
    void EnumerateSupport(const MlssQueryShape&, const MlssCapabilityMask&, MlssQueryAnswer&, std::uint32_t*,
                          const VANTO::Adapter*, const MlssContext&) const override
    {
    }
    bool Accepts(const MlssGemmRequest&, const MlssCapabilityMask&, const MlssConvolutionRequest&,
                 const MlssContext&) const override
    {
        return true;
    }
    mutable int created = 0;
};

TEST_F(MlssSelection, AGemmBasedShaderThatCannotBeMadeLeavesTheChoiceToTheDirectSelectors)
{
    Build();
    NoShaderSelector first, second;
    auto& list = GetMlssSelectorLists().GemmbasedConvolutionSelectors;
    // At the front of the list both are asked before the registered selectors. The list holds bare
    // pointers to these local objects, so they must be taken out again before the test returns.
    list.insert(list.begin(), {&first, &second});
    VANTO::ConvolutionDesc d = Pointwise(192, 64, 28, 28);
    d.FilterDesc.Flags = 1;
    // The first selector's failure ends the GEMM-based attempt, although kernel 14 would take this
    // shape, and the direct selectors give kernel 1.
    EXPECT_EQ(Convolve(d), 1u);
    EXPECT_EQ(first.created, 1);
    EXPECT_EQ(second.created, 0);   // no second GEMM-based selector is asked
    list.erase(list.begin(), list.begin() + 2);
}

TEST_F(MlssSelection, AShaderWhoseSizesDivideByZeroLeavesAnEmptyHandle)
{
    Build();
    // A one-row input whose row stride is 0: the direct shader divides by it.
    VANTO::ConvolutionDesc d = Pointwise(16, 16, 1, 8);
    d.InputDesc.Stride[2] = 0;
    // An empty handle differs from kNoShader: a selector accepted the convolution, but its shader
    // could not be made. Callers have to check the shader as well as the handle.
    EXPECT_EQ(Convolve(d), kEmptyHandle);
}

}  // namespace
}  // namespace mlsstest
