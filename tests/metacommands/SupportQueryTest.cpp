// The support queries as the runtime asks them: caps Type 1068 through the adapter's table.
#include "ValidationFixture.h"

#include <functional>
#include <memory>
#include <thread>

namespace mctest {
namespace {

using namespace VANTO;

// The mark expected for a marked dimension; an unmarked one has 0.
constexpr std::uint64_t kAllOnes = ~std::uint64_t(0);
// Fills the whole buffer, answer and guard alike, so bytes a query did not write can be recognized
// in both.
constexpr std::uint8_t kGuardByte = 0xCD;
constexpr std::size_t kGuardBytes = 64;

// An answer buffer as the runtime hands it: stale bytes, then a guard behind the answer's count word.
template <typename Answer>
class AnswerBuffer {
public:
    // The guard lies directly behind the Answer, so a record or count written too far changes it.
    AnswerBuffer() : bytes_(sizeof(Answer) + kGuardBytes, kGuardByte) {}

    void* Data() { return bytes_.data(); }
    const Answer& operator*() const { return *reinterpret_cast<const Answer*>(bytes_.data()); }
    const Answer* operator->() const { return &**this; }
    // Reads by raw offset, independently of the Answer's declared members. The tests use it to pin
    // the byte layout the runtime sees, and memcpy keeps the read valid at any alignment.
    std::uint64_t U64At(std::size_t offset) const
    {
        std::uint64_t v;
        std::memcpy(&v, bytes_.data() + offset, sizeof v);
        return v;
    }
    bool GuardIntact() const
    {
        return std::all_of(bytes_.end() - kGuardBytes, bytes_.end(), [](std::uint8_t b) { return b == kGuardByte; });
    }
    // Checks the half-open range [from, to), counted from the start of the answer.
    bool BytesUntouched(std::size_t from, std::size_t to) const
    {
        return std::all_of(bytes_.begin() + from, bytes_.begin() + to, [](std::uint8_t b) { return b == kGuardByte; });
    }

private:
    std::vector<std::uint8_t> bytes_;
};

template <unsigned N>
void SetEntry(QueryEntry<N>& entry, std::initializer_list<std::uint64_t> layouts)
{
    // Layouts beyond the list keep their value, and the list must not be longer than N. In these
    // tests 0 stands for NCHW and 2 for NHWC, one value per tensor in the order of the record's
    // blocks.
    std::copy(layouts.begin(), layouts.end(), entry.Layout);
}

// A configuration for which the NHWC kernel runs on a render-core family of 15 or more.
ConvolutionQueryInput NhwcReadyQuery()
{
    ConvolutionQueryInput q = ConvolutionQuery();
    // Padding is one of the kernel's conditions: without it the same query gets no NHWC record, as
    // the "no padding in fp32" case shows.
    q.Attributes.StartPadding[0] = 1;
    return q;
}

// Checks one written tensor block. The tensors have four dimensions, so the fifth place is
// expected to be 0 in both the alignments and the marks, whatever the first four hold.
void ExpectBlock(const QueryTensorBlock& block, std::uint64_t elements, std::uint64_t value, bool marks,
                 const std::array<std::uint64_t, 5>& alignment = {1, 1, 1, 1, 0})
{
    const std::uint64_t mark = marks ? kAllOnes : 0;
    EXPECT_EQ(block.BaseAlignment, 4u);
    EXPECT_EQ(block.ElementCount, elements);
    EXPECT_EQ(block.AdapterValue, value);
    EXPECT_TRUE(std::equal(alignment.begin(), alignment.end(), block.DimensionAlignment));
    const std::uint64_t marksExpected[] = {mark, mark, mark, mark, 0};
    EXPECT_TRUE(std::equal(std::begin(marksExpected), std::end(marksExpected), block.DimensionMarks));
}

// Since the buffer starts filled with 0xCD, all-zero bytes prove that the query cleared the block
// of an absent tensor and did not just skip it.
bool IsZero(const QueryTensorBlock& block)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&block);
    return std::all_of(bytes, bytes + sizeof block, [](std::uint8_t b) { return b == 0; });
}

using SupportQueries = RulesOnAdapter;

