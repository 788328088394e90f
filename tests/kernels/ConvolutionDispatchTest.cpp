// Convolution metacommands as the driver dispatches them: each algorithm the choice takes with the
// helper kernels around it (filter reorder or copy, padding or mask, expansion to columns, the Winograd
// parameter block), over sizes off the kernels' blocks, odd channel counts, strides and dilations of 1
// and 2, padding, managed and static filters and biases, in single and half precision; and the kernel
// classes the choice never takes (F(2,3), the half F(6,3) texts, the Kelp filter layout) set up as the
// creation sets up a chosen class.
#include "MlDispatchFixture.h"

#include "ml/KelpConvolution.h"
#include "ml/ReorderedFilterLayout.h"
#include "mlss/ConvolutionSelection.h"

#include <gtest/gtest.h>

namespace {

using namespace mlrun;
using mctest::Order;
using VANTO::ConvolutionDesc;
namespace A = VANTO::ConvolutionAlgorithm;

constexpr unsigned kConvolution = VANTO::MetaCommandKind::Convolution;

struct Shape {
    std::uint64_t n = 1, c = 16, h = 14, w = 14, k = 16, fh = 3, fw = 3;
    std::uint64_t stride[2] = {1, 1}, dilation[2] = {1, 1};   // Y, X
    std::uint64_t start[2] = {1, 1}, end[2] = {1, 1};
    std::uint64_t precision = 0;
    bool bias = true;
    Order input = Order::Nchw, output = Order::Nchw;
};

// The block the runtime would pass: packed tensors, the output of the size the shape gives, a bias
// of one value per output channel.
ConvolutionDesc Block(const Shape& s)
{
    ConvolutionDesc d{};
    const auto extent = [](std::uint64_t in, std::uint64_t f, std::uint64_t st, std::uint64_t di, std::uint64_t a,
                           std::uint64_t b) { return (in + a + b - ((f - 1) * di + 1)) / st + 1; };
    const std::uint64_t oh = extent(s.h, s.fh, s.stride[0], s.dilation[0], s.start[0], s.end[0]);
    const std::uint64_t ow = extent(s.w, s.fw, s.stride[1], s.dilation[1], s.start[1], s.end[1]);
    d.InputDesc = mctest::Tensor<VANTO::TensorDesc>({s.n, s.c, s.h, s.w}, s.precision, s.input);
    d.FilterDesc = mctest::Tensor<VANTO::TensorDesc>({s.k, s.c, s.fh, s.fw}, s.precision);
    d.BiasDesc = mctest::Tensor<VANTO::OptionalTensorDesc>({1, s.k, 1, 1}, s.precision);
    d.BiasDesc.IsNull = s.bias ? 0 : 1;
    d.OutputDesc = mctest::Tensor<VANTO::TensorDesc>({s.n, s.k, oh, ow}, s.precision, s.output);
    d.Attributes = mctest::CrossCorrelation(s.precision);
    for (unsigned i = 0; i < 2; ++i) {
        d.Attributes.Stride[i] = s.stride[i];
        d.Attributes.Dilation[i] = s.dilation[i];
        d.Attributes.StartPadding[i] = s.start[i];
        d.Attributes.EndPadding[i] = s.end[i];
    }
    return d;
}

void Activate(ConvolutionDesc& d, const NamedActivation& a) { mlrun::Activate(d.Attributes.Activation, a); }

class ConvolutionDispatch : public MlDispatchFixture {
protected:
    // Created through the table; the test names the algorithm the choice must take.
    void Expect(const std::string& name, const ConvolutionDesc& d, std::uint32_t algorithm, unsigned executions = 1)
    {
        ASSERT_EQ(Create(kConvolution, &d, VANTO::kConvolutionBlockBytes), VANTO::S_OK) << name;
        const auto& m = Last<VANTO::ConvolutionMetaCommand>();
        ASSERT_EQ(m.ConvKernel.algorithmKind, algorithm) << name;
        Run(name, DescJson(m.Desc), executions);
    }
    // Set up through the named class.
    void ExpectOfClass(const std::string& name, const ConvolutionDesc& d, std::uint32_t algorithm,
                       bool validate = true)
    {
        ASSERT_TRUE(CreateConvolutionOfClass(d, algorithm, validate)) << name << ": the class refuses it";
        Run(name, DescJson(Last<VANTO::ConvolutionMetaCommand>().Desc));
    }
};

TEST_F(ConvolutionDispatch, TheDirectKernel)
{
    // 5 channels of 11 x 13 into 20 (12 channels left over in the last block of 16), padding 1.
    Shape odd;
    odd.c = 5, odd.h = 11, odd.w = 13, odd.k = 20;
    ConvolutionDesc d = Block(odd);
    Activate(d, {9});
    Expect("padded, odd channels, ReLU", d, A::BfyxOsIyxOsv16);
    // Strides and dilations of 2, uneven padding, no bias.
    Shape strided;
    strided.c = 3, strided.h = 16, strided.w = 18, strided.k = 7;
    strided.stride[0] = strided.stride[1] = 2;
    strided.dilation[0] = strided.dilation[1] = 2;
    strided.start[0] = 2, strided.end[0] = 1, strided.start[1] = 1, strided.end[1] = 2;
    strided.bias = false;
    d = Block(strided);
    Activate(d, {0, 0.5f});
    Expect("strides 2, dilations 2, ELU", d, A::BfyxOsIyxOsv16);
    // Stride 1 across and 2 down: the general block shape.
    Shape mixed = strided;
    mixed.stride[1] = 1;
    mixed.dilation[0] = mixed.dilation[1] = 1;
    mixed.bias = true;
    Expect("strides 2 and 1", Block(mixed), A::BfyxOsIyxOsv16);
    // A 1x1 filter over two batches, nothing padded, the filter given at initialization.
    Shape pointwise;
    pointwise.n = 2, pointwise.c = 8, pointwise.h = 9, pointwise.w = 10, pointwise.k = 17;
    pointwise.fh = pointwise.fw = 1;
    pointwise.start[0] = pointwise.start[1] = pointwise.end[0] = pointwise.end[1] = 0;
    d = Block(pointwise);
    d.FilterDesc.Flags = VANTO::kTensorFlagManaged;
    Expect("1x1, batch 2, managed filter", d, A::BfyxOsIyxOsv16);
    // A 5x5 filter on a channels-last input and output.
    Shape wide;
    wide.c = 6, wide.h = 12, wide.w = 9, wide.k = 10, wide.fh = 5, wide.fw = 5;
    wide.start[0] = wide.start[1] = wide.end[0] = wide.end[1] = 2;
    wide.input = wide.output = Order::Nhwc;
    Expect("5x5, channels last", Block(wide), A::BfyxOsIyxOsv16);
    // A static filter: reordered into the persistent resource by the first execution only.
    Shape fixed = odd;
    d = Block(fixed);
    d.FilterDesc.Flags = 1;
    Expect("static filter, executed twice", d, A::BfyxOsIyxOsv16, 2);
}

TEST_F(ConvolutionDispatch, TheDirectKernelMasked)
{
    // A padded input over 32 wide and high whose output keeps its size: a mask in place of the padded
    // copy, made at initialization; the managed bias copied behind it.
    Shape big;
    big.c = 3, big.h = 34, big.w = 36, big.k = 16;
    for (std::uint64_t precision : {0u, 1u}) {
        big.precision = precision;
        ConvolutionDesc d = Block(big);
        d.BiasDesc.Flags = VANTO::kTensorFlagManaged;
        d.FilterDesc.Flags = VANTO::kTensorFlagManaged;
        Activate(d, {4, 0.1f});
        Expect(precision ? "masked, half" : "masked", d, A::BfyxOsIyxOsv16);
    }
}

TEST_F(ConvolutionDispatch, TheDirectKernelInHalf)
{
    Shape odd;
    odd.c = 5, odd.h = 11, odd.w = 13, odd.k = 20, odd.precision = 1;
    ConvolutionDesc d = Block(odd);
    Activate(d, {12});
    Expect("half, padded, odd channels, logistic", d, A::BfyxOsIyxOsv16);
    Shape strided = odd;
    strided.stride[0] = strided.stride[1] = 2;
    strided.bias = false;
    Expect("half, strides 2", Block(strided), A::BfyxOsIyxOsv16);
}

// The first version's block: converted, its filter prepared by the first execution.
TEST_F(ConvolutionDispatch, TheFirstVersion)
{
    Shape s;
    s.c = 4, s.h = 9, s.w = 9, s.k = 8;
    const ConvolutionDesc d = Block(s);
    VANTO::LegacyConvolutionDesc legacy{};
    const auto legacyTensor = [](const VANTO::TensorDesc& t) {
        VANTO::LegacyTensorDesc l{};
        l.DataType = t.DataType;
        l.Flags = t.Flags;
        l.DimensionCount = t.DimensionCount;
        std::copy(std::begin(t.Size), std::end(t.Size), l.Size);
        std::copy(std::begin(t.Stride), std::end(t.Stride), l.Stride);
        return l;
    };
    legacy.DescIn = legacyTensor(d.InputDesc);
    legacy.DescFilter = legacyTensor(d.FilterDesc);
    static_cast<VANTO::LegacyTensorDesc&>(legacy.DescBias) = legacyTensor(d.BiasDesc);
    legacy.DescBias.IsNull = 0;
    legacy.DescOut = legacyTensor(d.OutputDesc);
    const VANTO::ConvolutionAttributes& a = d.Attributes;
    legacy.Mode = a.Mode;
    legacy.Precision = a.Precision;
    legacy.DimensionCount = a.DimensionCount;
    legacy.GroupCount = a.GroupCount;
    legacy.Activation = a.Activation;
    for (unsigned i = 0; i < 3; ++i) {
        legacy.Stride[i] = a.Stride[i];
        legacy.Dilation[i] = a.Dilation[i];
        legacy.StartPadding[i] = a.StartPadding[i];
        legacy.EndPadding[i] = a.EndPadding[i];
    }
    ASSERT_EQ(Create(VANTO::MetaCommandKind::ConvolutionV1, &legacy, sizeof legacy), VANTO::S_OK);
    Run("first version", DescJson(Last<VANTO::ConvolutionMetaCommand>().Desc), 2);
}

TEST_F(ConvolutionDispatch, TheGemmLikeKernel)
{
    // The first listed shape: 16 channels of 28 x 28 into 64 with a 3x3 filter, nothing padded.
    Shape listed;
    listed.c = 16, listed.h = listed.w = 28, listed.k = 64;
    listed.start[0] = listed.start[1] = listed.end[0] = listed.end[1] = 0;
    Expect("listed shape", Block(listed), A::GemmLike);
    ConvolutionDesc d = Block(listed);
    Activate(d, {11, 1.5f, 0.5f});
    d.FilterDesc.Flags = VANTO::kTensorFlagManaged;
    Expect("listed shape, scaled tanh, managed filter", d, A::GemmLike);
    // Its class over other shapes: padded, odd sizes, a row count off the sub-group.
    Shape odd;
    odd.c = 7, odd.h = 9, odd.w = 11, odd.k = 37;
    ExpectOfClass("padded, odd sizes", Block(odd), A::GemmLike);
    Shape strided = odd;
    strided.stride[0] = strided.stride[1] = 2;
    strided.bias = false;
    ExpectOfClass("strides 2", Block(strided), A::GemmLike);
    for (Shape s : {odd, strided}) {
        s.precision = 1;
        ConvolutionDesc half = Block(s);
        Activate(half, {9});
        ExpectOfClass(s.bias ? "half, padded, odd sizes" : "half, strides 2", half, A::GemmLike);
    }
}

// 16 channels of 14 x 14, channels last, into 32 with padding 1: what the F(6,3) kernel takes.
Shape WinogradShape()
{
    Shape s;
    s.c = 16, s.h = s.w = 14, s.k = 32;
    s.input = Order::Nhwc;
    return s;
}

TEST_F(ConvolutionDispatch, TheWinogradKernel)
{
    ConvolutionDesc d = Block(WinogradShape());
    Expect("F(6,3)", d, A::Winograd6x3);
    Activate(d, {0, 0.8f});
    d.FilterDesc.Flags = VANTO::kTensorFlagManaged;
    Expect("F(6,3), ELU, managed filter", d, A::Winograd6x3);
    Shape s = WinogradShape();
    s.n = 2, s.h = s.w = 17, s.c = 32, s.k = 16, s.bias = false;
    s.output = Order::Nhwc;
    d = Block(s);
    Activate(d, {9});
    Expect("F(6,3), batch 2, 17 x 17, channels last out, ReLU", d, A::Winograd6x3);
}

TEST_F(ConvolutionDispatch, TheWinogradKernelsTheChoiceNeverTakes)
{
    // F(2,3): the class with the trial kind 4.
    ConvolutionDesc d = Block(WinogradShape());
    ExpectOfClass("F(2,3)", d, A::Winograd2x3);
    Shape s = WinogradShape();
    s.n = 2, s.h = s.w = 15, s.bias = false;
    d = Block(s);
    Activate(d, {5, 0.5f, 0.25f});
    d.FilterDesc.Flags = VANTO::kTensorFlagManaged;
    ExpectOfClass("F(2,3), batch 2, 15 x 15, linear, managed filter", d, A::Winograd2x3);
    Shape half = WinogradShape();
    half.precision = 1;
    ExpectOfClass("F(2,3), half", Block(half), A::Winograd2x3);
    // The half texts of F(6,3): precision 1, and precision 2 (half data summed in half), which
    // validation admits for no tensor type.
    for (std::uint64_t precision : {1u, 2u}) {
        Shape h = WinogradShape();
        h.precision = 1;
        ConvolutionDesc half = Block(h);
        half.Attributes.Precision = precision;
        ExpectOfClass(precision == 1 ? "F(6,3) half" : "F(6,3) half, half sums", half, A::Winograd6x3, precision == 1);
        h.h = h.w = 19, h.bias = false;
        half = Block(h);
        half.Attributes.Precision = precision;
        Activate(half, {11, 1.5f, 0.5f});
        ExpectOfClass(precision == 1 ? "F(6,3) half, 19 x 19, scaled tanh" : "F(6,3) half sums, 19 x 19, scaled tanh",
                      half, A::Winograd6x3, precision == 1);
    }
}

TEST_F(ConvolutionDispatch, TheGemmBasedKernels)
{
    // A listed shape: the filter times the input expanded to columns, the bias as C.
    Shape listed;
    listed.c = 16, listed.h = listed.w = 14, listed.k = 64;
    Expect("listed shape", Block(listed), A::GemmBased);
    listed.c = 24;
    ConvolutionDesc d = Block(listed);
    Activate(d, {15});
    Expect("listed shape, 24 channels, softsign", d, A::GemmBased);
    // 1x1 filters given at initialization whose matrices suit the tuned kernels: copied, not reordered.
    struct Tuned {
        const char* name;
        std::uint64_t c, k, side;
    };
    const Tuned tuned[] = {
        {"1x1 64 -> 64 over 28 x 28 (2x16x4)", 64, 64, 28},
        {"1x1 32 -> 16 over 16 x 16 (2x16)", 32, 16, 16},
        {"1x1 48 -> 64 over 14 x 14 (1x16)", 48, 64, 14},
    };
    for (const Tuned& t : tuned) {
        Shape s;
        s.c = t.c, s.k = t.k, s.h = s.w = t.side, s.fh = s.fw = 1;
        s.start[0] = s.start[1] = s.end[0] = s.end[1] = 0;
        ConvolutionDesc m = Block(s);
        m.FilterDesc.Flags = VANTO::kTensorFlagManaged;
        Expect(t.name, m, A::GemmBased);
        m.BiasDesc.IsNull = 1;
        Activate(m, {10, 1.6f, 1.05f});
        Expect(std::string(t.name) + ", no bias, scaled ELU", m, A::GemmBased);
    }
    // The class over what the choice keeps from it: strides and dilations of 2, and half data (whose
    // GEMM kernel needs the bias as C).
    Shape strided;
    strided.c = 5, strided.h = 13, strided.w = 11, strided.k = 9;
    strided.stride[0] = strided.stride[1] = strided.dilation[0] = strided.dilation[1] = 2;
    strided.start[0] = 2, strided.end[0] = 1;
    ExpectOfClass("strides 2, dilations 2", Block(strided), A::GemmBased);
    for (Shape s : {listed, strided}) {
        s.precision = 1;
        ConvolutionDesc half = Block(s);
        Activate(half, {4, 0.2f});
        ExpectOfClass(s.c == 5 ? "half, strides 2, dilations 2, leaky" : "half, listed shape, leaky", half,
                      A::GemmBased);
    }
}

// The activations the options name, through the kernels that fuse them.
TEST_F(ConvolutionDispatch, EveryActivation)
{
    Shape direct;
    direct.c = 3, direct.h = 7, direct.w = 9, direct.k = 5;
    Shape winograd = WinogradShape();
    winograd.h = winograd.w = 14;
    for (const NamedActivation& a : kActivations) {
        const std::string name = "activation " + std::to_string(a.function);
        ConvolutionDesc d = Block(direct);
        Activate(d, a);
        Expect(name + ", direct", d, A::BfyxOsIyxOsv16);
        ExpectOfClass(name + ", GEMM-like", d, A::GemmLike);
        for (const auto& [c, k, side] : {std::array<std::uint64_t, 3>{64, 64, 28}, {32, 16, 16}, {48, 64, 14}}) {
            Shape s;
            s.c = c, s.k = k, s.h = s.w = side, s.fh = s.fw = 1;
            s.start[0] = s.start[1] = s.end[0] = s.end[1] = 0;
            ConvolutionDesc m = Block(s);
            m.FilterDesc.Flags = VANTO::kTensorFlagManaged;
            Activate(m, a);
            Expect(name + ", GEMM-based " + std::to_string(c), m, A::GemmBased);
        }
        // The Winograd kernels fuse the activations the parameter block can name.
        if (VANTO::MapActivationToKernelCode(static_cast<std::uint32_t>(a.function)) != 0) {
            ConvolutionDesc w = Block(winograd);
            Activate(w, a);
            Expect(name + ", F(6,3)", w, A::Winograd6x3);
            ExpectOfClass(name + ", F(2,3)", w, A::Winograd2x3);
        }
    }
}

// The Kelp filter layout: the convolution itself is a Kelp source of the set-up's own, which no
// OpenCL implementation runs (nor does the front-end stand-in lay its arguments out), so only the
// initialization runs: the filter reorder, an OpenCL C text.
TEST_F(ConvolutionDispatch, TheKelpFilterReorder)
{
    struct Layout {
        const char* name;
        std::uint64_t precision, c, k, side;
        std::uint32_t icBlock, ocBlock, depth;
    };
    const Layout layouts[] = {
        {"Kelp 1x1 layout", 0, 32, 32, 1, 16, 16, 8},
        {"Kelp layout of a 3x3 filter, half", 1, 32, 16, 3, 16, 16, 8},
    };
    for (const Layout& l : layouts) {
        Shape s;
        s.precision = l.precision, s.c = l.c, s.k = l.k, s.fh = s.fw = l.side, s.h = s.w = 8;
        s.start[0] = s.start[1] = s.end[0] = s.end[1] = l.side / 2;
        ConvolutionDesc d = Block(s);
        d.FilterDesc.Flags = VANTO::kTensorFlagManaged;
        CreateKelpConvolution(d, [&](VANTO::KelpConvolutionParams& p) {
            p.InputType = p.OutputType = l.precision;
            p.InputWidth = p.OutputWidth = p.InputHeight = p.OutputHeight = 8;
            p.InputChannels = static_cast<std::uint32_t>(l.c);
            p.OutputChannels = static_cast<std::uint32_t>(l.k);
            p.KernelSize = static_cast<std::uint32_t>(l.side);
            p.WeightIcBlock = l.icBlock;
            p.OcBlock = l.ocBlock;
            p.DpasDepth = l.depth;
            p.BlockWidth = p.BlockHeight = 8;
            p.Batch = 1;
            p.LocalSizes = {1};
            p.ReorderDispatch = {5, 3, 1};
        });
        Run(l.name, DescJson(Last<VANTO::ConvolutionMetaCommand>().Desc), 0);
    }
}

}  // namespace
