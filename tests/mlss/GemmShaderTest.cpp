/*
 * Checks the shader objects that run a matrix product, in a GEMM and a GEMV form. An object is
 * built from a request (tensors, alpha, beta, activation), a kernel registry entry and a tiling;
 * from these come its dispatch count, key, option string and argument words. Offsets are set on
 * the object after construction and are added when the arguments of a dispatch are asked for, so
 * they have to be set first. When the operands are swapped, the object numbers its inputs in the
 * exchanged order, and the handle functions or SwappedInputIndex translate a caller's index.
 */
#include "MlssFixture.h"

#include "mlss/GemmShaders.h"
#include "mlss/MlssException.h"
#include "mlss/OptionStream.h"

#include <cmath>

namespace mlsstest {
namespace {

using MlssGemm = Registered;

// C = A x B for A {2, 3, M, K}, B {2, 3, K, N}, with C present.
MlssGemmRequest Batched(std::uint32_t m = 8, std::uint32_t k = 16, std::uint32_t n = 32)
{
    // Value initialisation leaves CAbsent at 0, so C counts as present. The sizes 2 and 3 ahead of
    // the matrices are what makes six dispatches.
    MlssGemmRequest r{};
    r.A = Tensor({2, 3, m, k});
    r.B = Tensor({2, 3, k, n});
    r.C = Tensor({2, 3, m, n});
    r.Output = Tensor({2, 3, m, n});
    r.PrecisionBit = TypeBit::Float32;
    r.Alpha = 1.0f;
    r.Beta = 0.5f;
    r.Activation.IsNull = 1;
    return r;
}

// The first three numbers repeat M, N and K of Batched() with its default sizes. A test with other
// shapes, such as the GEMV one, brings its own tiling.
constexpr MlssGemmTiling kTiling{8, 32, 16, 0, 16, 1, 4, 2};

// Skips the first four key words, so Param(s, 7) reads key word 11.
std::uint32_t Param(const ShaderImpl& s, std::uint32_t i) { return KeyWord(s, 4 + i); }

TEST_F(MlssGemm, BatchedDispatchesStepTheOffsets)
{
    const MlssGemmRequest r = Batched();
    GemmGenericShader s(r, &GetKernelRegistry()[7], kTiling);
    EXPECT_EQ(s.DispatchCount, 6u);
    EXPECT_EQ(s.globalSize[0], 16u);
    EXPECT_EQ(s.globalSize[1], 4u);
    EXPECT_EQ(s.bufferCount, 4u);
    EXPECT_EQ(KeySize(s), 64u);
    s.SetInputOffset(0, 100);
    s.SetInputOffset(1, 200);
    s.SetInputOffset(2, 300);
    s.SetOutputOffset(400);

    // Dispatch 4 of 2 x 3 is batch 1, channel 1, since 4 = 1 x 3 + 1. Each tensor therefore moves
    // on by one channel stride and one batch stride: for a packed A of 8 x 16 matrices that is 100
    // + 128 + 384 = 612.
    const Dispatch d = DispatchOf(s, 4);
    EXPECT_EQ(d.args[0], 8u);
    EXPECT_EQ(d.args[1], 32u);
    EXPECT_EQ(d.args[2], 16u);
    EXPECT_EQ(d.args[5], 100u + r.A.Stride[1] + r.A.Stride[0]);
    EXPECT_EQ(d.args[6], 200u + r.B.Stride[1] + r.B.Stride[0]);
    EXPECT_EQ(d.args[7], 300u + r.C.Stride[1] + r.C.Stride[0]);
    EXPECT_EQ(d.args[8], 400u + r.Output.Stride[1] + r.Output.Stride[0]);
    EXPECT_EQ(d.args[9], 16u);
    EXPECT_EQ(d.args[14], 16u);
    EXPECT_EQ(d.groups[0], 1u);
    EXPECT_EQ(d.groups[1], 4u);

    // Arguments already written: only the offsets change.
    Dispatch done;
    // 77 is a marker that a full write would replace with M. Dispatch 1 is batch 0, channel 1, so
    // A's offset grows by the channel stride alone, and the group counts keep their initial 0.
    done.args[0] = 77;
    s.GetDispatchArguments(1, done.args, done.groups, 1);
    EXPECT_EQ(done.args[0], 77u);
    EXPECT_EQ(done.args[5], 100u + r.A.Stride[1]);
    EXPECT_EQ(done.groups[0], 0u);

    // Index 6 is the first one past the end. The call must leave the zeroed arguments alone.
    Dispatch beyond;
    s.GetDispatchArguments(6, beyond.args, beyond.groups, 0);
    for (std::uint32_t w : beyond.args) EXPECT_EQ(w, 0u);
}

TEST_F(MlssGemm, AlphaAndBetaOptions)
{
    struct Case {
        float alpha, beta;
        const char* alphaOption;
        const char* betaOption;
    };
    // The options record whether alpha equals 1 and whether beta differs from 0. NaN equals
    // neither, so it selects the general alpha path and keeps the beta term.
    for (const Case& c : {Case{1.0f, 0.0f, " -DALPHA=1", " -DBETA=0"}, Case{0.5f, NAN, " -DALPHA=0", " -DBETA=1"},
                          Case{NAN, 2.0f, " -DALPHA=0", " -DBETA=1"}}) {
        MlssGemmRequest r = Batched();
        r.Alpha = c.alpha;
        r.Beta = c.beta;
        const std::string options = Options(GemmGenericShader(r, &GetKernelRegistry()[7], kTiling));
        EXPECT_TRUE(Has(options, std::string(" -DC_TERM=1") + c.alphaOption + c.betaOption + " -DC_TERM_X_VALUE_BROADCASTED=0"))
            << options;
    }
    EXPECT_EQ(Options(GemmGenericShader(Batched(), &GetKernelRegistry()[7], kTiling)),
              " -DSUB_GROUP_SIZE=16 -DFP16_UNIT_USED=0 -DLWG_WIDTH=16 -DLWG_DEPTH=1 -DC_TERM=1 -DALPHA=1 -DBETA=1"
              " -DC_TERM_X_VALUE_BROADCASTED=0");
}

TEST_F(MlssGemm, WithoutCOrActivation)
{
    MlssGemmRequest r = Batched();
    r.CAbsent = 1;
    r.C = MlssTensorInfo{};
    GemmGenericShader s(r, &GetKernelRegistry()[7], kTiling);
    EXPECT_EQ(Param(s, 7), 0u);
    EXPECT_EQ(s.bufferCount, 3u);
    EXPECT_EQ(s.GetInputSize(2), 0u);
    EXPECT_EQ(s.GetInputSize(0), 2u * 3 * 8 * 16 * 4);
    // Argument 4 and C's stride word are 0 although the request still has Beta 0.5, so an absent C
    // leaves no trace in the arguments.
    EXPECT_EQ(DispatchOf(s).args[4], 0u);
    EXPECT_EQ(DispatchOf(s).args[11], 0u);
    EXPECT_EQ(Param(s, 4), kNoActivation);
    EXPECT_EQ(WordFloat(Param(s, 5)), 1.0f);
    EXPECT_FALSE(Has(Options(s), "NL_M"));

    // C stays absent, so C_TERM=0 follows the activation's two parameters in the string.
    r.Activation = {0, 0.25f, 0.0f, 0};
    EXPECT_TRUE(Has(Options(GemmGenericShader(r, &GetKernelRegistry()[7], kTiling)), " -DNL_M=0.25 -DNL_N=0 -DC_TERM=0"));
}

TEST_F(MlssGemm, ConvolutionFormExpandsTheInputUnlessOneByOne)
{
    MlssConvolutionRequest conv = Convolution(1, 8, 6, 6, 16, 3, 3);
    const MlssGemmRequest r = Batched();
    const MlssGemmTiling t = kTiling;

    conv.Is1x1 = 1;
    GemmGenericShader oneByOne(r, &GetKernelRegistry()[7], t, conv);
    EXPECT_EQ(oneByOne.GetInputTransform(0), 0u);
    EXPECT_EQ(oneByOne.GetInputTransform(1), 0u);
    EXPECT_EQ(oneByOne.GetInputTransformShader(0), nullptr);

    conv.Is1x1 = 0;
    MlssShaderHandle handle(new GemmGenericShader(r, &GetKernelRegistry()[7], t, conv));
    // The channel-first form swaps the operands: the object's input 1 is the caller's input 0.
    // Both views must name the same tensor as the one to expand.
    EXPECT_EQ(handle.shader->SwapInputs, 1u);
    EXPECT_EQ(handle.shader->GetInputTransform(1), InputTransform::Expand2Col);
    EXPECT_EQ(HandleGetInputTransform(handle, 0), InputTransform::Expand2Col);
    EXPECT_EQ(HandleGetInputTransform(handle, 1), 0u);
    EXPECT_NE(HandleGetInputTransformShader(handle, 0), nullptr);
    EXPECT_EQ(HandleGetInputTransform(handle, 7), InputTransform::OutOfRange);

    conv.Input.LayoutClass = 2;   // NHWC: the input stays the first operand
    GemmGenericShader nhwc(r, &GetKernelRegistry()[7], t, conv);
    EXPECT_EQ(nhwc.SwapInputs, 0u);
    EXPECT_EQ(nhwc.GetInputTransform(0), InputTransform::Expand2Col);
}

TEST_F(MlssGemm, GemvTakesItsStridesFromTheSwappedOperands)
{
    MlssGemmRequest r{};
    r.A = Tensor({1, 1, 64, 32});
    r.B = Tensor({1, 1, 32, 1});
    r.C = Tensor({1, 1, 64, 1});
    r.Output = Tensor({1, 1, 64, 1});
    r.Alpha = 1.0f;
    r.Activation.IsNull = 1;
    // Last strides that differ from the row strides, to tell the two forms apart.
    r.A.Stride[3] = 3;
    // The last strides of A, C and the output are now 3, 4 and 2, while their row strides are 32,
    // 1 and 1, so an argument word shows which of the two was read.
    r.C.Stride[3] = 4;
    r.Output.Stride[3] = 2;
    const MlssGemmTiling straight{64, 1, 32, 0, 16, 1, 64, 1};
    GemvGenericShader plain(r, &GetKernelRegistry()[17], straight);
    Dispatch d = DispatchOf(plain);
    EXPECT_EQ(d.args[9], 32u);
    // Unswapped, words 9 to 12 are the row strides of A, B, C and the output, and word 14 is A's
    // channel stride, 64 x 32 = 2048.
    EXPECT_EQ(d.args[10], 1u);
    EXPECT_EQ(d.args[11], 1u);
    EXPECT_EQ(d.args[12], 1u);
    EXPECT_EQ(d.args[14], 64u * 32);
    EXPECT_EQ(d.args[23], 32u);
    EXPECT_EQ(plain.globalSize[0], 64u);
    EXPECT_EQ(KeySize(plain), 44u);
    EXPECT_EQ(Options(plain), " -DC_TERM=1 -DALPHA=1 -DBETA=0");

    MlssGemmTiling swapped = straight;
    swapped.SwapInputs = 1;
    MlssShaderHandle handle(new GemvGenericShader(r, &GetKernelRegistry()[16], swapped));
    d = DispatchOf(*handle.shader);
    EXPECT_EQ(d.args[9], 1u);    // B's row stride
    EXPECT_EQ(d.args[10], 3u);   // A's last stride
    EXPECT_EQ(d.args[11], 4u);
    EXPECT_EQ(d.args[12], 2u);
    EXPECT_EQ(d.args[14], 32u);  // B's channel stride
    EXPECT_EQ(d.args[15], 64u * 32);

    // Through the buffer layout's index exchange the offset meant for A lands in B's word.
    handle.shader->SetInputOffset(SwappedInputIndex(*handle.shader, 0), 5);
    // The caller's input 0 becomes index 1 of the swapped object, whose offset is argument 6.
    // Without the exchange the 5 would land in argument 5.
    EXPECT_EQ(DispatchOf(*handle.shader).args[6], 5u);
    EXPECT_EQ(DispatchOf(*handle.shader).args[5], 0u);
}

TEST_F(MlssGemm, ZeroDivisorsThrowTheLibrarysException)
{
    // The sizes per item and per group are divisors, so the constructors have to reject a zero
    // before dividing by it.
    MlssGemmTiling t = kTiling;
    t.ColumnsPerItem = 0;
    EXPECT_THROW(GemmGenericShader(Batched(), &GetKernelRegistry()[7], t), MlssException);
    t = kTiling;
    t.LocalHeight = 0;
    EXPECT_THROW(GemvGenericShader(Batched(), &GetKernelRegistry()[16], t), MlssException);
    MlssGemmRequest flat = Batched();
    flat.A.Size[1] = 0;
    flat.A.Size[0] = 0;
    GemmGenericShader none(flat, &GetKernelRegistry()[7], kTiling);
    EXPECT_EQ(none.DispatchCount, 0u);
    Dispatch d;
    none.GetDispatchArguments(0, d.args, d.groups, 0);   // beyond the count: nothing, no division
    EXPECT_EQ(d.args[0], 0u);
}

TEST_F(MlssGemm, FewDimensionsReadNothingOutsideTheArrays)
{
    MlssGemmRequest r = Batched();
    r.Output.DimensionCount = 1;
    r.A.DimensionCount = 1;
    r.B.DimensionCount = 0;
    GemmGenericShader s(r, &GetKernelRegistry()[7], kTiling);
    const Dispatch d = DispatchOf(s);
    // Dimensions are counted from the last one. With a single dimension its size, 2, is the column
    // count, and the row count reads as 0. B has no dimension at all, so its stride word is 0 as
    // well.
    EXPECT_EQ(d.args[0], 0u);   // no row dimension
    EXPECT_EQ(d.args[1], 2u);
    EXPECT_EQ(d.args[10], 0u);
    GemvGenericShader v(r, &GetKernelRegistry()[16], kTiling);
    EXPECT_EQ(DispatchOf(v).args[18], 0u);
}

}  // namespace
}  // namespace mlsstest