TEST_F(SupportQueries, ConvolutionListsTheNhwcRecordFirst)
{
    Platform(1270, 15);
    constexpr std::uint64_t kValue = 0x1122334455667788;
    // A recognizable value, so that the blocks checked below show it was passed on from the
    // adapter.
    GetAdapter().SetMetaCommandTensorValue(kValue);
    ConvolutionQueryInput q = NhwcReadyQuery();
    // The NCHW entry is given first on purpose: entry 1, all NHWC, has to move ahead of it in the
    // answer.
    SetEntry(q.Entries[0], {0, 0, 0, 0});
    SetEntry(q.Entries[1], {2, 2, 2, 2});
    SetEntry(q.Entries[2], {0, 0, 0, 2});
    q.EntryCount = 3;
    AnswerBuffer<ConvolutionQueryAnswer> answer;
    ASSERT_EQ(Query(MetaCommandKind::Convolution, &q, answer.Data()), S_OK);

    // The count follows sixteen records. A record is a 16-byte header and four blocks of 104
    // bytes, 432 in all, and 16 * 432 is 6912.
    EXPECT_EQ(answer.U64At(6912), 3u);
    EXPECT_EQ(answer.U64At(0), QueryRecordFlag::Preferred);   // record 0's header
    EXPECT_EQ(answer.U64At(8), 1u);
    // Records 0 and 1 have changed places. The flag moved with the preference: the NCHW record is
    // now merely Supported, and its entry index still says 0.
    EXPECT_EQ(answer.U64At(432), QueryRecordFlag::Supported);   // the NCHW record took its place
    EXPECT_EQ(answer.U64At(432 + 8), 0u);
    EXPECT_EQ(answer->Records[2].Header.RecordFlags, QueryRecordFlag::Supported);
    EXPECT_EQ(answer->Records[2].Header.EntryIndex, 2u);
    // Records beyond the count are not cleared, so a reader must go by the count alone.
    EXPECT_TRUE(answer.BytesUntouched(3 * 432, 6912));
    EXPECT_TRUE(answer.GuardIntact());

    // Unstrided query tensors count one element; the input counts its aligned sizes.
    const QueryRecord<4>& nhwc = answer->Records[0];
    // The marks depend on the tensor's role as well as its layout: in this NHWC record the input
    // and the filter are marked and the output is not.
    ExpectBlock(nhwc.Tensors[0], 16 * 16 * 16, kValue, true);
    ExpectBlock(nhwc.Tensors[1], 1, kValue, true);
    EXPECT_TRUE(IsZero(nhwc.Tensors[2]));   // no bias
    ExpectBlock(nhwc.Tensors[3], 1, kValue, false);
    ExpectBlock(answer->Records[1].Tensors[3], 1, kValue, true);
    ExpectBlock(answer->Records[2].Tensors[3], 1, kValue, false);   // NHWC output for the NHWC kernel
}

TEST_F(SupportQueries, AnAnswerOfNchwEntriesPrefersItsFirstRecord)
{
    Platform(1270, 12);   // the NHWC kernel does not run: its entries are skipped
    ConvolutionQueryInput q = NhwcReadyQuery();
    static_cast<QueryTensorDesc&>(q.BiasDesc) = Tensor<QueryTensorDesc>({1, 16, 1, 1}, 0, Order::Unstrided);
    // The assignment through the base type above copies only the tensor part, so presence has to
    // be set separately.
    q.BiasDesc.IsNull = 0;
    SetEntry(q.Entries[0], {2, 2, 2, 2});
    SetEntry(q.Entries[1], {0, 0, 0, 2});
    SetEntry(q.Entries[2], {0, 0, 0, 0});
    // An input layout of 1 is neither of the two handled ones, so this entry is skipped. With
    // entry 0 skipped as well, entries 1 and 2 remain.
    SetEntry(q.Entries[3], {1, 0, 0, 0});
    q.EntryCount = 4;
    AnswerBuffer<ConvolutionQueryAnswer> answer;
    ASSERT_EQ(Query(MetaCommandKind::Convolution, &q, answer.Data()), S_OK);
    ASSERT_EQ(answer->RecordCount, 2u);
    // With no NHWC record to move up, the first listed record is preferred and the order of the
    // entries is kept.
    EXPECT_EQ(answer->Records[0].Header.RecordFlags, QueryRecordFlag::Preferred);
    EXPECT_EQ(answer->Records[0].Header.EntryIndex, 1u);
    EXPECT_EQ(answer->Records[1].Header.RecordFlags, QueryRecordFlag::Supported);
    EXPECT_EQ(answer->Records[1].Header.EntryIndex, 2u);
    ExpectBlock(answer->Records[0].Tensors[2], 1, 0, true);   // the bias of an NCHW input
    ExpectBlock(answer->Records[0].Tensors[3], 1, 0, true);
}

