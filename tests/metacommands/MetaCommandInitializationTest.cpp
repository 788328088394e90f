// InitializeMetaCommand by kind on test-built objects: the copies of managed tensors into the
// persistent resource at their offsets, the convolution's persistent kernels, and what records nothing.
#include "RecordingFixture.h"
#include "mlss/MlDescriptions.h"

#include "core/Exception.h"

#include <gtest/gtest.h>

namespace {

using namespace mctest;
using VANTO::ConvolutionMetaCommand;
using VANTO::GemmMetaCommand;

constexpr std::uint64_t kFloat16 = 1;

// Three cross-thread registers of 8 words give a kernel 24 argument words, enough for the buffers,
// counts and offsets read back below.
KernelShape Arguments()
{
    KernelShape s;
    s.crossRegisters = 3;
    return s;
}

class MetaCommandInitialization : public RecordingFixture {
protected:
    // values counts 64-bit parameters, so the default of 5 passes 40 bytes. It must not exceed the
    // 13 that params holds.
    void Initialize(VANTO::CommandListRyl9& list, VANTO::MetaCommand& m, std::size_t values = 5)
    {
        VANTO::InitializeMetaCommandOnList(list, m, params.data(), 8 * values);
    }
    // Recorded nothing: the list never entered a mode.
    void ExpectNothing(VANTO::MetaCommand& m, std::size_t values = 5)
    {
        VANTO::CommandListRyl9& list = Create();
        Initialize(list, m, values);
        list.Close();
        EXPECT_TRUE(list.ModeOrder().empty());
    }

    // A convolution with no bias and an unmanaged filter; tests switch on what they need. Each
    // kernel has its own id (4 reorder, 6 copy, 30 mask, 31 Winograd), so the list of dispatched
    // ids tells which ones ran and in what order.
    ConvolutionMetaCommand& Convolution(std::uint32_t kind)
    {
        ConvolutionMetaCommand& m = Object<ConvolutionMetaCommand>(kind);
        m.Desc.InputDesc = mltest::Nchw({1, 10, 12, 12});
        m.Desc.FilterDesc = mltest::Nchw({10, 10, 10, 1});   // 1,000 elements
        m.Desc.BiasDesc = mctest::Absent<VANTO::OptionalTensorDesc>();
        m.Desc.OutputDesc = mltest::Nchw({1, 10, 3, 12});
        PrepareTestKernel(m.ReorderKernel, 4, Arguments());
        PrepareTestKernel(m.CopyKernel, 6, Arguments());
        PrepareTestKernel(m.MaskKernel, 30, Arguments());
        PrepareTestKernel(m.WinogradParamsKernel, 31, Arguments());
        // Recognisable values that should turn up in the payload straight after the kernel's
        // buffer.
        m.MaskKernel.extraWords = {5, 6};
        return m;
    }

