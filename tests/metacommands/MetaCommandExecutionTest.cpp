// ExecuteMetaCommand by kind on test-built objects: which kernels run, with which buffers and scalar
// words, in which order, and what is refused before anything is recorded.
#include "RecordingFixture.h"
#include "mlss/MlDescriptions.h"

#include "core/Exception.h"
#include "entry/AdapterEntry.h"
#include "entry/VideoBridge.h"
#include "metacommands/MetaCommandSupport.h"
#include "metacommands/MetaCommandValidation.h"
#include "platform/kernel/Module.h"
#include "platform/siblings/ztd12dxva32/VideoStandIn.h"

#include <gtest/gtest.h>

#include <atomic>
#include <list>
#include <optional>
#include <thread>

namespace {

using namespace mctest;
using VANTO::ConvolutionMetaCommand;
using VANTO::GemmMetaCommand;
using VANTO::LstmMetaCommand;
using VANTO::MvnMetaCommand;
using VANTO::PoolingMetaCommand;

// Base for tests that execute a metacommand directly on a list. A test gets an object by its kind
// number, fills the description and kernel records by hand, executes it, then decodes the closed
// list into dispatches and compares kernel ids and payload words.
class MetaCommandExecution : public RecordingFixture {
protected:
    // The count is in 64-bit values, not bytes: 6 passes 48 bytes and the default 13 passes the
    // whole 104-byte array. A count above 13 would read past params.
    void Execute(VANTO::CommandListRyl9& list, VANTO::MetaCommand& m, std::size_t values = 13)
    {
        VANTO::ExecuteMetaCommandOnList(list, m, params.data(), 8 * values);
    }

    // Refused with hr and nothing recorded.
    void ExpectRefused(VANTO::MetaCommand& m, const void* data, std::size_t size, VANTO::HRESULT hr)
    {
        // Each call takes a fresh list, so an empty ModeOrder after Close speaks for this one
        // refusal. The data pointer and size are separate arguments so that a null array can still
        // claim a valid length.
        VANTO::CommandListRyl9& list = Create();
        try {
            VANTO::ExecuteMetaCommandOnList(list, m, data, size);
            ADD_FAILURE() << "accepted";
        } catch (const VANTO::Exception& e) {
            EXPECT_EQ(e.Result(), hr);
        }
        list.Close();
        EXPECT_TRUE(list.ModeOrder().empty()) << "nothing recorded";
    }

    // Shapes are in NCHW order, and the output takes its rows from A and its columns from B: {1,
    // 3, 4, 8} times {1, 3, 8, 5} gives {1, 3, 4, 5}. The caller must keep a[3] equal to b[2],
    // which is not checked here.
    GemmMetaCommand& Gemm(std::array<std::uint64_t, 4> a, std::array<std::uint64_t, 4> b)
    {
        GemmMetaCommand& m = Object<GemmMetaCommand>(4);
        m.Desc = mltest::Gemm(a[2], b[3], a[3]);
        m.Desc.ADesc = mltest::Nchw(a);
        m.Desc.BDesc = mltest::Nchw(b);
        m.Desc.OutputDesc = mltest::Nchw({a[0], a[1], a[2], b[3]});
        PrepareTestKernel(m.GemmKernel, 1, Arguments());
        // Words 5 to 8 are the starting offsets of A, B, C and the output, in round hundreds so
        // that an advance is easy to read. Every other word equals its own index, so a shifted or
        // overwritten word shows up in a comparison.
        m.GemmKernel.extraWords = {0, 1, 2, 3, 4, 100, 200, 300, 400, 9, 10, 11, 12, 13, 14};
        return m;
    }