// One departure from NhwcReadyQuery() and whether an all-NHWC entry is still listed. The change
// runs on a fresh query, so the cases do not affect each other.
struct KernelCase {
    const char* name;
    std::function<void(ConvolutionQueryInput&)> change;
    std::int32_t renderCoreFamily;
    bool listed;
};

TEST_F(SupportQueries, TheNhwcKernelConditions)
{
    const auto channels = [](std::uint64_t in, std::uint64_t out) {
        // Captures by value, because the returned function outlives the call that supplied the two
        // counts.
        return [=](ConvolutionQueryInput& q) {
            q.InputDesc.Size[1] = in;
            q.OutputDesc.Size[1] = out;
        };
    };
    // Cases come in pairs on either side of a limit where possible: 16 to 48 channels is listed
    // and 16 to 64 is not, 2048 passes and 2064 fails. The huge counts are chosen to wrap: 2^61 +
    // 16 times 8 becomes 128, and the output count times 3 is 2^64 + 32, which becomes 32. Checks
    // done on such products would take them for small.
    const KernelCase cases[] = {
        {"met", [](ConvolutionQueryInput&) {}, 15, true},
        {"render core 14", [](ConvolutionQueryInput&) {}, 14, false},
        {"5x5 filter", [](ConvolutionQueryInput& q) { q.FilterDesc.Size[2] = q.FilterDesc.Size[3] = 5; }, 15, false},
        {"stride 2", [](ConvolutionQueryInput& q) { q.Attributes.Stride[1] = 2; }, 15, false},
        {"dilation 2", [](ConvolutionQueryInput& q) { q.Attributes.Dilation[0] = 2; }, 15, false},
        {"24 channels", channels(24, 24), 15, false},
        {"channels 16 to 48", channels(16, 48), 15, true},
        {"channels 16 to 64", channels(16, 64), 15, false},
        {"channels 2048", channels(2048, 2048), 15, true},
        {"channels 2064", channels(2064, 2064), 15, false},
        {"output channels 5456", channels(2048, 5456), 15, true},
        {"output channels 5472", channels(2048, 5472), 15, false},
        // Products past 2^64 wrap round to small values; they are not small channel counts.
        {"channel counts near 2^64", channels((1ull << 61) + 16, 6148914691236517216ull), 15, false},
        {"no padding in fp32", [](ConvolutionQueryInput& q) { q.Attributes.StartPadding[0] = 0; }, 15, false},
        {"end padding in fp32",
         [](ConvolutionQueryInput& q) {
             q.Attributes.StartPadding[0] = 0;
             // End padding alone is enough; the start padding is cleared first so that it cannot
             // be what satisfies the condition.
             q.Attributes.EndPadding[1] = 1;
         },
         15, true},
        {"padded, but 13x13", [](ConvolutionQueryInput& q) { q.InputDesc.Size[2] = q.InputDesc.Size[3] = 13; }, 15,
         false},
        {"14 by 8 with 80 channels",
         [&](ConvolutionQueryInput& q) {
             // Reuses the helper on the same query. This case and the next share the 14 by 8 input
             // and differ only in channels, so the result turns on 80 against 64.
             channels(80, 80)(q);
             q.InputDesc.Size[2] = 14;
             q.InputDesc.Size[3] = 8;
         },
         15, true},
        {"14 by 8 with 64 channels",
         [](ConvolutionQueryInput& q) {
             q.InputDesc.Size[1] = q.OutputDesc.Size[1] = 64;
             q.InputDesc.Size[2] = 14;
             q.InputDesc.Size[3] = 8;
         },
         15, false},
        {"half precision", [](ConvolutionQueryInput& q) { q = ConvolutionQuery(1); }, 15, false},
        {"relu", [](ConvolutionQueryInput& q) { Activation(q.Attributes.Activation, 9); }, 15, true},
        {"softplus", [](ConvolutionQueryInput& q) { Activation(q.Attributes.Activation, 14, 1.0f); }, 15, false},
        {"spatial output padding", [](ConvolutionQueryInput& q) { q.Attributes.OutputPadding[3] = 1; }, 15, false},
        {"strided output", [](ConvolutionQueryInput& q) { q.OutputDesc.Stride[3] = 1; }, 15, false},
        {"unstrided bias",
         [](ConvolutionQueryInput& q) {
             static_cast<QueryTensorDesc&>(q.BiasDesc) = Tensor<QueryTensorDesc>({1, 16, 1, 1}, 0, Order::Unstrided);
             q.BiasDesc.IsNull = 0;
         },
         15, true},
        {"strided bias",
         [](ConvolutionQueryInput& q) {
             static_cast<QueryTensorDesc&>(q.BiasDesc) = Tensor<QueryTensorDesc>({1, 16, 1, 1});
             q.BiasDesc.IsNull = 0;
         },
         15, false},
    };
    for (const KernelCase& c : cases) {
        // Set anew for each case, since the family is itself one of the conditions.
        Platform(1270, c.renderCoreFamily);
        ConvolutionQueryInput q = NhwcReadyQuery();
        c.change(q);
        SetEntry(q.Entries[0], {2, 2, 2, 2});
        q.EntryCount = 1;
        AnswerBuffer<ConvolutionQueryAnswer> answer;
        ASSERT_EQ(Query(MetaCommandKind::Convolution, &q, answer.Data()), S_OK) << c.name;
        // An unmet condition is not an error: the call succeeds and the record is simply left out.
        EXPECT_EQ(answer->RecordCount, c.listed ? 1u : 0u) << c.name;
    }
}

