// The LSTM, mean-variance normalisation and pooling rules.
#include "ValidationFixture.h"

#include <functional>

namespace mctest {
namespace {

using namespace VANTO;

template <typename T>
void Present(T& optional, std::uint64_t dataType, Order order = Order::Nchw)
{
    optional = Tensor<T>({1, 1, 4, 8}, dataType, order);   // IsNull 0
}

template <typename Desc, typename Plain, typename Optional>
Desc Lstm(std::uint64_t precision, Order order)
{
    Desc d{};
    d.InputDesc = Tensor<Plain>({1, 1, 4, 8}, precision, order);
    d.WeightDesc = Tensor<Plain>({1, 1, 16, 8}, precision, order);
    d.RecurrenceDesc = Tensor<Plain>({1, 1, 16, 4}, precision, order);
    for (Optional* t : {&d.BiasDesc, &d.HiddenInitDesc, &d.CellMemInitDesc, &d.SequenceLengthsDesc, &d.PeepholeDesc,
                        &d.SingleOutputDesc, &d.SequenceOutputDesc, &d.CellSingleOutputDesc}) {
        *t = Absent<Optional>();
    }
    d.Attributes.Precision = precision;
    return d;
}

LstmDesc LstmCreation(std::uint64_t precision = 0)
{
    return Lstm<LstmDesc, TensorDesc, OptionalTensorDesc>(precision, Order::Nchw);
}

LstmQueryInput LstmQuery(std::uint64_t precision = 0)
{
    return Lstm<LstmQueryInput, QueryTensorDesc, OptionalQueryTensorDesc>(precision, Order::Unstrided);
}

using OperatorRules = RulesOnAdapter;

TEST_F(OperatorRules, LstmAttributesComeFirst)
{
    LstmDesc d = LstmCreation(1);
    d.InputDesc.DimensionCount = 9;
    EXPECT_EQ(ResultOf([&] { ValidateLstmDesc(d); }), DXGI_ERROR_UNSUPPORTED);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "Unsupported LSTM Precision. Given Desc.Precision=%d. (Precision Params: "
                             "META_COMMAND_PRECISION_FLOAT32 = 0, META_COMMAND_PRECISION_FLOAT16 = 1) ");

    d = LstmCreation();
    d.Attributes.BindFlags = 1;
    EXPECT_EQ(ResultOf([&] { ValidateLstmDesc(d); }), DXGI_ERROR_UNSUPPORTED);
    EXPECT_TRUE(HasText("Unsupported BindFlag. (None=0, Volatile=1) BindFlag=%d"));