    // Value i of this array is what a payload is expected to hold as Bound(i), which ties each
    // checked word to the parameter it came from.
    std::array<std::uint64_t, 13> params = Params();
};

TEST_F(MetaCommandExecution, ABatchedGemmRunsOnceABatchWithItsOffsetsAndLeavesTheRecordsWords)
{
    GemmMetaCommand& m = Gemm({1, 3, 4, 8}, {1, 3, 8, 5});
    // The batch offsets have to be written to a copy of the words. If the record itself advanced,
    // a second execution of the same object would start from the last batch's offsets.
    const std::vector<std::uint32_t> before = m.GemmKernel.extraWords;
    VANTO::CommandListRyl9& list = Create();
    Execute(list, m, 6);
    const auto d = Dispatches(list, Closed(list));
    ASSERT_EQ(d.size(), 3u);
    // The three batches come from the channel dimension. Each offset grows by one matrix in
    // elements: 32 for A (4 x 8), 40 for B (8 x 5) and 20 for the output (4 x 5), so batch 2 reads
    // A at 164 and B at 280 and writes at 440.
    for (std::uint32_t b = 0; b < 3; ++b) {
        const Words& p = d[b].payload;
        EXPECT_EQ(d[b].kernel, 1u);
        // Without C: A, B and the output, the scalar words from argument 3.
        EXPECT_EQ((Words{p[0], p[1], p[2]}), (Words{Bound(0), Bound(1), Bound(3)}));
        EXPECT_EQ(p[3 + 5], 100 + 32 * b) << "A advances by its 4 x 8 matrix";
        EXPECT_EQ(p[3 + 6], 200 + 40 * b);
        EXPECT_EQ(p[3 + 8], 400 + 20 * b);
        EXPECT_EQ(p[3 + 9], 9u);
    }
    EXPECT_EQ(m.GemmKernel.extraWords, before);

    // A bound C is the third buffer and keeps its offset for every batch.
    m.Desc.CDesc = mltest::Present({1, 3, 4, 5});
    VANTO::CommandListRyl9& withC = Create();
    Execute(withC, m, 6);
    const auto c = Dispatches(withC, Closed(withC));
    ASSERT_EQ(c.size(), 3u);
    for (std::uint32_t b = 0; b < 3; ++b) {
        EXPECT_EQ((Words{c[b].payload[0], c[b].payload[1], c[b].payload[2], c[b].payload[3]}),
                  (Words{Bound(0), Bound(1), Bound(2), Bound(3)}));
        EXPECT_EQ(c[b].payload[4 + 7], 300u);
        // The fourth buffer pushes the scalar words back by one argument, so A's offset sits in
        // payload word 9 here, against word 8 without C.
        EXPECT_EQ(c[b].payload[4 + 5], 100 + 32 * b);
    }
}

TEST_F(MetaCommandExecution, AGemmOfAVectorOrOneBatchRunsOnceWithManagedAndSwappedOperands)
{
    // The inner dimension is 1, a 4 x 1 A times a 1 x 5 B. Although the shape has three channels,
    // one dispatch is expected, with A's offset still at its initial 100.
    GemmMetaCommand& vector = Gemm({1, 3, 4, 1}, {1, 3, 1, 5});
    VANTO::CommandListRyl9& list = Create();
    Execute(list, vector, 6);
    const auto d = Dispatches(list, Closed(list));
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].payload[3 + 5], 100u);

    GemmMetaCommand& managed = Gemm({1, 1, 4, 8}, {1, 1, 8, 5});
    // Two changes are checked together: the managed flag makes A come from p4 instead of p0, and
    // the swap puts B in the first argument. Neither changes the number of dispatches for a single
    // batch.
    managed.Desc.ADesc.Flags = VANTO::kTensorFlagManaged;
    managed.GemmOperandsSwapped = 1;
    VANTO::CommandListRyl9& other = Create();
    Execute(other, managed, 6);
    const auto e = Dispatches(other, Closed(other));
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ((Words{e[0].payload[0], e[0].payload[1]}), (Words{Bound(1), Bound(4)})) << "B, then A from p4";
}

TEST_F(MetaCommandExecution, ShortOrMissingParameterArraysAreRefusedBeforeAnythingIsRecorded)
{
    // The kernel is prepared and the shapes agree, so the parameter array is what gets refused:
    // five values where six are needed, then a null pointer with the right size.
    GemmMetaCommand& gemm = Gemm({1, 1, 4, 8}, {1, 1, 8, 5});
    ExpectRefused(gemm, params.data(), 5 * 8, VANTO::E_INVALIDARG);
    ExpectRefused(gemm, nullptr, 6 * 8, VANTO::E_INVALIDARG);
    PoolingMetaCommand& pool = Object<PoolingMetaCommand>(6);
    pool.Desc = mltest::Pooling({1, 2, 8, 8});
    PrepareTestKernel(pool.PoolingKernel, 2, Arguments());
    ExpectRefused(pool, params.data(), 3 * 8, VANTO::E_INVALIDARG);
    // Long enough for pooling, which takes four values, but the zero at index 1 stands where the
    // output belongs. The size check alone would let this through.
    std::array<std::uint64_t, 4> noOutput = {1, 0, 3, 4};
    ExpectRefused(pool, noOutput.data(), sizeof noOutput, VANTO::E_INVALIDARG);
    // The kind number decides how an object is executed, not its C++ type: a pooling object
    // numbered 9 is refused, and with the unsupported code rather than the invalid-argument one.
    PoolingMetaCommand& unknown = Object<PoolingMetaCommand>(9);
    ExpectRefused(unknown, params.data(), sizeof params, VANTO::DXGI_ERROR_UNSUPPORTED);
}