TEST_F(SupportQueries, TheConvolutionInputAlignsItsWidthToTheElementSize)
{
    struct Case {
        std::uint64_t dataType;
        std::uint64_t alignment;
        std::uint64_t elements;   // 16 channels of 7x7, the width aligned
    };
    // The width of 7 is odd so that alignment shows: aligned to 2 or to 4 it becomes 8, and the
    // count goes from 784 to 896. An alignment of 1 leaves it at 784.
    const Case cases[] = {{0, 1, 16 * 7 * 7}, {1, 2, 16 * 7 * 8}, {6, 4, 16 * 7 * 8}, {9, 1, 16 * 7 * 7}};
    Platform(1270, 15);
    for (const Case& c : cases) {
        ConvolutionQueryInput q = ConvolutionQuery(c.dataType, 16, 7, 7);
        SetEntry(q.Entries[0], {0, 0, 0, 0});
        q.EntryCount = 1;
        AnswerBuffer<ConvolutionQueryAnswer> answer;
        ASSERT_EQ(Query(MetaCommandKind::Convolution, &q, answer.Data()), S_OK);
        ASSERT_EQ(answer->RecordCount, 1u) << c.dataType;
        // The alignment is expected in place 2 of the dimensions; the others stay at 1, with 0 for
        // the unused fifth.
        ExpectBlock(answer->Records[0].Tensors[0], c.elements, 0, true, {1, 1, c.alignment, 1, 0});
    }
}

TEST_F(SupportQueries, AFailedValidationStillSucceedsWithNoRecords)
{
    Platform(1270, 15);
    ConvolutionQueryInput q = NhwcReadyQuery();
    SetEntry(q.Entries[0], {2, 2, 2, 2});
    q.EntryCount = 1;
    // Returns the whole buffer, so a caller can check the bytes left untouched as well as the
    // count.
    const auto answer = [&](const ConvolutionQueryInput& input, HRESULT expected = S_OK) {
        AnswerBuffer<ConvolutionQueryAnswer> buffer;
        EXPECT_EQ(Query(MetaCommandKind::Convolution, &input, buffer.Data()), expected);
        return buffer;
    };
    // The unchanged query does get a record, so the zeros below come from the single change made
    // in each copy.
    EXPECT_EQ(answer(q)->RecordCount, 1u);

    ConvolutionQueryInput mode = q;
    mode.Attributes.Mode = 0;
    const auto modeAnswer = answer(mode);
    EXPECT_EQ(modeAnswer->RecordCount, 0u);
    // Only the count was written; the space for records keeps its old bytes.
    EXPECT_TRUE(modeAnswer.BytesUntouched(0, 6912));

    // No groups: refused, though the NHWC kernel would otherwise list it.
    ConvolutionQueryInput groups = q;
    groups.Attributes.GroupCount = 0;
    EXPECT_EQ(answer(groups)->RecordCount, 0u);

    // Done last, as the queries above need the feature. Without it the call itself fails and not
    // even the count is written, unlike a failed validation.
    SetFeatureBit(kMetaCommandFeatureBit, false);
    const auto withoutFeature = answer(q, E_INVALIDARG);
    EXPECT_TRUE(withoutFeature.BytesUntouched(0, sizeof(ConvolutionQueryAnswer)));
}

