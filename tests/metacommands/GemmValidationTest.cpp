/*
 * Checks which matrix products the driver accepts and which error it gives for the rest. Gemm
 * builds a packed description, a case then alters single fields, and QueryOf turns the result into
 * the form the support query takes. ResultOf hands back each validator's outcome as an HRESULT,
 * while the fixture collects the printed texts. The kernel-support rules run on both forms and
 * must agree; layout and stride rules are tested through the creation check.
 */
#include "ValidationFixture.h"

#include <functional>

namespace mctest {
namespace {

using namespace VANTO;

using Shape = std::array<std::uint64_t, 4>;

// Packed NCHW operands; the output has the product's shape and C, when given, the output's.
GemmDesc Gemm(std::uint64_t precision, Shape a, Shape b, std::uint64_t at = 0, std::uint64_t bt = 0, bool withC = false)
{
    GemmDesc d{};
    // Any nonzero transform swaps the operand's last two sizes here: A of 32 x 64 with a transform
    // gives 64 output rows. This includes transform 2, which some rules below do not count as a
    // transpose.
    const Shape out = {a[0], a[1], at != 0 ? a[3] : a[2], bt != 0 ? b[2] : b[3]};
    d.ADesc = Tensor<TensorDesc>(a, precision);
    d.BDesc = Tensor<TensorDesc>(b, precision);
    // C starts out absent; withC then fills its tensor part and clears the null mark as a separate
    // step.
    d.CDesc = Absent<OptionalTensorDesc>();
    if (withC) {
        static_cast<TensorDesc&>(d.CDesc) = Tensor<TensorDesc>(out, precision);
        d.CDesc.IsNull = 0;
    }
    d.OutputDesc = Tensor<TensorDesc>(out, precision);
    d.Attributes.Precision = precision;
    d.Attributes.ATransform = at;
    d.Attributes.BTransform = bt;
    d.Attributes.Activation.IsNull = 1;
    return d;
}

GemmQueryInput QueryOf(const GemmDesc& d)
{
    GemmQueryInput q{};
    // Copies as many bytes as the query's tensor holds, so this relies on the query tensor
    // matching the beginning of the creation tensor. A field moved in one of the two types would
    // break it silently.
    std::memcpy(&q.ADesc, &d.ADesc, sizeof q.ADesc);
    std::memcpy(&q.BDesc, &d.BDesc, sizeof q.BDesc);
    std::memcpy(&q.CDesc, &d.CDesc, sizeof(QueryTensorDesc));
    // The copy above takes only the tensor part, so the null mark is carried over by name.
    q.CDesc.IsNull = d.CDesc.IsNull;
    std::memcpy(&q.OutputDesc, &d.OutputDesc, sizeof q.OutputDesc);
    q.Attributes = d.Attributes;
    return q;
}

HRESULT KernelSupport(const GemmDesc& d)
{
    // The check signals a refusal by throwing; ResultOf makes it comparable with an expected code.
    return ResultOf([&] { CheckGemmKernelSupport(d.ADesc, d.BDesc, d.CDesc, d.OutputDesc, d.Attributes); });
}

using GemmRules = RulesOnAdapter;

// The description is held as a function, so a case can build a valid product and then change one
// field of it.
struct GemmCase {
    const char* name;
    std::function<GemmDesc()> desc;
    HRESULT expected;
};

TEST_F(GemmRules, KernelSupportInBothForms)
{
    const Shape a = {1, 1, 64, 32};
    const Shape b = {1, 1, 32, 16};
    // The same 32 x 16 matrix as b, stored transposed for the cases that set B's transform.
    const Shape bt = {1, 1, 16, 32};
    const GemmCase cases[] = {
        {"half NN without C", [&] { return Gemm(1, a, b); }, DXGI_ERROR_UNSUPPORTED},
        {"half NN with C", [&] { return Gemm(1, a, b, 0, 0, true); }, S_OK},
        {"half TN with C", [&] { return Gemm(1, {1, 1, 32, 64}, b, 1, 0, true); }, DXGI_ERROR_UNSUPPORTED},
        {"half, transform 2 counts as transposed", [&] { return Gemm(1, {1, 1, 32, 64}, b, 2, 0, true); },
         DXGI_ERROR_UNSUPPORTED},
        {"half row vector times transposed matrix", [&] { return Gemm(1, {1, 1, 1, 32}, bt, 0, 1); }, S_OK},
        {"single NT", [&] { return Gemm(0, a, bt, 0, 1); }, DXGI_ERROR_UNSUPPORTED},
        {"single NT, transform 2 is not a transpose here", [&] { return Gemm(0, a, bt, 0, 2); }, S_OK},
        {"single NN", [&] { return Gemm(0, a, b); }, S_OK},
        {"single TN", [&] { return Gemm(0, {1, 1, 32, 64}, b, 1, 0); }, S_OK},
        {"single TT", [&] { return Gemm(0, {1, 1, 32, 64}, bt, 1, 1); }, S_OK},
        {"transposed B vector", [&] { return Gemm(0, {1, 1, 64, 5}, {1, 1, 5, 1}, 0, 1); }, DXGI_ERROR_UNSUPPORTED},
        {"untransposed B vector of width 1", [&] { return Gemm(0, a, {1, 1, 32, 1}); }, S_OK},
        {"batch of 2", [&] { return Gemm(0, {2, 1, 64, 32}, {2, 1, 32, 16}); }, DXGI_ERROR_UNSUPPORTED},
        {"batch of 2, vector times transposed matrix", [&] { return Gemm(0, {2, 1, 1, 32}, {2, 1, 16, 32}, 0, 1); },
         S_OK},
        {"UINT32 has no transform rule", [&] { return Gemm(2, a, bt, 0, 1); }, S_OK},
        {"C of another type",
         [&] {
             GemmDesc d = Gemm(0, a, b, 0, 0, true);
             // A, B and the output keep data type 0, so C alone disagrees.
             d.CDesc.DataType = 1;
             return d;
         },
         DXGI_ERROR_UNSUPPORTED},
        {"broadcast A",
         [&] {
             GemmDesc d = Gemm(0, a, b);
             // A row stride of 0 makes all 64 rows read the same memory, which is what broadcast
             // means in these cases.
             d.ADesc.Stride[2] = 0;
             return d;
         },
         DXGI_ERROR_UNSUPPORTED},
        {"broadcast C, NN",
         [&] {
             GemmDesc d = Gemm(0, a, b, 0, 0, true);
             d.CDesc.Stride[2] = 0;
             return d;
         },
         S_OK},
        {"broadcast C, TN",
         [&] {
             GemmDesc d = Gemm(0, {1, 1, 32, 64}, b, 1, 0, true);
             // The same zero row stride in C is accepted above when A is not transposed; here the
             // transposed A makes it unsupported.
             d.CDesc.Stride[2] = 0;
             return d;
         },
         DXGI_ERROR_UNSUPPORTED},
        {"five dimensions",
         [&] {
             GemmDesc d = Gemm(0, a, b);
             d.BDesc.DimensionCount = 5;
             return d;
         },
         DXGI_ERROR_UNSUPPORTED},
        {"managed output",
         [&] {
             GemmDesc d = Gemm(0, a, b);
             d.OutputDesc.Flags = 2;
             return d;
         },
         DXGI_ERROR_UNSUPPORTED},
        {"empty output after a transform rule", [&] {
             // This NT product in single precision is unsupported by itself. The output with zero
             // rows changes the answer to an invalid argument.
             GemmDesc d = Gemm(0, a, bt, 0, 1);
             d.OutputDesc = Tensor<TensorDesc>({1, 1, 0, 16});
             return d;
         },
         E_INVALIDARG},
        {"softmax", [&] {
             GemmDesc d = Gemm(0, a, b);
             Activation(d.Attributes.Activation, ActivationFunction::Softmax);
             return d;
         },
         DXGI_ERROR_UNSUPPORTED},
    };
    for (const GemmCase& c : cases) {
        const GemmDesc d = c.desc();
        EXPECT_EQ(KernelSupport(d), c.expected) << c.name;
        // The query form must give the same answer as the kernel check for the same description.
        EXPECT_EQ(ResultOf([&] { ValidateGemmArgs(QueryOf(d)); }), c.expected) << c.name;
    }
}

TEST_F(GemmRules, SoftRulesPrintEachTextBeforeTheThrow)
{
    // Half precision: an untransposed B matrix with a transposed row vector A, in a batch of 2.
    const GemmDesc d = Gemm(1, {2, 1, 1, 32}, {2, 1, 32, 16}, 1, 0);
    EXPECT_EQ(KernelSupport(d), DXGI_ERROR_UNSUPPORTED);
    // Both broken rules leave a text before the one exception is thrown: the first does not stop
    // the second from being tested.
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].text, "BTransform is not a transpose. isMatrixB = %d, Attributes.BTransform = %s");
    EXPECT_EQ(texts[0].words.size(), 2u);   // a truth value and a name's pointer
    // B is 32 x 16, so the message's isMatrixB argument is 1.
    EXPECT_EQ(texts[0].words[0], 1u);
    EXPECT_EQ(texts[1].text.rfind("Multiple batch not supported.", 0), 0u);
    EXPECT_EQ(texts[1].words.size(), 10u);
}