TEST_F(MetaCommandExecution, PoolingAndMvnBindTheirBuffersInTheirOrders)
{
    PoolingMetaCommand& pool = Object<PoolingMetaCommand>(6);
    pool.Desc = mltest::Pooling({1, 2, 8, 8});
    pool.Desc.InputDesc.Flags = VANTO::kTensorFlagManaged;   // p0 still
    // Form 2 expects a zero word between input and output, which moves the extra word 77 from
    // payload word 2 to word 3. Form 0 has no such gap.
    pool.PoolingKernelForm = 2;
    PrepareTestKernel(pool.PoolingKernel, 2, Arguments());
    pool.PoolingKernel.extraWords = {77};
    VANTO::CommandListRyl9& list = Create();
    Execute(list, pool, 4);
    pool.PoolingKernelForm = 0;
    // The form is read when the execution is recorded, so changing it between two calls on one
    // list gives two different payload layouts, d[0] and d[1].
    Execute(list, pool, 4);

    MvnMetaCommand& mvn = Object<MvnMetaCommand>(5);
    mvn.Desc = mltest::Mvn({1, 2, 8, 8});
    mvn.Desc.ScaleDesc = mltest::Present({1, 2, 1, 1});
    mvn.Desc.BiasDesc = mltest::Present({1, 2, 1, 1});
    mvn.Desc.BiasDesc.Flags = VANTO::kTensorFlagManaged;
    PrepareTestKernel(mvn.MvnKernel, 3, Arguments());
    Execute(list, mvn, 6);
    const auto d = Dispatches(list, Closed(list));
    ASSERT_EQ(d.size(), 3u);
    EXPECT_EQ((Words(d[0].payload.begin(), d[0].payload.begin() + 4)), (Words{Bound(0), 0, Bound(1), 77}));
    EXPECT_EQ((Words(d[1].payload.begin(), d[1].payload.begin() + 3)), (Words{Bound(0), Bound(1), 77}));
    EXPECT_EQ((Words(d[2].payload.begin(), d[2].payload.begin() + 4)),
              (Words{Bound(0), Bound(3), Bound(4), Bound(1)}))
        << "input, output, the managed bias from p4, the scale";
}

class ConvolutionExecution : public MetaCommandExecution {
protected:
    // A 3 x 3 convolution of 2 to 4 channels, bias absent, kernel ids: reorder 4, padding 5, copy 6,
    // main 7, expand 8.
    ConvolutionMetaCommand& Convolution(std::uint32_t kind)
    {
        ConvolutionMetaCommand& m = Object<ConvolutionMetaCommand>(kind);
        m.Desc.InputDesc = mltest::Nchw({1, 2, 8, 8});
        m.Desc.FilterDesc = mltest::Nchw({4, 2, 3, 3});
        m.Desc.BiasDesc = mctest::Absent<VANTO::OptionalTensorDesc>();
        // A 3 x 3 filter over 8 x 8 without padding leaves 8 - 3 + 1 = 6 in each direction, and
        // the 4 filters give the 4 output channels.
        m.Desc.OutputDesc = mltest::Nchw({1, 4, 6, 6});
        // All five kernels are prepared with distinct ids, so the list of ids in a stream shows
        // which optional passes ran and in what order.
        PrepareTestKernel(m.ReorderKernel, 4, Arguments());
        PrepareTestKernel(m.PaddingKernel, 5, Arguments());
        PrepareTestKernel(m.CopyKernel, 6, Arguments());
        PrepareTestKernel(m.ConvKernel, 7, Arguments());
        PrepareTestKernel(m.Expand2ColKernel, 8, Arguments());
        m.ConvKernel.algorithmKind = 1;
        // A marker that follows the last buffer in the payload; finding it there proves how many
        // buffers were bound.
        m.ConvKernel.extraWords = {0xAA};
        return m;
    }
};

TEST_F(ConvolutionExecution, TheFirstExecutionOfAStaticFilterCopiesItOnceAndFlushesBeforeTheMainKernel)
{
    ConvolutionMetaCommand& m = Convolution(0);
    m.Desc.FilterDesc.Flags = 1;
    // The copy is dispatched with a group count worked out from the filter, 4 x 2 x 3 x 3 = 72
    // elements and so (72 + 15) / 16 = 5 groups. The saved value shows that this count does not
    // stay in the kernel record.
    const std::uint32_t groupsBefore = m.CopyKernel.threadGroupsX;
    VANTO::CommandListRyl9& list = Create();
    Execute(list, m, 6);
    // This execution finds FilterPrepared set by the first one, so it records the main kernel
    // without another copy. Hence the ids 6, 7, 7.
    Execute(list, m, 6);
    const DecodedStream s = Closed(list);
    const auto d = Dispatches(list, s);
    EXPECT_EQ(Kernels(d), (std::vector<std::uint32_t>{6, 7, 7}));
    ASSERT_EQ(d.size(), 3u);
    EXPECT_EQ(d[0].walker.dwords[7], (72u + 15) / 16) << "the filter's 72 elements, 16 a group";
    EXPECT_EQ((Words(d[0].payload.begin(), d[0].payload.begin() + 5)), (Words{Bound(1), Bound(4), 72, 0, 0}));
    EXPECT_EQ((Words(d[1].payload.begin(), d[1].payload.begin() + 4)), (Words{Bound(0), Bound(3), Bound(4), 0xAA}))
        << "input, output, the prepared filter in p4";
    EXPECT_EQ(m.FilterPrepared, 1u);
    EXPECT_EQ(m.CopyKernel.threadGroupsX, groupsBefore);
    EXPECT_TRUE(m.CopyKernel.extraWords.empty());
    EXPECT_EQ(m.ConvKernel.preprocessAtExecute, 0u);

    // The cache flush with stall stands right before the first main walker only.
    const auto flushes = Flushes(s);
    EXPECT_EQ(std::count(flushes.begin(), flushes.end(), 0x00100420u), 1);
    // Walks the packets up to the first main walker and keeps the last one passed, which is its
    // direct neighbour in the stream. Counting flushes alone would not show that the flush falls
    // between the copy and the kernel that reads the copied filter.
    const DecodedPacket* before = nullptr;
    for (const DecodedPacket& p : s.packets) {
        if (p.address == d[1].walker.address) {
            break;
        }
        before = &p;
    }
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(before->Name(), "Flush");
    EXPECT_EQ(before->dwords[1], 0x00100420u);
}