TEST_F(SupportQueries, EntryCountsAboveSixteenAnswerSixteen)
{
    Platform(1270, 15);
    // One just past the limit and one so large that using it as a loop bound or a size would run
    // far outside the query.
    for (const std::uint64_t count : {17ull, 1ull << 40}) {
        auto q = std::make_unique<ConvolutionQueryInput>(NhwcReadyQuery());   // exactly its size
        q->EntryCount = count;
        AnswerBuffer<ConvolutionQueryAnswer> answer;
        ASSERT_EQ(Query(MetaCommandKind::Convolution, q.get(), answer.Data()), S_OK);
        EXPECT_EQ(answer->RecordCount, 16u) << count;
        // The sixteen records are the first sixteen entries in order.
        EXPECT_EQ(answer->Records[15].Header.EntryIndex, 15u);
        EXPECT_TRUE(answer.GuardIntact()) << count;

        // make_unique zeroes the query, so all sixteen entries ask for layout 0 and each one gets
        // a record.
        auto pooling = std::make_unique<PoolingQueryInput>();
        pooling->InputDesc = Tensor<QueryTensorDesc>({1, 16, 8, 8}, 0, Order::Unstrided);
        pooling->OutputDesc = Tensor<QueryTensorDesc>({1, 16, 4, 4}, 0, Order::Unstrided);
        pooling->EntryCount = count;
        AnswerBuffer<PoolingQueryAnswer> poolingAnswer;
        ASSERT_EQ(Query(MetaCommandKind::Pooling, pooling.get(), poolingAnswer.Data()), S_OK);
        EXPECT_EQ(poolingAnswer->RecordCount, 16u) << count;
        EXPECT_TRUE(poolingAnswer.GuardIntact()) << count;
    }
}

TEST_F(SupportQueries, PoolingPrefersNhwcOnTheNewerFamily)
{
    PoolingQueryInput q{};
    q.InputDesc = Tensor<QueryTensorDesc>({1, 16, 8, 8}, 0, Order::Unstrided);
    q.OutputDesc = Tensor<QueryTensorDesc>({1, 16, 4, 4}, 0, Order::Unstrided);
    SetEntry(q.Entries[0], {0, 0});
    SetEntry(q.Entries[1], {2, 2});
    // An NHWC input with an NCHW output is the one combination not listed on this platform, hence
    // three records for four entries.
    SetEntry(q.Entries[2], {2, 0});
    SetEntry(q.Entries[3], {0, 2});
    q.EntryCount = 4;

    Platform(1270);
    AnswerBuffer<PoolingQueryAnswer> answer;
    ASSERT_EQ(Query(MetaCommandKind::Pooling, &q, answer.Data()), S_OK);
    // A pooling record is a 16-byte header and two blocks of 104 bytes, 224 in all, so the count
    // lies at 16 * 224 = 3584.
    ASSERT_EQ(answer.U64At(3584), 3u);
    EXPECT_EQ(answer.U64At(8), 1u);   // the NHWC record first
    EXPECT_EQ(answer.U64At(0), QueryRecordFlag::Preferred);
    EXPECT_EQ(answer.U64At(224 + 8), 0u);
    // Unlike in the convolution answer, the NCHW record keeps its Preferred flag after it gives up
    // first place, so two records carry it.
    EXPECT_EQ(answer.U64At(224), QueryRecordFlag::Preferred);
    EXPECT_EQ(answer->Records[2].Header.EntryIndex, 3u);
    EXPECT_EQ(answer->Records[2].Header.RecordFlags, QueryRecordFlag::Supported);
    ExpectBlock(answer->Records[0].Tensors[0], 1, 0, false);
    ExpectBlock(answer->Records[0].Tensors[1], 1, 0, false);
    // Entry 3 mixes the layouts, and the marks follow each tensor: set for the NCHW input, clear
    // for the NHWC output.
    ExpectBlock(answer->Records[2].Tensors[0], 1, 0, true);
    ExpectBlock(answer->Records[2].Tensors[1], 1, 0, false);

    // The older family lists NCHW inputs only, whatever the output.
    Platform(1210);
    AnswerBuffer<PoolingQueryAnswer> older;
    ASSERT_EQ(Query(MetaCommandKind::Pooling, &q, older.Data()), S_OK);
    ASSERT_EQ(older->RecordCount, 2u);
    EXPECT_EQ(older->Records[0].Header.EntryIndex, 0u);
    EXPECT_EQ(older->Records[0].Header.RecordFlags, QueryRecordFlag::Preferred);
    // Entry 3 is listed for its NCHW input although its output is NHWC; entries 1 and 2 fall out
    // because of their input.
    EXPECT_EQ(older->Records[1].Header.EntryIndex, 3u);
    EXPECT_EQ(older->Records[1].Header.RecordFlags, QueryRecordFlag::Supported);

    // A change that makes the whole description unacceptable. Each is applied to a copy of the
    // query that was answered with records just above.
    struct Refusal {
        const char* name;
        std::function<void(PoolingQueryInput&)> change;
    };
    const Refusal refusals[] = {
        {"five dimensions", [](PoolingQueryInput& p) { p.InputDesc.DimensionCount = p.OutputDesc.DimensionCount = 5; }},
        {"strided output", [](PoolingQueryInput& p) { p.OutputDesc.Stride[3] = 1; }},
        {"half-precision input", [](PoolingQueryInput& p) { p.InputDesc.DataType = 1; }},
        {"managed output", [](PoolingQueryInput& p) { p.OutputDesc.Flags = 2; }},
    };
    for (const Refusal& r : refusals) {
        PoolingQueryInput p = q;
        r.change(p);
        AnswerBuffer<PoolingQueryAnswer> refused;
        ASSERT_EQ(Query(MetaCommandKind::Pooling, &p, refused.Data()), S_OK);
        EXPECT_EQ(refused->RecordCount, 0u) << r.name;
    }
}