TEST_F(GemmRules, TheEmptyTensorRuleOutranksTheSoftRules)
{
    GemmDesc d = Gemm(0, {1, 1, 64, 32}, {1, 1, 16, 32}, 0, 1);
    d.OutputDesc = Tensor<TensorDesc>({1, 1, 0, 16});
    // The transform rule alone would give the unsupported code. Its text still comes first, so the
    // empty-tensor rule runs after it and decides the result.
    EXPECT_EQ(KernelSupport(d), E_INVALIDARG);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].text.rfind("GEMM Fp32 does not supported NT since slm is not supported.", 0), 0u);
    EXPECT_EQ(texts[1].text.rfind("Number of elements is 0 for one or more arguments", 0), 0u);
}

TEST_F(GemmRules, CreationAlsoChecksLayoutsAndStrides)
{
    const Shape a = {1, 1, 64, 32};
    const Shape b = {1, 1, 32, 16};
    // A 32 x 1 B whose rows lie the given number of elements apart. Stride 1 gives {32, 32, 1, 1},
    // which is packed; stride 2 gives {64, 64, 2, 2}, which leaves a gap after each element.
    const auto bVector = [&](std::uint64_t innermostStride) {
        GemmDesc d = Gemm(0, a, {1, 1, 32, 1});
        const std::uint64_t strides[] = {32 * innermostStride, 32 * innermostStride, innermostStride, innermostStride};
        std::copy(std::begin(strides), std::end(strides), d.BDesc.Stride);
        return d;
    };
    const GemmCase cases[] = {
        {"packed", [&] { return Gemm(0, a, b, 0, 0, true); }, S_OK},
        {"B vector of innermost stride 1", [&] { return bVector(1); }, S_OK},
        {"B vector of innermost stride 2", [&] { return bVector(2); }, DXGI_ERROR_UNSUPPORTED},
        {"A in NHWC order",
         [&] {
             GemmDesc d = Gemm(0, a, b);
             // Packed with two channels so that NHWC strides differ from NCHW ones. The channel
             // count is then set to one to suit the other operands, while the strides stay as they
             // were.
             d.ADesc = Tensor<TensorDesc>({1, 2, 64, 32}, 0, Order::Nhwc);
             d.ADesc.Size[1] = 1;
             return d;
         },
         DXGI_ERROR_UNSUPPORTED},
        {"A of innermost stride 2",
         [&] {
             GemmDesc d = Gemm(0, a, b);
             d.ADesc.Stride[3] = 2;
             // Widened together with the column stride: 32 columns x 2 = 64, so the rows do not
             // overlap.
             d.ADesc.Stride[2] = 64;
             return d;
         },
         DXGI_ERROR_UNSUPPORTED},
        {"broadcast C stored in NCHW order",
         [&] {
             GemmDesc d = Gemm(0, a, b, 0, 0, true);
             d.CDesc.Stride[2] = 0;
             return d;
         },
         S_OK},
        {"C in NHWC order",
         [&] {
             GemmDesc d = Gemm(0, a, b, 0, 0, true);
             // C is 64 x 16. Neighbouring rows are 1 apart and neighbouring columns 64, so the
             // columns are stored one after another; 64 x 16 = 1024.
             const std::uint64_t strides[] = {1024, 1024, 1, 64};
             std::copy(std::begin(strides), std::end(strides), d.CDesc.Stride);
             return d;
         },
         DXGI_ERROR_UNSUPPORTED},
        {"C of innermost stride 2",
         [&] {
             GemmDesc d = Gemm(0, a, b, 0, 0, true);
             // Every packed stride doubled: 16 columns x 2 = 32 and 64 rows x 32 = 2048. The order
             // stays NCHW, and only the gaps are at fault.
             const std::uint64_t strides[] = {2048, 2048, 32, 2};
             std::copy(std::begin(strides), std::end(strides), d.CDesc.Stride);
             return d;
         },
         DXGI_ERROR_UNSUPPORTED},
        {"A row vector of column stride 2",
         [&] {
             GemmDesc d = Gemm(0, {1, 1, 1, 32}, b);
             d.ADesc.Stride[3] = 2;
             return d;
         },
         DXGI_ERROR_UNSUPPORTED},
    };
    for (const GemmCase& c : cases) {
        const GemmDesc d = c.desc();
        EXPECT_EQ(ResultOf([&] { ValidateGemmDesc(d); }), c.expected) << c.name;
    }
    // The query form takes no strides into account.
    EXPECT_EQ(ResultOf([&] { ValidateGemmArgs(QueryOf(bVector(2))); }), S_OK);
    // The cases above have filled the list, so it is emptied to tie the text below to this one
    // call.
    texts.clear();
    EXPECT_EQ(ResultOf([&] { ValidateGemmDesc(bVector(2)); }), DXGI_ERROR_UNSUPPORTED);
    EXPECT_TRUE(HasText("B is a vector and it is not packed, so not supporting. Desc.Attributes.BTransform = %s, "
                        "Desc.BDesc.Size[ META_COMMAND_TENSOR_4D_W ] = %d, Desc.BDesc.Stride[ "
                        "META_COMMAND_TENSOR_4D_W ] = %d, Desc.BDesc.Size[ META_COMMAND_TENSOR_4D_H ] = %d, "
                        "Desc.BDesc.Stride[ META_COMMAND_TENSOR_4D_H ] = %d"));
}