TEST_F(ConvolutionExecution, TheMainKernelTakesItsBuffersInItsAlgorithmsOrder)
{
    // One row for each argument order. The three flags and two kinds are set on a new object, and
    // buffers lists the leading payload words expected of the main kernel.
    struct Case {
        const char* name;
        std::uint32_t algorithm;
        bool bias;
        bool managedBias;
        bool mask;
        bool winograd;
        std::uint32_t inputTransform;
        std::uint32_t reorder;
        Words buffers;
    };
    // An absent bias closes the gap instead of leaving a zero: algorithm 3 gives filter, input,
    // bias, output with one, and filter, input, output without. Algorithm 9 differs and binds p2
    // even with no bias. Mask and Winograd data both come from p4, so the first row ends with p4
    // twice, while algorithm 10 leaves a required mask out.
    const Case cases[] = {
        {"direct, bias, mask, Winograd", 2, true, false, true, true, 0, 0,
         {Bound(0), Bound(3), Bound(1), Bound(2), Bound(4), Bound(4)}},
        {"reordered filter, transformed input", 4, false, false, false, false, 1, 1, {Bound(5), Bound(3), Bound(5)}},
        {"filter first", 3, true, true, false, false, 0, 0, {Bound(1), Bound(0), Bound(4), Bound(3)}},
        {"filter first, no bias", 3, false, false, false, false, 0, 0, {Bound(1), Bound(0), Bound(3)}},
        {"always four", 9, false, false, false, false, 0, 0, {Bound(0), Bound(1), Bound(2), Bound(3)}},
        {"bias last", 10, true, false, true, false, 0, 0, {Bound(0), Bound(1), Bound(3), Bound(2)}},
        {"bias, then mask", 11, true, false, true, false, 0, 0, {Bound(0), Bound(1), Bound(3), Bound(2), Bound(4)}},
        {"none", 12, true, false, true, true, 0, 0, {}},
    };
    for (const Case& c : cases) {
        ConvolutionMetaCommand& m = Convolution(3);
        // Without this the 0xAA marker would follow the buffers, and the check for a zero word
        // behind them could not tell an extra buffer from a scalar.
        m.ConvKernel.extraWords.clear();
        // Marks the filter as already prepared. The row with a reorder kind therefore still
        // expects two dispatches, the input transform and the main kernel, and no reorder pass.
        m.FilterPrepared = 1;
        m.ConvKernel.algorithmKind = c.algorithm;
        m.ConvKernel.inputTransformKind = c.inputTransform;
        m.ConvKernel.reorderKind = c.reorder;
        if (c.bias) {
            m.Desc.BiasDesc = mltest::Present({1, 1, 1, 4});
            m.Desc.BiasDesc.Flags = c.managedBias ? VANTO::kTensorFlagManaged : 0;
        }
        m.Desc.MaskRequired = c.mask ? 1 : 0;
        m.Desc.WinogradParamsRequired = c.winograd ? 1 : 0;
        VANTO::CommandListRyl9& list = Create();
        Execute(list, m, 6);
        const auto d = Dispatches(list, Closed(list));
        ASSERT_FALSE(d.empty()) << c.name;
        // The main kernel is recorded last, after an input transform if there is one, so the last
        // dispatch is the one whose order is checked.
        const Words& p = d.back().payload;
        EXPECT_EQ(Words(p.begin(), p.begin() + c.buffers.size()), c.buffers) << c.name;
        EXPECT_EQ(p[c.buffers.size()], 0u) << c.name << ": nothing more";
        EXPECT_EQ(d.size(), c.inputTransform != 0 ? 2u : 1u) << c.name;
    }
}

class LstmExecution : public MetaCommandExecution {
protected:
    // Kernel ids: first-step GEMM 10, forward 11, backward 12; later GEMM 13, forward 14, backward 15.
    LstmMetaCommand& Lstm(const mltest::LstmShape& shape, bool backwardBuilt = true)
    {
        LstmMetaCommand& m = Object<LstmMetaCommand>(7);
        // The first step and the later steps have separate descriptions and kernels, so a test can
        // change one without the other.
        m.LstmFirstStepDesc = mltest::Lstm(shape);
        m.LstmLaterStepDesc = mltest::Lstm(shape, 0, false);
        PrepareTestKernel(m.LstmFirstGemmKernel, 10, Arguments());
        PrepareTestKernel(m.LstmFirstEltForwardKernel, 11, Arguments());
        PrepareTestKernel(m.LstmLaterGemmKernel, 13, Arguments());
        PrepareTestKernel(m.LstmLaterEltForwardKernel, 14, Arguments());
        // Leaving the backward pair out gives an object whose kernels do not cover two directions,
        // as the refusal test needs.
        if (backwardBuilt) {
            PrepareTestKernel(m.LstmFirstEltBackwardKernel, 12, Arguments());
            PrepareTestKernel(m.LstmLaterEltBackwardKernel, 15, Arguments());
        }
        return m;
    }
};