// A forward LSTM of one sequence element with a bias, its other optional tensors absent.
std::unique_ptr<LstmQueryInput> LstmQuery()
{
    // Zeroed on creation, which leaves Direction at 0, forward, and all sixteen entries at layout
    // 0.
    auto q = std::make_unique<LstmQueryInput>();
    q->InputDesc = Tensor<QueryTensorDesc>({1, 1, 4, 8}, 0, Order::Unstrided);
    // The second size is the number of directions. The 16 rows are four gates times a hidden size
    // of 4, which is also the width of the recurrence tensor.
    q->WeightDesc = Tensor<QueryTensorDesc>({1, 1, 16, 8}, 0, Order::Unstrided);
    q->RecurrenceDesc = Tensor<QueryTensorDesc>({1, 1, 16, 4}, 0, Order::Unstrided);
    for (OptionalQueryTensorDesc* t : {&q->HiddenInitDesc, &q->CellMemInitDesc, &q->SequenceLengthsDesc,
                                       &q->PeepholeDesc, &q->SingleOutputDesc, &q->SequenceOutputDesc,
                                       &q->CellSingleOutputDesc}) {
        *t = Absent<OptionalQueryTensorDesc>();
    }
    // The bias stays out of the loop above, so its IsNull is still 0 and it counts as present.
    static_cast<QueryTensorDesc&>(q->BiasDesc) = Tensor<QueryTensorDesc>({1, 1, 1, 16}, 0, Order::Unstrided);
    return q;
}

TEST_F(SupportQueries, LstmListsEntriesWhoseElevenLayoutsAreNchw)
{
    std::unique_ptr<LstmQueryInput> q = LstmQuery();
    q->Entries[0].Layout[5] = 2;   // an absent tensor's layout still counts
    q->EntryCount = 3;
    // The last of the eleven layouts, to show that the check reaches the end of the list. Entries
    // 0 and 2 are refused and only entry 1 is left.
    q->Entries[2].Layout[10] = 1;

    Platform(1270, 15);
    AnswerBuffer<LstmQueryAnswer> answer;
    ASSERT_EQ(Query(MetaCommandKind::Lstm, q.get(), answer.Data()), S_OK);
    // Eleven blocks of 104 bytes and a 16-byte header make a record of 1160 bytes; sixteen of them
    // end at 18560.
    ASSERT_EQ(answer.U64At(18560), 1u);
    EXPECT_EQ(answer.U64At(0), QueryRecordFlag::Preferred);
    EXPECT_EQ(answer.U64At(8), 1u);
    const QueryRecord<kLstmTensors>& record = answer->Records[0];
    for (unsigned t = 0; t < kLstmTensors; ++t) {
        // The first four blocks belong to the tensors LstmQuery() supplies: input, weight,
        // recurrence and bias. The seven absent ones must be cleared.
        if (t < 4) {
            ExpectBlock(record.Tensors[t], 1, 0, true);
        } else {
            EXPECT_TRUE(IsZero(record.Tensors[t])) << t;
        }
    }
    EXPECT_TRUE(answer.BytesUntouched(1160, 18560));

    // The same query on an older render-core family: the call still succeeds but lists nothing.
    Platform(1270, 12);
    AnswerBuffer<LstmQueryAnswer> older;
    ASSERT_EQ(Query(MetaCommandKind::Lstm, q.get(), older.Data()), S_OK);
    EXPECT_EQ(older->RecordCount, 0u);
}

