// GEMM metacommands as the driver dispatches them: every GEMM and GEMV text the choice reaches, each
// transpose form, with and without C, scaled, broadcast, batched, with managed operands copied at
// initialization, in single and half precision, and every activation the options can name.
#include "MlDispatchFixture.h"

#include "mlss/MlDescriptions.h"

#include <gtest/gtest.h>

namespace {

using namespace mlrun;
using mltest::Nchw;
using mltest::Present;
using VANTO::GemmDesc;

constexpr unsigned kGemm = VANTO::MetaCommandKind::Gemm;

// [1, 1, M, K] x [1, 1, K, N] (or the transposed shapes), C of the output's shape when asked.
GemmDesc Product(std::uint64_t m, std::uint64_t n, std::uint64_t k, std::uint64_t precision = 0,
                 std::uint64_t aTransform = 0, std::uint64_t bTransform = 0, bool withC = false)
{
    GemmDesc d = mltest::Gemm(m, n, k, precision, aTransform, bTransform);
    if (withC) {
        d.CDesc = Present({1, 1, m, n}, precision);
    }
    return d;
}

void Scaled(GemmDesc& d, float alpha, float beta)
{
    d.Attributes.Alpha = alpha;
    d.Attributes.Beta = beta;
}


// What validation refuses (a matrix times a transposed matrix in single precision, a batch of matrix
// products) the kernels still take: those cases build them from the description as given.
bool Refused(const GemmDesc& d)
{
    const auto matrix = [](const VANTO::TensorDesc& t) { return t.Size[2] != 1 && t.Size[3] != 1; };
    const bool nt = d.Attributes.ATransform == 0 && d.Attributes.BTransform == 1 && matrix(d.ADesc) && matrix(d.BDesc);
    return nt || d.ADesc.Size[1] != 1;
}

class GemmDispatch : public MlDispatchFixture {
protected:
    void Expect(const std::string& name, const GemmDesc& d, unsigned executions = 1)
    {
        if (Refused(d)) {
            CreateGemmAsGiven(d);
        } else {
            ASSERT_EQ(Create(kGemm, &d, sizeof d), VANTO::S_OK) << name;
        }
        Run(name, DescJson(Last<VANTO::GemmMetaCommand>().Desc), executions);
    }
};

TEST_F(GemmDispatch, EveryTransposeFormWithAndWithoutC)
{
    std::vector<GemmDesc> cases;
    // Sizes off every tile: 37 x 45 by 29.
    for (std::uint64_t a : {0u, 1u}) {
        for (std::uint64_t b : {0u, 1u}) {
            cases.push_back(Product(37, 45, 29, 0, a, b));
            GemmDesc withC = Product(37, 45, 29, 0, a, b, true);
            Scaled(withC, 0.5f, 2.0f);
            cases.push_back(withC);
        }
    }
    // Both sizes multiples of 32 and K of 16: the second NN text.
    cases.push_back(Product(64, 96, 48));
    GemmDesc sp = Product(64, 96, 48, 0, 0, 0, true);
    Scaled(sp, 1.0f, 0.75f);
    Activate(sp.Attributes.Activation, {9});
    cases.push_back(sp);
    // C broadcast along its rows' elements: one value per row.
    GemmDesc rowC = Product(37, 45, 29, 0, 0, 0, true);
    rowC.CDesc.Stride[3] = 0;
    Scaled(rowC, 2.0f, 1.0f);
    cases.push_back(rowC);
    GemmDesc rowCsp = Product(64, 96, 48, 0, 0, 0, true);
    rowCsp.CDesc.Stride[3] = 0;
    cases.push_back(rowCsp);
    // C broadcast along the columns: one value per column.
    GemmDesc columnC = Product(37, 45, 29, 0, 0, 0, true);
    columnC.CDesc.Stride[2] = 0;
    cases.push_back(columnC);
    unsigned i = 0;
    for (const GemmDesc& d : cases) {
        const std::string name = "gemm " + std::to_string(i++) + (d.Attributes.ATransform ? " A^T" : " A") +
                                 (d.Attributes.BTransform ? " B^T" : " B") + (d.CDesc.IsNull ? "" : " + C");
        Expect(name, d);
    }
}

TEST_F(GemmDispatch, BatchesAndManagedOperands)
{
    // Three row vectors times three transposed matrices: the one batched product validation admits.
    GemmDesc rows = Product(1, 23, 17, 0, 0, 1);
    rows.ADesc = Nchw({1, 3, 1, 17});
    rows.BDesc = Nchw({1, 3, 23, 17});
    rows.OutputDesc = Nchw({1, 3, 1, 23});
    Expect("batch of 3 row vectors x matrix^T", rows);
    // Three matrices a batch: one dispatch each, the offsets advancing.
    GemmDesc batch = Product(19, 21, 13);
    batch.ADesc = Nchw({1, 3, 19, 13});
    batch.BDesc = Nchw({1, 3, 13, 21});
    batch.OutputDesc = Nchw({1, 3, 19, 21});
    Expect("batch of 3, no C", batch);
    GemmDesc batchC = batch;
    batchC.CDesc = Present({1, 1, 19, 21});
    Scaled(batchC, 1.0f, 1.0f);
    Expect("batch of 3, one C for all", batchC);
    // Operands given at initialization: copied into the persistent resource, C first, then A, then B.
    GemmDesc managed = Product(37, 45, 29, 0, 0, 0, true);
    managed.ADesc.Flags = managed.BDesc.Flags = managed.CDesc.Flags = VANTO::kTensorFlagManaged;
    Scaled(managed, 1.5f, -1.0f);
    Expect("managed A, B and C", managed, 2);
    GemmDesc managedB = Product(64, 96, 48, 0, 1, 0);
    managedB.BDesc.Flags = VANTO::kTensorFlagManaged;
    Expect("managed B, transposed A", managedB);
}

TEST_F(GemmDispatch, HalfPrecision)
{
    GemmDesc h = Product(37, 45, 29, 1, 0, 0, true);
    Expect("half + C", h);
    GemmDesc scaled = Product(40, 33, 64, 1, 0, 0, true);
    Scaled(scaled, 0.25f, 0.5f);
    Activate(scaled.Attributes.Activation, {4, 0.1f});
    Expect("half, scaled, leaky", scaled);
    GemmDesc broadcast = Product(24, 40, 17, 1, 0, 0, true);
    broadcast.CDesc.Stride[3] = 0;
    Expect("half, C per row", broadcast);
}

TEST_F(GemmDispatch, MatrixTimesVector)
{
    // A matrix times a column vector: the N kernels, in both precisions.
    for (std::uint64_t precision : {0u, 1u}) {
        GemmDesc column = Product(53, 1, 37, precision);
        Expect("matrix x vector", column);
        GemmDesc withC = Product(53, 1, 37, precision, 0, 0, true);
        Scaled(withC, 0.5f, 1.5f);
        Activate(withC.Attributes.Activation, {12});
        Expect("matrix x vector + C", withC);
        // A row vector times a transposed matrix: the operands swap.
        GemmDesc swapped = Product(1, 41, 35, precision, 0, 1);
        Expect("row vector x matrix^T", swapped);
        GemmDesc swappedC = Product(1, 41, 35, precision, 0, 1, true);
        Scaled(swappedC, 2.0f, 0.5f);
        Expect("row vector x matrix^T + C", swappedC);
        GemmDesc dot = Product(1, 1, 77, precision);
        Expect("vector . vector", dot);
    }
}

// A transposed vector operand is rewritten untransposed by the creation's copy; its own kernel is
// reached only from a description taken as given.
TEST_F(GemmDispatch, MatrixTimesTransposedVector)
{
    GemmDesc d = Product(45, 1, 38, 0, 0, 1);
    d.BDesc = Nchw({1, 1, 1, 38});
    CreateGemmAsGiven(d);
    Run("matrix x transposed vector", DescJson(Last<VANTO::GemmMetaCommand>().Desc));
    GemmDesc c = d;
    c.CDesc = Present({1, 1, 45, 1});
    Scaled(c, 0.5f, 2.0f);
    CreateGemmAsGiven(c);
    Run("matrix x transposed vector + C", DescJson(Last<VANTO::GemmMetaCommand>().Desc));
}

TEST_F(GemmDispatch, EveryActivation)
{
    for (const NamedActivation& a : kActivations) {
        const std::string name = "activation " + std::to_string(a.function);
        struct Form {
            const char* what;
            GemmDesc desc;
        };
        const Form forms[] = {
            {"NN", Product(21, 19, 11, 0, 0, 0, true)}, {"NNsp", Product(32, 32, 16)},
            {"NT", Product(21, 19, 11, 0, 0, 1)},       {"TN", Product(21, 19, 11, 0, 1, 0)},
            {"TT", Product(21, 19, 11, 0, 1, 1)},       {"half NN", Product(21, 19, 11, 1, 0, 0, true)},
            {"matrix x vector", Product(21, 1, 11)},    {"half matrix x vector", Product(21, 1, 11, 1)},
        };
        for (const Form& f : forms) {
            GemmDesc d = f.desc;
            Activate(d.Attributes.Activation, a);
            Expect(name + ", " + f.what, d);
        }
        GemmDesc t = Product(21, 1, 11, 0, 0, 1);
        t.BDesc = Nchw({1, 1, 1, 11});
        Activate(t.Attributes.Activation, a);
        CreateGemmAsGiven(t);
        Run(name + ", matrix x transposed vector", DescJson(Last<VANTO::GemmMetaCommand>().Desc));
    }
}

}  // namespace