TEST_F(LstmExecution, BothDirectionsRunEachStepTheSecondBackwardFromTheLastElement)
{
    LstmMetaCommand& m = Lstm({.sequence = 3, .directions = 2});
    VANTO::CommandListRyl9& list = Create();
    Execute(list, m);
    const DecodedStream s = Closed(list);
    const auto d = Dispatches(list, s);
    // Steps form the outer loop and directions the inner one, with a GEMM before each element-wise
    // kernel. Three steps of two directions make 3 x 2 x 2 = 12 dispatches.
    EXPECT_EQ(Kernels(d), (std::vector<std::uint32_t>{10, 11, 10, 12, 13, 14, 13, 15, 13, 14, 13, 15}));
    ASSERT_EQ(d.size(), 12u);
    // GEMM: input, weight, bias, recurrence, hidden, temporary, then t, prev, d.
    const auto gemm = [&](std::size_t i) { return Words(d[i].payload.begin() + 6, d[i].payload.begin() + 9); };
    // Element-wise: temporary, sequence output, single output, cell output, cell input, then t, d.
    const auto elt = [&](std::size_t i) { return Words(d[i].payload.begin() + 5, d[i].payload.begin() + 7); };
    // The three words are the element, the element before it in the direction of travel, and the
    // direction. Backward over three elements visits 2, 1, 0, so its second step reads {1, 2, 1}
    // and its third {0, 1, 1}; the first step of either direction passes 0 as previous.
    EXPECT_EQ(gemm(0), (Words{0, 0, 0}));
    EXPECT_EQ(elt(1), (Words{0, 0}));
    EXPECT_EQ(gemm(2), (Words{2, 0, 1}));
    EXPECT_EQ(elt(3), (Words{2, 1}));
    EXPECT_EQ(gemm(4), (Words{1, 0, 0}));
    EXPECT_EQ(gemm(6), (Words{1, 2, 1}));
    EXPECT_EQ(gemm(8), (Words{2, 1, 0}));
    EXPECT_EQ(gemm(10), (Words{0, 1, 1}));
    EXPECT_EQ(elt(11), (Words{0, 1}));
    EXPECT_EQ((Words(d[0].payload.begin(), d[0].payload.begin() + 6)),
              (Words{Bound(0), Bound(1), Bound(3), Bound(2), Bound(4), Bound(12)}));
    EXPECT_EQ((Words(d[1].payload.begin(), d[1].payload.begin() + 5)),
              (Words{Bound(12), Bound(9), Bound(8), Bound(10), Bound(5)}));
    // The later steps read the sequence output as hidden input and the cell output as cell input.
    EXPECT_EQ(d[4].payload[4], Bound(9));
    EXPECT_EQ(d[5].payload[4], Bound(10));

    // The first step's GEMM flushes for the second direction only; every element-wise kernel flushes.
    const auto flushes = Flushes(s);
    // Of the 12 dispatches, only the very first GEMM goes without this flush: six element-wise
    // kernels, four later GEMMs and the second direction's first GEMM make 11.
    EXPECT_EQ(std::count(flushes.begin(), flushes.end(), 0x00100420u), 11);
    EXPECT_TRUE(m.LstmFirstGemmKernel.extraWords.empty()) << "the record keeps its words";
}

TEST_F(LstmExecution, ShortSequencesRunOnlyTheFirstStep)
{
    // A sequence of 0 is expected to record the same as a sequence of 1: the first step runs
    // without regard to the length, and the later-step kernels stay unused.
    for (std::uint64_t sequence : {1u, 0u}) {
        LstmMetaCommand& m = Lstm({.sequence = sequence});
        VANTO::CommandListRyl9& list = Create();
        Execute(list, m);
        EXPECT_EQ(Kernels(Dispatches(list, Closed(list))), (std::vector<std::uint32_t>{10, 11})) << sequence;
    }
    LstmMetaCommand& backward = Lstm({.sequence = 4});
    // The direction is changed in the first-step description alone, yet the later steps are
    // expected to run the backward kernel 15 too. With four elements the walk starts at 3.
    backward.LstmFirstStepDesc.desc.Attributes.Direction = 1;
    VANTO::CommandListRyl9& list = Create();
    Execute(list, backward);
    const auto d = Dispatches(list, Closed(list));
    ASSERT_EQ(Kernels(d), (std::vector<std::uint32_t>{10, 12, 13, 15, 13, 15, 13, 15}));
    EXPECT_EQ(d[0].payload[6], 3u) << "from the last element";
}