// The query holds a description to the counts creation holds it to: as many directions as the Direction
// attribute names and a sequence execution can record. A description creation refuses gets no record.
TEST_F(SupportQueries, LstmCountsCreationRefusesAreAnsweredWithoutRecords)
{
    Platform(1270, 15);
    struct Case {
        const char* what;
        std::uint64_t direction;
        std::uint64_t directions;
        std::uint64_t sequence;
        bool listed;
    };
    // Direction 0 and 1 need one direction and 2 needs two; 3 is refused. The counts of 2^62 guard
    // against wrapping arithmetic, as 4 * 2^62 is 0 in 64 bits. The two listed cases show that the
    // bound itself is allowed and that backward alone is accepted.
    const Case cases[] = {
        {"two directions forward", 0, 2, 1, false},
        {"two directions backward", 1, 2, 1, false},
        {"one direction both ways", 2, 1, 1, false},
        {"2^62 directions", 2, 1ull << 62, 1, false},
        {"Direction 3", 3, 1, 1, false},
        {"a sequence one past the bound", 0, 1, kMaxLstmSequenceLength + 1, false},
        {"a sequence of 2^62 elements", 2, 2, 1ull << 62, false},
        {"the longest sequence both ways", 2, 2, kMaxLstmSequenceLength, true},
        {"one direction backward", 1, 1, 4, true},
    };
    for (const Case& c : cases) {
        std::unique_ptr<LstmQueryInput> q = LstmQuery();
        q->Attributes.Direction = c.direction;
        // The number of directions is varied through the weight and the sequence length through
        // the input.
        q->WeightDesc.Size[1] = c.directions;
        q->InputDesc.Size[1] = c.sequence;
        q->EntryCount = 1;
        auto answer = std::make_unique<AnswerBuffer<LstmQueryAnswer>>();
        ASSERT_EQ(Query(MetaCommandKind::Lstm, q.get(), answer->Data()), S_OK) << c.what;
        EXPECT_EQ(answer->U64At(18560), c.listed ? 1u : 0u) << c.what;
    }
}