    // Precision 2 passes the attribute rule and meets the data-type rule.
    d = LstmCreation();
    d.Attributes.Precision = 2;
    EXPECT_EQ(ResultOf([&] { ValidateLstmDesc(d); }), DXGI_ERROR_UNSUPPORTED);
    EXPECT_EQ(texts.back().text.rfind("Mixed precision is not supported.", 0), 0u);
}

TEST_F(OperatorRules, LstmTextsNameTheSequenceOutputBeforeTheSingleOutput)
{
    LstmDesc d = LstmCreation();
    Present(d.SingleOutputDesc, 5);
    Present(d.SequenceOutputDesc, 6);
    EXPECT_EQ(ResultOf([&] { ValidateLstmDesc(d); }), DXGI_ERROR_UNSUPPORTED);
    ASSERT_EQ(texts.size(), 1u);
    ASSERT_EQ(texts[0].words.size(), 24u);   // the precision and eleven data types, 64 bits each
    EXPECT_EQ(texts[0].words[18], 6u);
    EXPECT_EQ(texts[0].words[20], 5u);
}

TEST_F(OperatorRules, SequenceLengthsAreCountsTheQueryAcceptsAndCreationRefuses)
{
    const Adapter& adapter = Platform(1270, 15);
    LstmDesc d = LstmCreation();
    LstmQueryInput q = LstmQuery();
    Present(d.SequenceLengthsDesc, 0);
    Present(q.SequenceLengthsDesc, 0, Order::Unstrided);
    EXPECT_EQ(ResultOf([&] { ValidateLstmDesc(d); }), DXGI_ERROR_UNSUPPORTED);
    EXPECT_EQ(texts.back().text.rfind("Mixed precision is not supported.", 0), 0u);
    EXPECT_EQ(ResultOf([&] { ValidateLstmArgs(q, adapter); }), DXGI_ERROR_UNSUPPORTED);

    d.SequenceLengthsDesc.DataType = 2;
    q.SequenceLengthsDesc.DataType = 2;
    EXPECT_EQ(ResultOf([&] { ValidateLstmDesc(d); }), DXGI_ERROR_UNSUPPORTED);
    EXPECT_EQ(texts.back().text, "Unsupported LSTM SequenceLength");
    EXPECT_EQ(ResultOf([&] { ValidateLstmArgs(q, adapter); }), S_OK);
}

struct LstmCase {
    const char* name;
    std::function<void(LstmDesc&, LstmQueryInput&)> change;
    HRESULT creation;
    HRESULT query;
};

TEST_F(OperatorRules, LstmRulesInBothForms)
{
    const LstmCase cases[] = {
        {"only the required tensors", [](LstmDesc&, LstmQueryInput&) {}, S_OK, S_OK},
        {"present outputs",
         [](LstmDesc& d, LstmQueryInput& q) {
             Present(d.SingleOutputDesc, 0);
             Present(q.SingleOutputDesc, 0, Order::Unstrided);
         },
         S_OK, S_OK},
        {"peephole",
         [](LstmDesc& d, LstmQueryInput& q) {
             Present(d.PeepholeDesc, 0);
             Present(q.PeepholeDesc, 0, Order::Unstrided);
         },
         DXGI_ERROR_UNSUPPORTED, S_OK},
        {"NHWC bias",
         [](LstmDesc& d, LstmQueryInput&) {
             static_cast<TensorDesc&>(d.BiasDesc) = Tensor<TensorDesc>({1, 2, 4, 8}, 0, Order::Nhwc);
             d.BiasDesc.IsNull = 0;
         },
         DXGI_ERROR_UNSUPPORTED, S_OK},
        {"broadcast weight", [](LstmDesc& d, LstmQueryInput&) { d.WeightDesc.Stride[2] = 0; }, DXGI_ERROR_UNSUPPORTED,
         S_OK},
        {"managed recurrence",
         [](LstmDesc& d, LstmQueryInput& q) {
             d.RecurrenceDesc.Flags = 2;
             q.RecurrenceDesc.Flags = 2;
         },
         DXGI_ERROR_UNSUPPORTED, S_OK},
        {"five-dimensional hidden init",
         [](LstmDesc& d, LstmQueryInput& q) {
             Present(d.HiddenInitDesc, 0);
             Present(q.HiddenInitDesc, 0, Order::Unstrided);
             d.HiddenInitDesc.DimensionCount = q.HiddenInitDesc.DimensionCount = 5;
         },
         DXGI_ERROR_UNSUPPORTED, DXGI_ERROR_UNSUPPORTED},
        {"strided query input", [](LstmDesc&, LstmQueryInput& q) { q.InputDesc.Stride[3] = 1; }, S_OK,
         DXGI_ERROR_UNSUPPORTED},
    };
    for (const LstmCase& c : cases) {
        LstmDesc d = LstmCreation();
        LstmQueryInput q = LstmQuery();
        c.change(d, q);
        EXPECT_EQ(ResultOf([&] { ValidateLstmDesc(d); }), c.creation) << c.name;
        EXPECT_EQ(ResultOf([&] { ValidateLstmArgs(q, Platform(1270, 15)); }), c.query) << c.name;
    }
    EXPECT_EQ(ResultOf([&] { ValidateLstmArgs(LstmQuery(), Platform(1270, 14)); }), DXGI_ERROR_UNSUPPORTED);
}

template <typename Desc, typename Plain, typename Optional>
Desc Mvn(Order order)
{
    Desc d{};
    d.InputDesc = Tensor<Plain>({1, 16, 8, 8}, 0, order);
    d.ScaleDesc = Absent<Optional>();
    d.BiasDesc = Absent<Optional>();
    d.OutputDesc = Tensor<Plain>({1, 16, 8, 8}, 0, order);
    d.Attributes.Activation.IsNull = 1;
    return d;
}

struct MvnCase {
    const char* name;
    std::function<void(MvnDesc&, MvnQueryInput&)> change;
    HRESULT expected;   // both forms
};

TEST_F(OperatorRules, MvnRulesInBothForms)
{
    const MvnCase cases[] = {
        {"valid", [](MvnDesc&, MvnQueryInput&) {}, S_OK},
        {"cross channel",
         [](MvnDesc& d, MvnQueryInput& q) { d.Attributes.CrossChannel = q.Attributes.CrossChannel = 1; },
         DXGI_ERROR_UNSUPPORTED},
        {"cross channel 2", [](MvnDesc& d, MvnQueryInput& q) { d.Attributes.CrossChannel = q.Attributes.CrossChannel = 2; },
         S_OK},
        {"softmax",
         [](MvnDesc& d, MvnQueryInput& q) {
             Activation(d.Attributes.Activation, ActivationFunction::Softmax);
             Activation(q.Attributes.Activation, ActivationFunction::Softmax);
         },
         DXGI_ERROR_UNSUPPORTED},
        {"scale of another type",
         [](MvnDesc& d, MvnQueryInput& q) {
             Present(d.ScaleDesc, 1);
             Present(q.ScaleDesc, 1, Order::Unstrided);
         },
         DXGI_ERROR_UNSUPPORTED},
        {"present bias",
         [](MvnDesc& d, MvnQueryInput& q) {
             Present(d.BiasDesc, 0);
             Present(q.BiasDesc, 0, Order::Unstrided);
         },
         S_OK},
        {"empty output",
         [](MvnDesc& d, MvnQueryInput& q) {
             d.OutputDesc = Tensor<TensorDesc>({1, 16, 0, 8});
             q.OutputDesc.Size[2] = 0;
         },
         DXGI_ERROR_UNSUPPORTED},
        {"managed input",
         [](MvnDesc& d, MvnQueryInput& q) { d.InputDesc.Flags = q.InputDesc.Flags = 2; },
         DXGI_ERROR_UNSUPPORTED},
        {"three dimensions",
         [](MvnDesc& d, MvnQueryInput& q) { d.OutputDesc.DimensionCount = q.OutputDesc.DimensionCount = 3; },
         DXGI_ERROR_UNSUPPORTED},
    };
    const Adapter& adapter = Platform(1270, 15);
    for (const MvnCase& c : cases) {
        MvnDesc d = Mvn<MvnDesc, TensorDesc, OptionalTensorDesc>(Order::Nchw);
        MvnQueryInput q = Mvn<MvnQueryInput, QueryTensorDesc, OptionalQueryTensorDesc>(Order::Unstrided);
        c.change(d, q);
        EXPECT_EQ(ResultOf([&] { ValidateMvnDesc(d); }), c.expected) << c.name;
        EXPECT_EQ(ResultOf([&] { ValidateMvnArgs(q, adapter); }), c.expected) << c.name;
    }
    EXPECT_TRUE(texts.empty());
}

TEST_F(OperatorRules, MvnQueriesNeedTheNewerRenderCoreAndTheFeatureBit)
{
    const MvnQueryInput q = Mvn<MvnQueryInput, QueryTensorDesc, OptionalQueryTensorDesc>(Order::Unstrided);
    EXPECT_EQ(ResultOf([&] { ValidateMvnArgs(q, Platform(1274, 14)); }), DXGI_ERROR_UNSUPPORTED);
    EXPECT_EQ(ResultOf([&] { ValidateMvnArgs(q, Platform(1210, 15)); }), S_OK);
    SetFeatureBit(kMvnFeatureBit, false);
    EXPECT_EQ(ResultOf([&] { ValidateMvnArgs(q, Platform(1210, 15)); }), DXGI_ERROR_UNSUPPORTED);

    // Creation leaves both tests to the kernel creation; a strided query tensor is refused.
    EXPECT_EQ(ResultOf([&] { ValidateMvnDesc(Mvn<MvnDesc, TensorDesc, OptionalTensorDesc>(Order::Nchw)); }), S_OK);
    SetFeatureBit(kMvnFeatureBit, true);
    const MvnQueryInput strided = Mvn<MvnQueryInput, QueryTensorDesc, OptionalQueryTensorDesc>(Order::Nchw);
    EXPECT_EQ(ResultOf([&] { ValidateMvnArgs(strided, Platform(1210, 15)); }), DXGI_ERROR_UNSUPPORTED);
}

struct PoolingCase {
    const char* name;
    Order input;
    Order output;
    std::int32_t productFamily;
    std::function<void(PoolingDesc&)> change;
    HRESULT expected;
};

TEST_F(OperatorRules, PoolingCreation)
{
    const auto none = [](PoolingDesc&) {};
    const PoolingCase cases[] = {
        {"NCHW", Order::Nchw, Order::Nchw, 1210, none, S_OK},
        {"NCHW into NHWC", Order::Nchw, Order::Nhwc, 1210, none, S_OK},
        {"NHWC, newer family", Order::Nhwc, Order::Nhwc, 1270, none, S_OK},
        {"NHWC into NCHW, newer family", Order::Nhwc, Order::Nchw, 1270, none, S_OK},
        {"NHWC, older family", Order::Nhwc, Order::Nhwc, 1210, none, DXGI_ERROR_UNSUPPORTED},
        {"five dimensions", Order::Nchw, Order::Nchw, 1270,
         [](PoolingDesc& d) { d.InputDesc.DimensionCount = d.OutputDesc.DimensionCount = 5; }, DXGI_ERROR_UNSUPPORTED},
        {"mixed precision", Order::Nchw, Order::Nchw, 1270, [](PoolingDesc& d) { d.OutputDesc.DataType = 1; },
         DXGI_ERROR_UNSUPPORTED},
        {"broadcast output", Order::Nchw, Order::Nchw, 1270, [](PoolingDesc& d) { d.OutputDesc.Stride[1] = 0; },
         DXGI_ERROR_UNSUPPORTED},
        {"managed input", Order::Nchw, Order::Nchw, 1270, [](PoolingDesc& d) { d.InputDesc.Flags = 2; },
         DXGI_ERROR_UNSUPPORTED},
    };
    for (const PoolingCase& c : cases) {
        PoolingDesc d{};
        d.InputDesc = Tensor<TensorDesc>({1, 16, 8, 8}, 0, c.input);
        d.OutputDesc = Tensor<TensorDesc>({1, 16, 4, 4}, 0, c.output);
        c.change(d);
        EXPECT_EQ(ResultOf([&] { ValidatePoolingDesc(d, Platform(c.productFamily)); }), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace mctest