// What bounds an LSTM's sequence at creation: with every setting that adds packets to a dispatch on,
// a step of both directions walks (chunk tails and chains included) no more dwords than
// kLstmStepDwords a direction, so the longest sequence creation takes records at most half a batch.
TEST_F(LstmExecution, AStepRecordsNoMoreThanTheSequenceBoundAssumes)
{
    SetSetting(12, 5);    // the cache flush of a media-state setup
    SetSetting(3, 19);    // its atomic
    SetSetting(27, 22);   // the register writes around each walker
    // Counts every dword of the closed stream, no-ops included, because padding takes up room in a
    // batch just as packets do.
    const auto walked = [&](std::uint64_t sequence) {
        LstmMetaCommand& m = Lstm({.sequence = sequence, .directions = 2});
        VANTO::CommandListRyl9& list = Create();
        Execute(list, m);
        const DecodedStream s = Closed(list);
        std::uint64_t dwords = s.noOpDwords;
        for (const DecodedPacket& p : s.packets) {
            dwords += p.dwords.size();
        }
        return dwords;
    };
    constexpr std::uint64_t kSteps = 3000;
    // Subtracting a short recording from one 3000 steps longer cancels what is recorded once per
    // list or per execution and leaves the cost of the steps themselves.
    const std::uint64_t few = walked(8);
    const std::uint64_t many = walked(8 + kSteps);
    EXPECT_LE(many - few, kSteps * VANTO::kMaxLstmDirections * VANTO::kLstmStepDwords);
    // The lower bound guards the test itself: if the settings added no packets, the upper bound
    // would hold without having been tried.
    EXPECT_GT(many - few, kSteps * VANTO::kMaxLstmDirections * VANTO::kLstmStepDwords / 3) << "the settings took";
}

TEST_F(LstmExecution, KernelsCreationDidNotBuildAreRefusedBeforeAnythingIsRecorded)
{
    // Both directions are asked for, but kernels 12 and 15 were never prepared. The refusal has to
    // come ahead of the first forward dispatch, since a list with half a step in it would fail the
    // check for an empty recording.
    LstmMetaCommand& m = Lstm({.sequence = 3, .directions = 2}, false);
    m.LstmFirstStepDesc.desc.Attributes.Direction = 0;
    ExpectRefused(m, params.data(), sizeof params, VANTO::E_INVALIDARG);
    ExpectRefused(m, params.data(), 12 * 8, VANTO::E_INVALIDARG);
}

// Two threads record one metacommand on lists of their own allocators, 500 times each: every recording
// decodes to what one thread alone records, addresses aside.
TEST_F(LstmExecution, TwoThreadsRecordingOneMetaCommandRecordWhatOneThreadRecords)
{
    LstmMetaCommand& m = Lstm({.sequence = 8, .directions = 2});
    // What a walker and its payload say, without the payload's address.
    const auto Signature = [&](VANTO::CommandListRyl9& list) {
        std::vector<Words> out;
        for (const Dispatched& x : Dispatches(list, Closed(list))) {
            Words w = x.walker.dwords;
            // Drops the address bits of this dword and keeps the low six. Two allocators place the
            // same payload at different addresses, so the full dword would differ between equal
            // recordings.
            w[3] &= 0x3F;
            w.insert(w.end(), x.payload.begin(), x.payload.end());
            w.push_back(x.kernel);
            out.push_back(std::move(w));
        }
        return out;
    };
    VANTO::CommandListRyl9& alone = Create();
    Execute(alone, m);
    const std::vector<Words> expected = Signature(alone);
    // GEMM and element-wise kernel, two directions, eight steps: 32 dispatches an execution.
    ASSERT_EQ(expected.size(), 2u * 2 * 8);

    constexpr int kRounds = 500;
    // The recorder holds a pointer to the allocator beside it, so a lane must stay where it is
    // once filled. Members are destroyed in reverse order, which ends the recorder before its
    // allocator.
    struct Lane {
        std::optional<VANTO::CommandAllocator> allocator;
        std::optional<VANTO::CommandRecorder> recorder;
        VANTO::CommandListRyl9* list = nullptr;
    };
    std::array<Lane, 2> lanes;
    for (Lane& lane : lanes) {
        lane.allocator.emplace(&device, test::kDirect);
        lane.recorder.emplace(&device, test::kDirect, 0, &*lane.allocator);
        // The list is bound to the lane's own recorder, so the metacommand object is what the two
        // threads share.
        lane.list = &Create(test::kDirect, 0, 0, false);
        lane.list->Bind(*lane.recorder);
    }
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (Lane& lane : lanes) {
        // The list pointer is captured by value, because the loop's lane reference ends with each
        // pass. Exceptions are caught and counted inside the thread, since one that escaped it
        // would terminate the whole test program.
        threads.emplace_back([&, list = lane.list] {
            for (int i = 0; i < kRounds; ++i) {
                try {
                    VANTO::ExecuteMetaCommandOnList(*list, m, params.data(), sizeof params);
                } catch (...) {
                    ++failures;
                }
            }
        });
    }
    // Both threads must have finished before a list is closed and decoded below.
    for (std::thread& t : threads) {
        t.join();
    }
    EXPECT_EQ(failures.load(), 0);
    for (Lane& lane : lanes) {
        const std::vector<Words> got = Signature(*lane.list);
        ASSERT_EQ(got.size(), expected.size() * kRounds);
        for (std::size_t i = 0; i < got.size(); ++i) {
            // Each lane holds 500 x 32 = 16000 dispatches, compared in turn with the 32 expected
            // ones: dispatch 33 must equal expected[1]. Words left over from the other thread's
            // recording would show here.
            ASSERT_EQ(got[i], expected[i % expected.size()]) << "dispatch " << i;
        }
    }
}

