#include "MlssFixture.h"

#include "metacommands/CreateDescriptions.h"
#include "mlss/BufferLayout.h"
#include "mlss/ConvolutionShaders.h"
#include "mlss/GemmShaders.h"

namespace mlsstest {
namespace {

using MlssLayout = Registered;

// A packed NCHW description of the given sizes.
VANTO::TensorDesc Desc(std::initializer_list<std::uint64_t> sizes, std::uint64_t dataType = 0, std::uint64_t flags = 0)
{
    VANTO::TensorDesc d{};
    d.DataType = dataType;
    d.Flags = flags;
    d.DimensionCount = sizes.size();
    std::size_t i = 0;
    for (std::uint64_t s : sizes) d.Size[i++] = s;
    std::uint64_t stride = 1;
    for (int k = int(d.DimensionCount) - 1; k >= 0; --k) {
        d.Stride[k] = stride;
        stride *= d.Size[k];
    }
    d.PhysicalSizeInElements = stride;
    return d;
}

std::uint64_t Align64(std::uint64_t v) { return (v + 63) / 64 * 64; }

VANTO::ConvolutionDesc ConvDesc(std::uint64_t filterFlags, bool bias = false, std::uint64_t biasFlags = 0)
{
    VANTO::ConvolutionDesc d{};
    d.InputDesc = Desc({1, 8, 16, 16});
    d.FilterDesc = Desc({16, 8, 3, 3}, 0, filterFlags);
    static_cast<VANTO::TensorDesc&>(d.BiasDesc) = Desc({1, 16, 1, 1}, 0, biasFlags);
    d.BiasDesc.IsNull = bias ? 0 : 1;
    d.OutputDesc = Desc({1, 16, 16, 16});
    return d;
}

TEST_F(MlssLayout, PreShaderOutputLeadsThePersistentBuffer)
{
    const MlssConvolutionRequest r = Convolution(1, 8, 16, 16, 16, 3, 3);
    MlssShaderHandle h(new ConvolutionWinogradShader(r, 5, context));
    ShaderImpl& s = *h.shader;
    s.GetPreShader()->shader->SetOutputOffset(99);
    s.GetInputTransformShader(1)->shader->SetOutputOffset(99);
    s.SetInputOffset(1, 99);
    std::uint64_t persistent = 1, temporary = 1;
    ComputeBufferLayout(h, ConvDesc(0), persistent, temporary);
    EXPECT_EQ(s.GetPreShader()->shader->GetOutputOffset(), 0u);
    EXPECT_EQ(persistent, 64u);   // 52 bytes, rounded up
    // A filter that is not static is reordered into the temporary buffer.
    EXPECT_EQ(s.GetInputOffset(1), 0u);
    EXPECT_EQ(s.GetInputTransformShader(1)->shader->GetOutputOffset(), 0u);
    EXPECT_EQ(temporary, Align64(s.GetInputTransformShader(1)->shader->GetOutputSize()));
}

TEST_F(MlssLayout, StaticReorderedFilterIsPersistentAndPaddedInputTemporary)
{
    MlssConvolutionRequest r = Convolution(1, 8, 16, 16, 16, 3, 3);
    PadInput(r, 1);
    r.BiasAbsent = 0;
    r.Bias = Tensor({1, 16, 1, 1});
    MlssShaderHandle h(new ConvolutionShaderBFYX_OS_IYX_OSV16(r, context));
    ShaderImpl& s = *h.shader;
    ShaderImpl& padding = *s.GetInputTransformShader(0)->shader;
    ShaderImpl& reorder = *s.GetInputTransformShader(1)->shader;
    padding.SetOutputOffset(7);
    s.SetInputOffset(0, 7);
    std::uint64_t persistent = 0, temporary = 0;
    ComputeBufferLayout(h, ConvDesc(1, true, 1), persistent, temporary);

    EXPECT_EQ(s.GetInputOffset(0), 0u);
    EXPECT_EQ(padding.GetOutputOffset(), 0u);
    EXPECT_EQ(temporary, Align64(padding.GetOutputSize()));
    const std::uint64_t filterBytes = Align64(reorder.GetOutputSize());
    EXPECT_EQ(reorder.GetOutputOffset(), 0u);
    EXPECT_EQ(s.GetInputOffset(1), 0u);
    // The static bias follows, at an offset in its own elements.
    EXPECT_EQ(s.GetInputOffset(2), filterBytes / 4);
    EXPECT_EQ(persistent, filterBytes + 64);
}

TEST_F(MlssLayout, ElementSizeZeroPlacesAtZeroAndGrowsNothing)
{
    MlssGemmRequest r{};
    r.A = Tensor({1, 1, 4, 4});
    r.B = Tensor({1, 1, 4, 4});
    r.CAbsent = 1;
    r.Output = Tensor({1, 1, 4, 4});
    r.Activation.IsNull = 1;
    MlssShaderHandle h(new GemmGenericShader(r, &GetKernelRegistry()[7], {4, 4, 4, 0, 4, 1, 1, 1}));
    h.shader->SetInputOffset(0, 5);
    h.shader->SetInputOffset(1, 5);
    VANTO::GemmDesc d{};
    d.ADesc = Desc({1, 1, 4, 4}, 99, 1);   // a type code without a size
    d.BDesc = Desc({1, 1, 4, 4}, 0, 1);
    d.CDesc.IsNull = 1;
    d.OutputDesc = Desc({1, 1, 4, 4}, 1, 1);
    std::uint64_t persistent = 0, temporary = 0;
    ComputeBufferLayout(h, d, persistent, temporary);
    EXPECT_EQ(h.shader->GetInputOffset(0), 0u);
    EXPECT_EQ(h.shader->GetInputOffset(1), 0u);
    EXPECT_EQ(h.shader->GetOutputOffset(), 64u / 2);   // half elements after B's 64 bytes
    EXPECT_EQ(persistent, 128u);
    EXPECT_EQ(temporary, 0u);
}

TEST_F(MlssLayout, SwappedHandlePlacesTheConvolutionInputThroughItsExpansion)
{
    MlssConvolutionRequest conv = Convolution(1, 8, 16, 16, 16, 3, 3);
    MlssGemmRequest r{};
    r.A = Tensor({1, 1, 16, 72});
    r.B = Tensor({1, 1, 72, 256});
    r.CAbsent = 1;
    r.Output = Tensor({1, 1, 16, 256});
    r.Activation.IsNull = 1;
    MlssShaderHandle h(new GemmGenericShader(r, &GetKernelRegistry()[7], {16, 256, 72, 0, 16, 1, 1, 1}, conv));
    ASSERT_EQ(h.shader->SwapInputs, 1u);
    ShaderImpl& expand = *HandleGetInputTransformShader(h, 0)->shader;
    h.shader->SetInputOffset(1, 9);
    h.shader->SetInputOffset(0, 9);
    std::uint64_t persistent = 0, temporary = 0;
    ComputeBufferLayout(h, ConvDesc(1), persistent, temporary);
    EXPECT_EQ(temporary, Align64(expand.GetOutputSize()));
    EXPECT_EQ(h.shader->GetInputOffset(1), 0u);   // the expanded input is the second operand
    EXPECT_EQ(expand.GetOutputOffset(), 0u);
    // The static filter, no transform, is the first operand, in the persistent buffer.
    EXPECT_EQ(h.shader->GetInputOffset(0), 0u);
    EXPECT_EQ(persistent, Align64(16u * 8 * 9 * 4));
}

}  // namespace
}  // namespace mlsstest
