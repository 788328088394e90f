#include "MlssFixture.h"
#include "MlssSelectionFixture.h"

#include "device/DeviceFixture.h"
#include "ml/ConvolutionShapes.h"
#include "mlss/ConvolutionSelectors.h"
#include "mlss/GemmbasedConvolutionSelectors.h"
#include "mlss/MaskShaderHook.h"
#include "mlss/MlPlatformWords.h"
#include "mlss/MlssRequests.h"

namespace mlsstest {
namespace {

template <class Selector>
bool Accepts(std::uint32_t kernel, const VANTO::ConvolutionDesc& d, const MlssContext& context)
{
    if (GetKernelRegistry().empty()) BuildKernelRegistry(GetKernelRegistry(), nullptr, MlssContext{});
    const MlssConvolutionRequest r = Derived(d);
    MlssCapabilityMask mask;
    BuildConvolutionRequirementMask(mask, r);
    Selector selector(&GetKernelRegistry().at(kernel).capabilities);
    return selector.Accepts(r, mask, context);
}

// A Winograd candidate: 3x3, NHWC input, float, channels multiples of 16, padded by 1.
VANTO::ConvolutionDesc Winograd(std::uint64_t c = 64, std::uint64_t k = 64, std::uint64_t h = 16,
                                std::uint64_t w = 16, std::uint64_t pad = 1)
{
    return mltest::Conv(c, k, 3, 3, h, w, pad, 1, 0, mctest::Order::Nhwc);
}

TEST_F(Registered, TheBfyxSelectorRefusesAHalfNhwcOutput)
{
    using S = ConvolutionShaderSelectorBFYX_OS_OYX_OSV16;
    EXPECT_FALSE(Accepts<S>(1, mctest::Convolution(1, mctest::Order::Nchw, mctest::Order::Nhwc), context));
    EXPECT_TRUE(Accepts<S>(1, mctest::Convolution(1), context));
    EXPECT_TRUE(Accepts<S>(1, mctest::Convolution(0, mctest::Order::Nchw, mctest::Order::Nhwc), context));
    EXPECT_FALSE(Accepts<S>(1, mctest::Convolution(0, mctest::Order::Nhwc), context));   // NHWC input
}

TEST_F(Registered, TheWinogradSelectorsRules)
{
    using S = ConvolutionWinogradShaderSelector;
    struct Case {
        const char* name;
        VANTO::ConvolutionDesc desc;
        bool accepted;
    };
    VANTO::ConvolutionDesc softplus = Winograd();
    mctest::Activation(softplus.Attributes.Activation, 14, 2.0f);
    VANTO::ConvolutionDesc tanh = Winograd();
    mctest::Activation(tanh.Attributes.Activation, 16);
    VANTO::ConvolutionDesc beyond = Winograd();
    mctest::Activation(beyond.Attributes.Activation, 30);
    const Case cases[] = {
        {"candidate", Winograd(), true},
        {"no padding", Winograd(64, 64, 16, 16, 0), false},
        {"C 32, Kout 256", Winograd(32, 256), false},
        {"14x10, 64 channels", Winograd(64, 64, 14, 10), false},
        {"14x10, 80 channels", Winograd(80, 80, 14, 10), true},
        {"small image", Winograd(64, 64, 13, 13), false},
        {"24 channels", Winograd(24, 64), false},
        {"NCHW input", mltest::Conv(64, 64, 3, 3, 16, 16, 1), false},
        {"softplus", softplus, false},
        {"tanh", tanh, true},
        {"a code above 18", beyond, true},
        {"too many channels", Winograd(4096, 4096, 16, 16), false},
    };
    for (const Case& c : cases) EXPECT_EQ(Accepts<S>(5, c.desc, context), c.accepted) << c.name;

    context.DisableKernelSelectionHeuristics = 1;
    EXPECT_TRUE(Accepts<S>(5, Winograd(64, 64, 16, 16, 0), context));
    EXPECT_TRUE(Accepts<S>(5, Winograd(32, 256), context));
    EXPECT_FALSE(Accepts<S>(5, softplus, context));
}

TEST(MlssWinogradLimits, ChannelLimitsHoldForCountsWhoseProductsWrap)
{
    // A padded 16x16 3x3 convolution; only the channel counts vary. The wrapping pairs keep
    // Kout / C at 2 and make C x 8 and Kout x 3 wrap to 0 and 32 in 32 and in 64 bits.
    struct Case {
        std::uint64_t c, kout;
        bool accepted;
    };
    const Case cases[] = {
        {2048, 5456, true},
        {2064, 2064, false},
        {2048, 5472, false},
        {std::uint64_t(1) << 29, 1431655776u, false},
        {std::uint64_t(1) << 61, 6148914691236517216u, false},
    };
    const MlssContext context{};
    for (const Case& c : cases) {
        const WinogradFacts facts{3, 3, c.kout, c.c, 16, 16, false, 0, true};
        EXPECT_EQ(WinogradShapeAccepted(facts, context), c.accepted) << "C " << c.c << ", Kout " << c.kout;
    }
}

TEST(MlssShapeHeuristics, TheTunedKernelsShapes)
{
    struct Case {
        std::uint32_t m, n, k;
        bool fits1x16, fits2x16, fits2x16x4;
    };
    const Case cases[] = {
        {64, 784, 192, false, true, false},    // the one shape 2x16x4 leaves out
        {64, 784, 256, false, true, true},
        {64, 1000, 64, true, false, false},    // N not a multiple of 16
        {32, 800, 64, false, true, false},
        {512, 512, 2048, false, true, true},   // M <= K, K > N
        {1024, 256, 256, false, false, true},  // M > K = N
        {2048, 64, 512, false, false, false},  // M > K > N
        {720, 33, 256, true, false, false},
        {128, 300, 1024, true, false, false},
        {64, 400, 300, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.m << " " << c.n << " " << c.k);
        EXPECT_EQ(MlssShapeFits1x16ffx(c.m, c.n, c.k), c.fits1x16);
        EXPECT_EQ(MlssShapeFits2x16ff(c.m, c.n, c.k), c.fits2x16);
        EXPECT_EQ(MlssShapeFits2x16x4ff(c.m, c.n, c.k), c.fits2x16x4);
    }
}

TEST_F(MlssSelection, GemmBasedSelectorsByFilterKindAndShape)
{
    Build();
    context->EnableGemmbasedConvolutionHashTable = 0;
    // A filter given at execution: aligned shapes go to GenericNNsp, which stands before GenericNN.
    EXPECT_EQ(Convolve(mltest::Conv(32, 64, 3, 3, 64, 64, 1)), 8u);   // M 64, N 4096, K 288
    EXPECT_EQ(Convolve(mltest::Conv(3, 64, 3, 3, 64, 64, 1)), 7u);    // K 27
    // A static pointwise filter of a shape no tuned kernel fits goes to the direct selectors.
    VANTO::ConvolutionDesc odd = Pointwise(60, 60, 5, 5);
    odd.FilterDesc.Flags = 1;
    EXPECT_EQ(Convolve(odd), 1u);
    context->DisableKernelSelectionHeuristics = 1;
    EXPECT_EQ(Convolve(odd), 15u);
}

TEST_F(MlssSelection, ListedShapesTakeTheirKernels)
{
    Build();
    EXPECT_EQ(Convolve(mltest::GemmLikeListedShape(0)), 2u);
    EXPECT_EQ(Convolve(mltest::GemmLikeListedShape(32)), 2u);
    EXPECT_EQ(Convolve(mltest::Conv(16, 64, 3, 3, 29, 29)), 1u);   // not listed
}

class MlssListedOnAdapter : public test::DeviceFixture {};

TEST_F(MlssListedOnAdapter, AListedGemmBasedShapeTakesTheGemmPath)
{
    OpenAdapter();
    auto& block = const_cast<VANTO::MlKernelLibraryBlock&>(GetAdapter().MlBlock());
    VANTO::WriteMlPlatformWords(block, mltest::GemmBasedListedPlatform(0));
    MlssContext* context = CreateMlssContext(&GetAdapter());
    BuildMlssSelectorRegistries(*context);
    EXPECT_EQ(KernelOf(SelectConvolutionShader(*context, mltest::GemmBasedListedShape(0))), 7u);
    EXPECT_EQ(KernelOf(SelectConvolutionShader(*context, mltest::Conv(16, 64, 3, 3, 15, 15, 1))), 1u);   // not listed
    VANTO::WriteMlPlatformWords(block, {1275, 0, 15, 0});
    EXPECT_EQ(KernelOf(SelectConvolutionShader(*context, mltest::GemmBasedListedShape(0))), 1u);
    ReleaseMlssKernelLists(context);
}

TEST_F(MlssSelection, TheMaskNeedsAnInputOfAtLeast33SquareThatKeepsItsSize)
{
    Build();
    MlssConvolutionRequest r = Convolution(1, 16, 33, 33, 16, 3, 3);
    PadInput(r, 1);
    std::unique_ptr<MlssShaderHandle> mask(CreateMaskShaderForRequest(r));
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->shader->record->id, 21u);
    r = Convolution(1, 16, 32, 32, 16, 3, 3);
    EXPECT_EQ(CreateMaskShaderForRequest(r), nullptr);
    r = Convolution(1, 16, 33, 33, 16, 3, 3);
    r.Output.Size[3] = 31;
    EXPECT_EQ(CreateMaskShaderForRequest(r), nullptr);

    // A padded convolution of that size runs with the mask.
    VANTO::ConvolutionDesc d = mltest::Conv(16, 16, 3, 3, 40, 40, 1);
    std::unique_ptr<MlssShaderHandle> conv(SelectConvolutionShader(*context, d));
    ASSERT_NE(conv, nullptr);
    ASSERT_NE(conv->shader->GetPreShader(), nullptr);
    EXPECT_EQ(conv->shader->GetPreShader()->shader->record->id, 21u);

    std::unique_ptr<MlssShaderHandle> copy(CreateCopyShaderForRequest(r));
    EXPECT_EQ(copy->shader->record->id, 20u);
}

}  // namespace
}  // namespace mlsstest