TEST_F(MetaCommandExecution, TheCustomStorageKindNeedsItsFirstEightValuesAndDispatchesItsKernelAlone)
{
    auto& m = Object<VANTO::DStorageCustomMetaCommand>(8);
    PrepareTestKernel(m.Kernel, 20, Arguments());
    m.Kernel.preprocessAtExecute = 1;
    std::array<std::uint64_t, 9> values{};
    // This kind takes nine values. The first eight must be non-zero, while the ninth must be
    // present but may be zero.
    std::copy(params.begin(), params.begin() + 9, values.begin());
    values[8] = 0;   // the stream count is not checked
    VANTO::CommandListRyl9& list = Create();
    VANTO::ExecuteMetaCommandOnList(list, m, values.data(), sizeof values);
    const DecodedStream s = Closed(list);
    const auto d = Dispatches(list, s);
    ASSERT_EQ(Kernels(d), (std::vector<std::uint32_t>{20}));
    EXPECT_EQ(d[0].payload, Words(24, 0)) << "no buffer reaches the payload";
    const auto flushes = Flushes(s);
    EXPECT_EQ(std::count(flushes.begin(), flushes.end(), 0x00100420u), 1) << "its flush option";

    // Clears one of the eight required values at a time, so each is shown to be checked by itself.
    for (unsigned zero = 0; zero < 8; ++zero) {
        std::array<std::uint64_t, 9> missing = values;
        missing[zero] = 0;
        ExpectRefused(m, missing.data(), sizeof missing, VANTO::E_INVALIDARG);
    }
    // All eight checked values are present here, but the array lacks the ninth, so the size alone
    // causes the refusal.
    ExpectRefused(m, values.data(), 8 * 8, VANTO::E_INVALIDARG);
}

}  // namespace

namespace {

// Slots 58 and 59 of the direct table record through the same operations, count the command and report
// their refusals through the list.
class MetaCommandEntryRecording : public MetaCommandExecution {
protected:
    // Memory behind a driver handle. The first word holds the pointer to the metacommand, which is
    // where the table entries find it.
    struct MetaHandle {
        std::array<void*, 4> words{};
        platform::ddi::D3D12DDI_HMETACOMMAND Get() { return {words.data()}; }
    };
    platform::ddi::D3D12DDI_HMETACOMMAND HandleOf(VANTO::MetaCommand& m)
    {
        MetaHandle& h = handles.emplace_back();
        h.words[0] = &m;
        return h.Get();
    }
    void Call(unsigned slot, std::size_t list, VANTO::MetaCommand& m, const void* data, std::size_t size)
    {
        Slot<platform::ddi::shape::MetaCommandCall>(direct, slot)(Handle(list), HandleOf(m), data, size);
    }

    // A list rather than a vector: handles point into their elements, and appending to a list
    // never moves the earlier ones.
    std::list<MetaHandle> handles;
};

TEST_F(MetaCommandEntryRecording, TheTableEntriesRecordTheKindsWorkAndCountIt)
{
    GemmMetaCommand& gemm = Gemm({1, 1, 4, 8}, {1, 1, 8, 5});
    gemm.Desc.ADesc.Flags = VANTO::kTensorFlagManaged;
    PrepareTestKernel(gemm.GemmCopyKernel, 9, Arguments());
    VANTO::CommandListRyl9& list = Create();
    // Slot 58 initializes and takes five values, slot 59 executes and takes six. With a managed A,
    // the first records the copy kernel 9 and the second the product kernel 1.
    Call(58, 0, gemm, params.data(), 5 * 8);
    Call(59, 0, gemm, params.data(), 6 * 8);
    EXPECT_EQ(list.CommandCounter(), 2u);

    auto& custom = Object<VANTO::DStorageCustomMetaCommand>(8);
    PrepareTestKernel(custom.Kernel, 20, Arguments());
    Call(59, 0, custom, params.data(), 9 * 8);
    // Five values are enough for slot 58 but not for this slot. The call returns nothing, so the
    // refusal appears as a report against the runtime's list; the counter stays at 3 and no fourth
    // dispatch is recorded.
    Call(59, 0, gemm, params.data(), 5 * 8);   // refused
    EXPECT_EQ(list.CommandCounter(), 3u);
    EXPECT_EQ(ListReports(), (Reports{{&runtimeLists[0], VANTO::E_INVALIDARG}}));
    EXPECT_EQ(Kernels(Dispatches(list, Closed(list))), (std::vector<std::uint32_t>{9, 1, 20}));
}

}  // namespace

