#include "MlssSelectionFixture.h"

#include "device/DeviceFixture.h"
#include "mlss/ConvolutionSelectors.h"
#include "mlss/MlssSupport.h"

#include <cstring>
#include <memory>

namespace mlsstest {
namespace {

namespace F = platform::ddi::AdapterRecordField;
using VANTO::ConvolutionQueryAnswer;
using VANTO::ConvolutionQueryInput;
using VANTO::GemmQueryAnswer;
using VANTO::GemmQueryInput;

constexpr std::uint64_t kNchw = VANTO::TensorLayout::NCHW;
constexpr std::uint64_t kNhwc = VANTO::TensorLayout::NHWC;
constexpr std::uint64_t kAllOnes = ~std::uint64_t(0);
constexpr std::uint8_t kGuard = 0xAB;

template <typename Query>
void SetEntries(Query& q, std::uint64_t count, std::uint64_t input = kNchw, std::uint64_t output = kNchw)
{
    q.EntryCount = count;
    for (auto& e : q.Entries) e.Layout[0] = input, e.Layout[1] = kNchw, e.Layout[2] = kNchw, e.Layout[3] = output;
}

GemmQueryInput GemmQuery(std::uint64_t m, std::uint64_t n, std::uint64_t k, std::uint64_t precision = 0)
{
    GemmQueryInput q{};
    q.ADesc = mctest::Tensor<VANTO::QueryTensorDesc>({1, 1, m, k}, precision, mctest::Order::Unstrided);
    q.BDesc = mctest::Tensor<VANTO::QueryTensorDesc>({1, 1, k, n}, precision, mctest::Order::Unstrided);
    q.CDesc = mctest::Absent<VANTO::OptionalQueryTensorDesc>();
    q.OutputDesc = mctest::Tensor<VANTO::QueryTensorDesc>({1, 1, m, n}, precision, mctest::Order::Unstrided);
    q.Attributes.Precision = precision;
    q.Attributes.Activation.IsNull = 1;
    return q;
}

// Answers start as guard bytes: the queries write only the fields they name.
template <typename Answer>
std::unique_ptr<Answer> Guarded()
{
    auto answer = std::make_unique<Answer>();
    std::memset(static_cast<void*>(answer.get()), kGuard, sizeof(Answer));
    return answer;
}

class MlssQueries : public test::DeviceFixture {
protected:
    void SetUp() override
    {
        OpenAdapter();
        GetAdapter().Record().SetU32(F::RenderCoreCode, 15);
        GetAdapter().SetMetaCommandTensorValue(1000);
        context = CreateMlssContext(&GetAdapter());
        BuildMlssSelectorRegistries(*context);
    }
    void TearDown() override { ReleaseMlssKernelLists(context); }

    std::uint64_t Convolution(const ConvolutionQueryInput& q)
    {
        answer = Guarded<ConvolutionQueryAnswer>();
        QueryMlssConvolutionSupport(*context, q, *answer);
        return answer->RecordCount;
    }
    std::uint64_t Gemm(const GemmQueryInput& q)
    {
        answer = Guarded<GemmQueryAnswer>();
        QueryMlssGemmSupport(*context, q, *answer);
        return answer->RecordCount;
    }