TEST(GemmNames, CodesToNames)
{
    // A bit above the low 32. Cut to 32 bits, the value would read as 0 and be named FLOAT32, and
    // with bit 0 added it would pass for a transpose, so the names have to be chosen from the
    // whole 64-bit code.
    const std::uint64_t upper = 1ull << 32;
    EXPECT_EQ(GetTensorDataTypeName(0), "FLOAT32");
    EXPECT_EQ(GetTensorDataTypeName(2), "UINT32");
    EXPECT_EQ(GetTensorDataTypeName(3), "unknown");
    EXPECT_EQ(GetTensorDataTypeName(upper), "unknown");
    EXPECT_EQ(GetPrecisionName(1), "FLOAT16");
    // Code 2 is a tensor data type but not a precision, so the two name functions differ here.
    EXPECT_EQ(GetPrecisionName(2), "unknown");
    EXPECT_EQ(GetMatrixTransformName(1), "MATRIX_TRANSFORM_TRANSPOSE");
    EXPECT_EQ(GetMatrixTransformName(upper | 1), "Invalid");
    EXPECT_EQ(GetTensorLayoutName(1), "NHCW");
    EXPECT_EQ(GetTensorLayoutName(2), "NHWC");
    EXPECT_EQ(GetTensorLayoutName(3), "Invalid");
}

}  // namespace
}  // namespace mctest