namespace {

namespace video = platform::siblings::video;

// The custom-storage kind hands its value to the video DLL's command-list slot 31 with the list's handle.
TEST_F(MetaCommandEntryRecording, TheCustomStorageKindCallsTheVideoDllsCommandListSlot)
{
    platform::ModuleHandle module = platform::LoadModule("ztd12dxva32.dll");
    ASSERT_NE(module, nullptr);
    const auto use = reinterpret_cast<video::UseCommandListSlotFn>(
        platform::GetProcAddress(module, video::kUseCommandListSlotEntry));
    const auto calls = reinterpret_cast<video::CommandListCallsFn>(
        platform::GetProcAddress(module, video::kCommandListCallsEntry));
    ASSERT_TRUE(use != nullptr && calls != nullptr);
    // Switched on before the driver opens the DLL, so that the command-list slot is there when the
    // DLL is opened.
    use(1);
    ASSERT_EQ(VANTO::OpenVideoDll(Adapter().Entry()), VANTO::S_OK);

    auto& m = Object<VANTO::DStorageCustomMetaCommand>(8);
    PrepareTestKernel(m.Kernel, 20, Arguments());
    int value = 0;
    m.CompanionValue = &value;
    VANTO::CommandListRyl9& list = Create();
    Call(59, 0, m, params.data(), 9 * 8);
    std::array<video::CommandListCall, 4> seen{};
    // Exactly one call is expected, carrying the list's private pointer and the address in
    // CompanionValue unchanged. The metacommand's own kernel is still dispatched besides.
    ASSERT_EQ(calls(seen.data(), 4), 1u);
    EXPECT_EQ(seen[0].list, Handle(0).pDrvPrivate);
    EXPECT_EQ(seen[0].value, &value);
    EXPECT_EQ(Kernels(Dispatches(list, Closed(list))), (std::vector<std::uint32_t>{20}));
    use(0);
    platform::FreeModule(module);
}

}  // namespace

namespace {

// A GEMM metacommand CreateMetaCommand built, its kernels compiled, recorded through slots 58 and 59.
TEST_F(MetaCommandEntryRecording, ACreatedGemmRecordsItsInitializationAndExecution)
{
    std::vector<platform::ddi::DdiFunction> core;
    ASSERT_EQ(runtime.FillTable(platform::ddi::TableType::DeviceCore, core), VANTO::S_OK);
    VANTO::GemmDesc desc = mltest::Gemm(4, 5, 8);
    desc.ADesc.Flags = VANTO::kTensorFlagManaged;
    // The caller owns the memory behind the handle, and it has to outlive every call made with the
    // handle, up to the destroy entry at the end.
    std::array<void*, 8> words{};
    const platform::ddi::D3D12DDI_HMETACOMMAND handle{words.data()};
    const auto create = reinterpret_cast<platform::ddi::Pfn<platform::ddi::shape::CreateMetaCommand>>(core.at(102));
    ASSERT_EQ(create(DeviceHandle(), VANTO::GetMetaCommandGuidTable()[4], 1u, &desc, sizeof desc, handle,
                     platform::ddi::D3D12DDI_HRTMETACOMMAND{this}),
              VANTO::S_OK);
    VANTO::CommandListRyl9& list = Create(test::kDirect, 1);
    VANTO::PipelineState& pipeline = GraphicsPipeline();
    list.Binding().graphics = &pipeline;
    list.State().boundPipelineState = &pipeline;
    // The list begins in 3D mode with a graphics pipeline bound, so the compute work has to be
    // recorded from there rather than from an untouched list.
    list.SwitchPipelineMode(VANTO::PipelineMode::ThreeD);
    const auto call = Slot<platform::ddi::shape::MetaCommandCall>(direct, 58);
    call(Handle(0), handle, params.data(), 5 * 8);
    Slot<platform::ddi::shape::MetaCommandCall>(direct, 59)(Handle(0), handle, params.data(), 6 * 8);
    EXPECT_TRUE(ListReports().empty());
    Queue& queue = MakeQueue();
    const DecodedStream s = Closed(list);
    EXPECT_EQ(Walkers(s).size(), 2u) << "the copy of A, then the product";
    // Taken before the queue runs, so that what is decoded below is this list's submission and not
    // earlier ones. The same two walkers are expected in the list and in what was submitted.
    const std::size_t from = Submissions().size();
    SubmissionFixture::Execute(queue, {&list});
    const auto submitted = SubmissionsFrom(from);
    ASSERT_EQ(submitted.size(), 1u);
    EXPECT_EQ(All(SubmissionFixture::Decode(submitted[0]), "ComputeWalker").size(), 2u);
    const auto destroy = reinterpret_cast<platform::ddi::Pfn<platform::ddi::shape::DestroyMetaCommand>>(core.at(103));
    // Comes after the submission has been decoded, so the metacommand and its kernels exist for as
    // long as the recorded work is looked at.
    destroy(DeviceHandle(), handle);
}

}  // namespace