    MlssContext* context = nullptr;
    std::unique_ptr<ConvolutionQueryAnswer> answer;
};

TEST_F(MlssQueries, AcceptableEntriesGetARecordEachThePreferredFirst)
{
    ConvolutionQueryInput q = mctest::ConvolutionQuery();
    SetEntries(q, 2);
    ASSERT_EQ(Convolution(q), 2u);
    EXPECT_EQ(answer->Records[0].Header.RecordFlags, 8192u);
    EXPECT_EQ(answer->Records[1].Header.RecordFlags, 4096u);
    EXPECT_EQ(answer->Records[0].Header.EntryIndex, 0u);
    EXPECT_EQ(answer->Records[1].Header.EntryIndex, 1u);
    const VANTO::QueryTensorBlock& input = answer->Records[0].Tensors[0];
    EXPECT_EQ(input.BaseAlignment, 64u);
    EXPECT_EQ(input.AdapterValue, 250u);   // the tensor value over the element size
    EXPECT_EQ(input.DimensionAlignment[2], 1u);
    EXPECT_EQ(input.DimensionAlignment[4], 0u);
    EXPECT_EQ(input.DimensionMarks[0], kAllOnes);
    EXPECT_EQ(input.DimensionMarks[3], kAllOnes);
    std::uint64_t untouched;
    std::memset(&untouched, kGuard, sizeof untouched);
    EXPECT_EQ(input.DimensionMarks[4], untouched);                    // not written
    EXPECT_EQ(answer->Records[0].Tensors[2].BaseAlignment, untouched);   // no bias
    EXPECT_EQ(answer->Records[2].Header.RecordFlags, untouched);
}

TEST_F(MlssQueries, QueriesTheLibraryCannotAnswerGetNoRecord)
{
    struct Case {
        const char* name;
        void (*change)(ConvolutionQueryInput&);
    };
    const Case cases[] = {
        {"strided input", [](ConvolutionQueryInput& q) { q.InputDesc.Stride[3] = 1; }},
        {"no entries", [](ConvolutionQueryInput& q) { q.EntryCount = 0; }},
        {"true convolution", [](ConvolutionQueryInput& q) { q.Attributes.Mode = 0; }},
        {"static output", [](ConvolutionQueryInput& q) { q.OutputDesc.Flags = 1; }},
        {"five-dimensional input", [](ConvolutionQueryInput& q) { q.InputDesc.DimensionCount = 5; q.InputDesc.Size[4] = 1; }},
        {"no groups", [](ConvolutionQueryInput& q) { q.Attributes.GroupCount = 0; }},
        {"six-dimensional filter", [](ConvolutionQueryInput& q) { q.FilterDesc.DimensionCount = 6; }},
        {"17-high filter", [](ConvolutionQueryInput& q) { q.FilterDesc.Size[2] = 17; }},
    };
    for (const Case& c : cases) {
        ConvolutionQueryInput q = mctest::ConvolutionQuery();
        SetEntries(q, 4);
        c.change(q);
        EXPECT_EQ(Convolution(q), 0u) << c.name;
    }
}

TEST_F(MlssQueries, EntryCountsAboveSixteenCountAsSixteen)
{
    for (std::uint64_t count : {17ull, 1ull << 40, ~0ull}) {
        ConvolutionQueryInput q = mctest::ConvolutionQuery();
        SetEntries(q, count);
        EXPECT_EQ(Convolution(q), 16u) << count;
        GemmQueryInput g = GemmQuery(64, 64, 32);
        SetEntries(g, count);
        EXPECT_EQ(Gemm(g), 16u) << count;
    }
}

TEST_F(MlssQueries, WinogradRecordsMarkOnlyInputAndFilter)
{
    ConvolutionQueryInput q = mctest::ConvolutionQuery(0, 64);
    for (unsigned i = 0; i < 2; ++i) q.Attributes.StartPadding[i] = q.Attributes.EndPadding[i] = 1;
    SetEntries(q, 1, kNhwc);   // only the Winograd kernel takes an NHWC input
    mctest::Activation(q.Attributes.Activation, 16);
    ASSERT_EQ(Convolution(q), 1u);
    EXPECT_EQ(answer->Records[0].Tensors[1].DimensionMarks[0], kAllOnes);
    EXPECT_EQ(answer->Records[0].Tensors[3].DimensionMarks[0], 0u);
    EXPECT_EQ(answer->Records[0].Tensors[0].DimensionAlignment[3], 1u);   // NHWC, four bytes
    mctest::Activation(q.Attributes.Activation, 14, 2.0f);
    EXPECT_EQ(Convolution(q), 0u);
}

TEST_F(MlssQueries, AHalfQueryIsNotListedByTheFloatGemmLikeKernel)
{
    ConvolutionQueryInput q = mctest::ConvolutionQuery(1);
    SetEntries(q, 2);
    auto run = [&](std::uint32_t kernel) {
        ConvolutionShaderSelectorGemmLikeFromHash selector(&GetKernelRegistry().at(kernel).capabilities);
        answer = Guarded<ConvolutionQueryAnswer>();
        answer->RecordCount = 0;
        std::uint32_t used[16] = {};
        MlssCapabilityMask mask{};
        mask.words[2] = 0x02000202;
        mask.words[3] = (1u << 1) | (1u << 2) | (2u << 19);
        selector.EnumerateSupport(q, mask, *answer, used, &GetAdapter(), *context);
        return answer->RecordCount;
    };
    EXPECT_EQ(run(2), 0u);
    EXPECT_EQ(run(3), 2u);
    ASSERT_EQ(Convolution(q), 2u);
    EXPECT_EQ(answer->Records[0].Tensors[0].AdapterValue, 500u);
    EXPECT_EQ(answer->Records[0].Tensors[0].DimensionAlignment[2], 2u);
}

TEST_F(MlssQueries, GemmBasedSelectorsAddNoConvolutionRecord)
{
    // A pointwise query every GEMM-based kernel's shape fits: the direct kernels answer it all the same.
    ConvolutionQueryInput q = mctest::ConvolutionQuery(0, 64);
    q.FilterDesc.Size[2] = q.FilterDesc.Size[3] = 1;
    SetEntries(q, 3);
    context->DisableKernelSelectionHeuristics = 1;
    ASSERT_EQ(Convolution(q), 3u);
    EXPECT_EQ(answer->Records[0].Tensors[0].DimensionMarks[0], kAllOnes);   // a direct kernel's marks
}

TEST_F(MlssQueries, GemmEntriesNeedTheKernelsLayouts)
{
    GemmQueryInput q = GemmQuery(64, 64, 32);
    SetEntries(q, 3);
    q.Entries[1].Layout[0] = kNhwc;
    ASSERT_EQ(Gemm(q), 2u);
    EXPECT_EQ(answer->Records[0].Header.EntryIndex, 0u);
    EXPECT_EQ(answer->Records[1].Header.EntryIndex, 2u);
    EXPECT_EQ(answer->Records[1].Header.RecordFlags, 4096u);

    GemmQueryInput batched = GemmQuery(64, 64, 32);
    batched.ADesc.Size[1] = 2;
    SetEntries(batched, 2);
    EXPECT_EQ(Gemm(batched), 0u);
    context->EnableParallelGEMM = 1;
    EXPECT_EQ(Gemm(batched), 2u);

    GemmQueryInput vector = GemmQuery(64, 1, 32);   // a GEMV kernel
    SetEntries(vector, 1);
    EXPECT_EQ(Gemm(vector), 1u);
    GemmQueryInput strided = GemmQuery(64, 64, 32);
    strided.BDesc.Stride[0] = 4;
    SetEntries(strided, 1);
    EXPECT_EQ(Gemm(strided), 0u);
    GemmQueryInput flat = GemmQuery(64, 64, 32);
    flat.ADesc.DimensionCount = 2;
    SetEntries(flat, 1);
    EXPECT_EQ(Gemm(flat), 0u);
}

TEST(MlssSupportBlocks, TheBlockFollowsTheLayoutAndTheElementSize)
{
    struct Case {
        std::uint64_t layout, dataType, dimensions;
        std::uint64_t alignment[5];
        std::uint64_t value;
    };
    const Case cases[] = {
        {kNchw, 1, 4, {1, 1, 2, 1, 0}, 500}, {kNchw, 1, 5, {1, 1, 1, 2, 1}, 500},
        {kNhwc, 1, 4, {1, 1, 1, 2, 0}, 500}, {kNhwc, 6, 5, {1, 1, 1, 1, 4}, 1000},
        {1, 1, 4, {1, 1, 1, 1, 1}, 500},     {kNchw, 99, 4, {1, 1, 1, 1, 1}, 1000},   // an unknown type
    };
    for (const Case& c : cases) {
        VANTO::QueryTensorDesc t = mctest::Tensor<VANTO::QueryTensorDesc>({1, 2, 3, 4}, c.dataType);
        t.DimensionCount = c.dimensions;
        VANTO::QueryTensorBlock block{};
        FillMlssTensorSupportBlock(block, 64, c.layout, t, 0x1B, 1000);   // bits 0, 1, 3, 4
        EXPECT_EQ(std::vector<std::uint64_t>(block.DimensionAlignment, block.DimensionAlignment + 5),
                  std::vector<std::uint64_t>(c.alignment, c.alignment + 5));
        EXPECT_EQ(block.AdapterValue, c.value);
        EXPECT_EQ(block.DimensionMarks[3], kAllOnes);
    }
    VANTO::QueryTensorBlock block{};
    FillMlssTensorSupportBlock(block, 64, kNchw, mctest::Tensor<VANTO::QueryTensorDesc>({1, 2, 3, 4}), 0x03, 8);
    EXPECT_EQ(block.DimensionMarks[1], kAllOnes);
    EXPECT_EQ(block.DimensionMarks[2], 0u);
    EXPECT_EQ(block.ElementCount, 24u);
}

}  // namespace
}  // namespace mlsstest
