#include "MlssFixture.h"
#include "MlssSelectionFixture.h"

#include "mlss/GemmSelectors.h"
#include "mlss/GemmShaders.h"
#include "mlss/MlssRequests.h"

#include <vector>

namespace mlsstest {
namespace {

TEST(MlssGemmRequest, ATransposedVectorIsRewrittenUntransposed)
{
    VANTO::GemmDesc d = mltest::Gemm(64, 8, 1, 0, 1);   // A [1, 1, 1, 64] transposed
    ASSERT_EQ(d.ADesc.Size[2], 1u);
    const MlssGemmRequest r = DerivedGemm(d);
    EXPECT_EQ(std::vector<std::uint32_t>(r.A.Size, r.A.Size + 4), (std::vector<std::uint32_t>{1, 1, 64, 1}));
    EXPECT_EQ(r.TransposeA, 0u);
    EXPECT_EQ(r.AIsMatrix, 1u);
    EXPECT_EQ(r.K, 1u);
    EXPECT_EQ(r.M, 64u);

    // A column given transposed: [1, 1, 5, 1] becomes the row [1, 1, 1, 5].
    VANTO::GemmDesc column = mltest::Gemm(1, 8, 5, 0, 1);
    const MlssGemmRequest c = DerivedGemm(column);
    EXPECT_EQ(std::vector<std::uint32_t>(c.A.Size, c.A.Size + 4), (std::vector<std::uint32_t>{1, 1, 1, 5}));
    EXPECT_EQ(std::vector<std::uint32_t>(c.A.Stride, c.A.Stride + 4), (std::vector<std::uint32_t>{5, 5, 5, 1}));
    EXPECT_EQ(c.AIsMatrix, 0u);
    EXPECT_EQ(c.AVectorContiguous, 1u);
}

TEST_F(MlssSelection, GemmKernelsAreChosenByMaskAndShape)
{
    Build();
    struct Case {
        const char* name;
        VANTO::GemmDesc desc;
        std::uint32_t kernel;
    };
    VANTO::GemmDesc batched = mltest::Gemm(64, 64, 32);
    batched.ADesc = mltest::Nchw({1, 2, 64, 32});
    batched.BDesc = mltest::Nchw({1, 2, 32, 64});
    batched.OutputDesc = mltest::Nchw({1, 2, 64, 64});
    VANTO::GemmDesc gemv = mltest::Gemm(64, 1, 32);
    VANTO::GemmDesc halfGemv = mltest::Gemm(64, 1, 32, 1);
    const Case cases[] = {
        {"aligned", mltest::Gemm(64, 64, 32), 8},
        {"K 24", mltest::Gemm(64, 64, 24), 7},
        {"half", mltest::Gemm(64, 64, 32, 1), 12},
        {"A transposed", mltest::Gemm(64, 64, 24, 0, 1), 10},
        {"both transposed", mltest::Gemm(64, 64, 24, 0, 1, 1), 11},
        {"B transposed only", mltest::Gemm(64, 64, 24, 0, 0, 1), kNoShader},
        {"batched", batched, kNoShader},
        {"matrix times vector", gemv, 17},
        {"half matrix times vector", halfGemv, 18},
        {"mixed types", [] { auto d = mltest::Gemm(64, 64, 32); d.BDesc.DataType = 1; return d; }(), kNoShader},
    };
    for (const Case& c : cases) EXPECT_EQ(Multiply(c.desc), c.kernel) << c.name;

    context->EnableParallelGEMM = 1;
    EXPECT_EQ(Multiply(batched), 8u);
}

TEST_F(MlssSelection, GemmsTheLibraryCannotRunAreRefused)
{
    Build();
    struct Case {
        const char* name;
        void (*change)(VANTO::GemmDesc&);
    };
    const Case cases[] = {
        {"strided output row", [](VANTO::GemmDesc& d) {
             d.OutputDesc = mltest::Nchw({1, 1, 8, 3});
             d.OutputDesc.Stride[3] = 2;
             d.OutputDesc.Stride[2] = 6;
         }},
        {"static output", [](VANTO::GemmDesc& d) { d.OutputDesc.Flags = 1; }},
        {"hardmax", [](VANTO::GemmDesc& d) { mctest::Activation(d.Attributes.Activation, 1); }},
        {"softplus below 1", [](VANTO::GemmDesc& d) { mctest::Activation(d.Attributes.Activation, 14, 0.5f); }},
        {"empty B", [](VANTO::GemmDesc& d) { d.BDesc.Size[1] = 0; }},
        {"two-dimensional A", [](VANTO::GemmDesc& d) { d.ADesc.DimensionCount = 2; }},
        {"six-dimensional B", [](VANTO::GemmDesc& d) { d.BDesc.DimensionCount = 6; }},
        {"three-dimensional present C", [](VANTO::GemmDesc& d) {
             d.CDesc = mltest::Present({1, 1, 64, 64});
             d.CDesc.DimensionCount = 3;
         }},
    };
    for (const Case& c : cases) {
        VANTO::GemmDesc d = mltest::Gemm(64, 64, 32);
        c.change(d);
        EXPECT_EQ(Multiply(d), kNoShader) << c.name;
    }
    // Static operands are fine.
    VANTO::GemmDesc d = mltest::Gemm(64, 64, 32);
    d.ADesc.Flags = 1;
    EXPECT_EQ(Multiply(d), 8u);
    mctest::Activation(d.Attributes.Activation, 14, 1.0f);
    EXPECT_EQ(Multiply(d), 8u);
}

TEST(MlssGemmRequest, TheRequirementMaskCarriesEachRule)
{
    VANTO::GemmDesc d = mltest::Gemm(16, 1, 8, 1, 1, 0);   // half, A transposed, B a vector
    d.CDesc = mltest::Present({1, 1, 16, 1}, 1);
    d.ADesc.Size[1] = 3;
    d.ADesc.Stride[0] = d.ADesc.Stride[1] = 128;
    MlssGemmRequest r = DerivedGemm(d);
    MlssCapabilityMask mask;
    BuildGemmRequirementMask(mask, r);
    EXPECT_EQ(mask.words[2], 0x02020202u);
    EXPECT_EQ(mask.words[3], GemmFlag::TransposeA | GemmFlag::NotBothTransposed | GemmFlag::Batched | (2u << 8));

    d.Attributes.Precision = 0;   // half data, float precision
    r = DerivedGemm(d);
    BuildGemmRequirementMask(mask, r);
    EXPECT_NE(mask.words[3] & GemmFlag::Mixed, 0u);
}

TEST(MlssGemmSelectors, TheGemvNRule)
{
    struct Case {
        GemmShapeFacts facts;
        bool accepted;
    };
    const Case cases[] = {
        {{true, false, false, false, false, 8, 1, 0, 0, 0}, true},    // matrix times column
        {{true, true, true, false, false, 8, 1, 0, 0, 0}, false},     // transposed matrix
        {{false, false, false, true, true, 8, 8, 0, 0, 0}, true},     // row times transposed matrix
        {{false, false, false, true, false, 8, 8, 0, 0, 0}, false},
        {{true, false, false, false, false, 8, 2, 0, 0, 0}, false},   // B a row, not a column
        {{true, false, false, false, true, 1, 8, 0, 0, 0}, true},
    };
    for (const Case& c : cases) EXPECT_EQ(GemvNAccepts(c.facts), c.accepted);
}

TEST_F(Registered, GemvTilingFollowsItsRow)
{
    MlssGemmRequest r{};
    r.A = Tensor({1, 1, 1, 32});
    r.B = Tensor({1, 1, 32, 48});
    r.Output = Tensor({1, 1, 1, 48});
    r.BIsMatrix = 1;
    r.TransposeB = 1;
    GemvGenericNSubgroup1x64FFShaderSelector selector(&GetKernelRegistry()[17].capabilities);
    std::unique_ptr<MlssShaderHandle> handle(selector.CreateShader(r, context));
    ASSERT_NE(handle, nullptr);
    ASSERT_NE(handle->shader, nullptr);
    EXPECT_EQ(handle->shader->record->id, 17u);
    EXPECT_EQ(handle->shader->SwapInputs, 1u);   // the vector goes first
}

}  // namespace
}  // namespace mlsstest