TEST_F(SupportQueries, GemmAndMvnListNchwEntriesOfTheirPresentTensors)
{
    Platform(1270, 15);
    GemmQueryInput g{};
    g.ADesc = Tensor<QueryTensorDesc>({1, 1, 64, 32});
    g.BDesc = Tensor<QueryTensorDesc>({1, 1, 32, 16});
    g.CDesc = Absent<OptionalQueryTensorDesc>();
    g.OutputDesc = Tensor<QueryTensorDesc>({1, 1, 64, 16});
    g.Attributes.Activation.IsNull = 1;
    // A layout of 2 on B, which is present, is enough to refuse the entry.
    SetEntry(g.Entries[0], {0, 2, 0, 0});
    // Here an absent tensor's layout is ignored, whereas the LSTM query counts it.
    SetEntry(g.Entries[1], {0, 0, 5, 0});   // C is absent
    SetEntry(g.Entries[2], {0, 0, 0, 0});
    g.EntryCount = 3;
    AnswerBuffer<GemmQueryAnswer> gemm;
    ASSERT_EQ(Query(MetaCommandKind::Gemm, &g, gemm.Data()), S_OK);
    ASSERT_EQ(gemm->RecordCount, 2u);
    EXPECT_EQ(gemm->Records[0].Header.EntryIndex, 1u);
    EXPECT_EQ(gemm->Records[0].Header.RecordFlags, QueryRecordFlag::Preferred);
    EXPECT_EQ(gemm->Records[1].Header.RecordFlags, QueryRecordFlag::Supported);
    // These tensors have strides, so their blocks give the true element counts, not the 1 of an
    // unstrided tensor.
    ExpectBlock(gemm->Records[0].Tensors[0], 64 * 32, 0, true);
    ExpectBlock(gemm->Records[0].Tensors[1], 32 * 16, 0, false);   // B's marks stay clear
    EXPECT_TRUE(IsZero(gemm->Records[0].Tensors[2]));

    // Once C is present, its layout of 5 in entry 1 is checked and refuses that entry, so entry 2
    // is the only one left.
    static_cast<QueryTensorDesc&>(g.CDesc) = g.OutputDesc;
    g.CDesc.IsNull = 0;
    ASSERT_EQ(Query(MetaCommandKind::Gemm, &g, gemm.Data()), S_OK);
    ASSERT_EQ(gemm->RecordCount, 1u);
    EXPECT_EQ(gemm->Records[0].Header.EntryIndex, 2u);

    MvnQueryInput m{};
    m.InputDesc = Tensor<QueryTensorDesc>({1, 16, 8, 8}, 0, Order::Unstrided);
    m.ScaleDesc = Absent<OptionalQueryTensorDesc>();
    static_cast<QueryTensorDesc&>(m.BiasDesc) = Tensor<QueryTensorDesc>({1, 16, 1, 1}, 0, Order::Unstrided);
    m.OutputDesc = m.InputDesc;
    m.Attributes.Activation.IsNull = 1;
    // The 2 belongs to the scale and is ignored while that is absent. In the next entry the 2
    // falls on the bias, which is present, and the entry is refused.
    SetEntry(m.Entries[0], {0, 2, 0, 0});   // the scale is absent
    SetEntry(m.Entries[1], {0, 0, 2, 0});
    m.EntryCount = 2;
    AnswerBuffer<MvnQueryAnswer> mvn;
    ASSERT_EQ(Query(MetaCommandKind::MeanVarianceNormalization, &m, mvn.Data()), S_OK);
    ASSERT_EQ(mvn->RecordCount, 1u);
    EXPECT_EQ(mvn->Records[0].Header.EntryIndex, 0u);
    EXPECT_TRUE(IsZero(mvn->Records[0].Tensors[1]));
    ExpectBlock(mvn->Records[0].Tensors[2], 1, 0, true);

    // One family lower, the same query gets no record: this kind needs family 15 here.
    Platform(1270, 14);
    ASSERT_EQ(Query(MetaCommandKind::MeanVarianceNormalization, &m, mvn.Data()), S_OK);
    EXPECT_EQ(mvn->RecordCount, 0u);
}

TEST_F(SupportQueries, QueriesAnswerTheSameOnManyThreads)
{
    // Must come before the threads start, since the refused queries may print and would then share
    // one capture.
    VANTO::SetMlDebugPrintSink(nullptr);   // the capture is not made for threads
    Platform(1270, 15);
    ConvolutionQueryInput q = NhwcReadyQuery();
    SetEntry(q.Entries[0], {0, 0, 0, 0});
    SetEntry(q.Entries[1], {2, 2, 2, 2});
    q.EntryCount = 2;
    ConvolutionQueryInput refused = q;
    // This change makes the description fail validation, so its answer has a count of 0.
    refused.Attributes.Direction = 1;
    constexpr int kThreads = 8;
    // One element per thread. Each thread writes only its own, so no lock is needed.
    std::vector<int> failures(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The index is captured by value because the loop changes it; the queries and the failure
        // counts are shared by reference and outlive the threads, which are joined below.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                AnswerBuffer<ConvolutionQueryAnswer> answer;
                // Neighbouring threads take opposite queries in the same round, so accepted and
                // refused ones run side by side.
                const bool ok = Query(MetaCommandKind::Convolution, (i + t) % 2 ? &q : &refused, answer.Data()) == S_OK;
                const std::uint64_t expected = (i + t) % 2 ? 2 : 0;
                // The first record is looked at only when records are expected, as a refused query
                // leaves those bytes stale. Entry 1, the NHWC one, must come first each time.
                failures[t] += !ok || answer->RecordCount != expected ||
                               (expected != 0 && answer->Records[0].Header.EntryIndex != 1);
            }
        });
    }
    for (auto& thread : threads) {
        // The joins must finish before the counts are compared, or the comparison would race with
        // the threads.
        thread.join();
    }
    EXPECT_EQ(failures, std::vector<int>(kThreads, 0));
}

}  // namespace
}  // namespace mctest