    std::array<std::uint64_t, 13> params = Params();
};

TEST_F(MetaCommandInitialization, ManagedGemmOperandsAreCopiedIntoTheirSixtyFourByteAreas)
{
    GemmMetaCommand& m = Object<GemmMetaCommand>(4);
    m.Desc = mltest::Gemm(10, 4, 10, kFloat16);   // A of 100 FLOAT16 elements
    m.Desc.ADesc.Flags = VANTO::kTensorFlagManaged;
    m.Desc.BDesc.Flags = VANTO::kTensorFlagManaged;
    PrepareTestKernel(m.GemmCopyKernel, 9, Arguments());
    VANTO::CommandListRyl9& list = Create();
    Initialize(list, m);
    const auto d = Dispatches(list, Closed(list));
    ASSERT_EQ(Kernels(d), (std::vector<std::uint32_t>{9, 9}));
    // The copy kernel's words are source, persistent resource, element count, a zero and the
    // destination offset, which counts elements and not bytes. B starts at 256 bytes / 2 bytes per
    // element = 128.
    EXPECT_EQ((Words(d[0].payload.begin(), d[0].payload.begin() + 5)), (Words{Bound(0), Bound(3), 100, 0, 0}));
    EXPECT_EQ((Words(d[1].payload.begin(), d[1].payload.begin() + 5)), (Words{Bound(1), Bound(3), 40, 0, 128}))
        << "B behind A's 200 bytes rounded to 256";
    // One thread group copies 16 elements, rounded up: 100 elements take 7 groups and 40 take 3.
    EXPECT_EQ(d[0].walker.dwords[7], (100u + 15) / 16);
    EXPECT_EQ(d[1].walker.dwords[7], (40u + 15) / 16);
    // The same kernel record serves each operand and later initializations, so the words of one
    // copy must not stay behind in it.
    EXPECT_TRUE(m.GemmCopyKernel.extraWords.empty());

    // A managed C comes first.
    m.Desc.CDesc = mltest::Present({1, 1, 10, 4}, kFloat16);
    // C has 40 elements of 2 bytes, 80 bytes rounded up to 128, so A moves to element 64. A's own
    // area is 128 elements long, which puts B at 192.
    m.Desc.CDesc.Flags = VANTO::kTensorFlagManaged;
    VANTO::CommandListRyl9& withC = Create();
    Initialize(withC, m);
    const auto c = Dispatches(withC, Closed(withC));
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ((Words{c[0].payload[0], c[0].payload[4]}), (Words{Bound(2), 0}));
    EXPECT_EQ((Words{c[1].payload[0], c[1].payload[4]}), (Words{Bound(0), 64}));
    EXPECT_EQ((Words{c[2].payload[0], c[2].payload[4]}), (Words{Bound(1), 64 + 128}));

    // A managed operand of a type without a size has no area: refused, where the offset would divide by 0.
    GemmMetaCommand& unsized = Object<GemmMetaCommand>(4);
    unsized.Desc = mltest::Gemm(10, 4, 10);
    unsized.Desc.ADesc.DataType = 99;
    unsized.Desc.ADesc.Flags = VANTO::kTensorFlagManaged;
    unsized.Desc.BDesc.Flags = VANTO::kTensorFlagManaged;
    PrepareTestKernel(unsized.GemmCopyKernel, 9, Arguments());
    VANTO::CommandListRyl9& refused = Create();
    try {
        Initialize(refused, unsized);
        ADD_FAILURE() << "accepted";
    } catch (const VANTO::Exception& e) {
        EXPECT_EQ(e.Result(), VANTO::E_INVALIDARG);
    }

    // Without the managed flag no operand is copied, so this object needs no copy kernel.
    GemmMetaCommand& plain = Object<GemmMetaCommand>(4);
    plain.Desc = mltest::Gemm(10, 4, 10);
    ExpectNothing(plain);
}

TEST_F(MetaCommandInitialization, AManagedFilterIsCopiedBehindTheBiasAndCountsAsPrepared)
{
    ConvolutionMetaCommand& m = Convolution(3);
    m.Desc.FilterDesc.Flags = VANTO::kTensorFlagManaged;
    VANTO::CommandListRyl9& list = Create();
    Initialize(list, m);
    auto d = Dispatches(list, Closed(list));
    ASSERT_EQ(Kernels(d), (std::vector<std::uint32_t>{6}));
    // 1,000 elements at 16 a group make 62.5, rounded up to 63.
    EXPECT_EQ(d[0].walker.dwords[7], 63u);
    EXPECT_EQ((Words(d[0].payload.begin(), d[0].payload.begin() + 5)), (Words{Bound(1), Bound(3), 1000, 0, 0}));
    // Copying the filter at initialization also marks it as prepared.
    EXPECT_EQ(m.FilterPrepared, 1u);

    // A managed bias at its offset, the filter behind its 64-byte area; then the mask and Winograd
    // kernels on the persistent resource.
    ConvolutionMetaCommand& full = Convolution(3);
    full.Desc.FilterDesc.Flags = VANTO::kTensorFlagManaged;
    full.Desc.BiasDesc = mltest::Present({1, 1, 1, 10});
    full.Desc.BiasDesc.Flags = VANTO::kTensorFlagManaged;
    // Counted in elements, like the offsets in the payload. The 10 bias elements take 40 bytes,
    // rounded up to 64 bytes or 16 elements, so the filter begins at 32 + 16 = 48.
    full.Desc.BiasCopyOffset = 32;
    full.Desc.MaskRequired = 1;
    full.Desc.WinogradParamsRequired = 1;
    VANTO::CommandListRyl9& second = Create();
    Initialize(second, full);
    d = Dispatches(second, Closed(second));
    ASSERT_EQ(Kernels(d), (std::vector<std::uint32_t>{6, 6, 30, 31}));
    EXPECT_EQ((Words{d[0].payload[0], d[0].payload[2], d[0].payload[4]}), (Words{Bound(2), 10, 32}));
    EXPECT_EQ((Words{d[1].payload[0], d[1].payload[4]}), (Words{Bound(1), 32 + 16})) << "40 bytes take 64";
    // The mask kernel binds the persistent resource alone, followed by its own extra words 5 and
    // 6.
    EXPECT_EQ((Words(d[2].payload.begin(), d[2].payload.begin() + 3)), (Words{Bound(3), 5, 6}));
    EXPECT_EQ(d[3].payload[0], Bound(3));

    // With a reorder kernel the filter goes through it.
    ConvolutionMetaCommand& reordered = Convolution(3);
    reordered.Desc.FilterDesc.Flags = VANTO::kTensorFlagManaged;
    // A reorder kind other than 0 picks ReorderKernel (id 4) in place of CopyKernel (id 6). Its
    // payload has the two buffers and then the kernel's extra words, with no element count or
    // offset between them.
    reordered.ConvKernel.reorderKind = 2;
    reordered.ReorderKernel.extraWords = {0x77};
    VANTO::CommandListRyl9& third = Create();
    Initialize(third, reordered);
    d = Dispatches(third, Closed(third));
    ASSERT_EQ(Kernels(d), (std::vector<std::uint32_t>{4}));
    EXPECT_EQ((Words(d[0].payload.begin(), d[0].payload.begin() + 3)), (Words{Bound(1), Bound(3), 0x77}));
}

// Kind 0 takes a single parameter, the persistent resource. A filter with flags 0 is marked as
// prepared at once; with flags 1 or 2 FilterPrepared becomes 0, and in no case is a copy recorded.
TEST_F(MetaCommandInitialization, TheFirstVersionLeavesStaticAndManagedFiltersToTheFirstExecution)
{
    for (std::uint64_t flags : {0u, 1u, 2u}) {
        ConvolutionMetaCommand& m = Convolution(0);
        m.Desc.FilterDesc.Flags = flags;
        // A value that is neither 0 nor 1, so the check below proves that initialization writes
        // the field in both cases.
        m.FilterPrepared = 7;
        ExpectNothing(m, 1);
        EXPECT_EQ(m.FilterPrepared, flags == 0 ? 1u : 0u) << flags;
    }
    ConvolutionMetaCommand& mask = Convolution(0);
    mask.Desc.MaskRequired = 1;
    VANTO::CommandListRyl9& list = Create();
    Initialize(list, mask, 1);
    const auto d = Dispatches(list, Closed(list));
    ASSERT_EQ(Kernels(d), (std::vector<std::uint32_t>{30}));
    EXPECT_EQ(d[0].payload[0], Bound(0)) << "the persistent resource is the only parameter";
}

TEST_F(MetaCommandInitialization, KindsWithNothingToInitializeAndEmptyParametersRecordNothing)
{
    for (std::uint32_t kind : {1u, 2u, 6u, 7u, 8u}) {
        ExpectNothing(Object<VANTO::MetaCommand>(kind), 0);
        ExpectNothing(Object<VANTO::MetaCommand>(kind), 1);
    }
    ConvolutionMetaCommand& m = Convolution(3);
    m.Desc.FilterDesc.Flags = VANTO::kTensorFlagManaged;
    // With no parameters even a managed filter is not copied, and it does not count as prepared.
    ExpectNothing(m, 0);
    EXPECT_EQ(m.FilterPrepared, 0u);

    // A size below the kind's list is refused; kind 9 is not supported.
    struct Refusal {
        std::uint32_t kind;
        std::size_t values;
        VANTO::HRESULT hr;
    };
    // Kind 3 needs 5 values, so 4 values (32 bytes) are too short. Its object still has the
    // managed filter from above, so it would have work to record if the size were accepted.
    for (const auto& [kind, values, hr] :
         {Refusal{3, 4, VANTO::E_INVALIDARG}, Refusal{9, 5, VANTO::DXGI_ERROR_UNSUPPORTED}}) {
        // Both branches are brought to the base type so that the expression yields a reference to
        // the object itself. The object of kind 9 is created only when that branch is taken.
        VANTO::MetaCommand& object = kind == 3 ? static_cast<VANTO::MetaCommand&>(m) : Object<VANTO::MetaCommand>(kind);
        VANTO::CommandListRyl9& list = Create();
        try {
            Initialize(list, object, values);
            ADD_FAILURE() << kind;
        } catch (const VANTO::Exception& e) {
            EXPECT_EQ(e.Result(), hr) << kind;
        }
        // The list can still be closed after the exception, and its empty mode order shows that
        // the refusal came before anything was recorded.
        list.Close();
        EXPECT_TRUE(list.ModeOrder().empty()) << kind;
    }
}

}  // namespace
