// Bundles through the bundle table: what they record, the copies they keep, and the replay on a direct
// list, observed through recording doubles put into the adapter's direct table (whose entries a
// bundle calls) and through the executing list.
#include "CommandListTables.h"
#include "FailingAllocation.h"
#include "TableDoubles.h"

#include "commands/Bundles.h"

#include <cstring>

namespace {

using namespace VANTO;
using test::kDirect;
namespace sh = platform::ddi::shape;
namespace ddi = platform::ddi;
using test::Double;
using test::Replayed;
using test::Words;
using test::replayed;

// Keeps the low 32 bits of an address, the form in which the doubles store a pointer argument: one
// word per pointer. Nothing is lost only where addresses fit in 32 bits, since the upper half is
// cut off on a wider build.
template <typename T>
std::uint32_t Word(const T* pointer)
{
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(pointer));
}
// Turns a recorded word back into an address so that a test can look at the memory behind it. It
// undoes Word under the same 32-bit limit, and a zero word gives null.
template <typename T>
const T* Pointer(std::uint32_t word)
{
    return reinterpret_cast<const T*>(static_cast<std::uintptr_t>(word));
}

// Gives each test a direct list that executes and a bundle that records. The helpers address them
// by creation index, 0 and 1, so a list that a test adds itself starts at 2.
class Bundles : public test::CommandListTables {
protected:
    void SetUp() override
    {
        // The base fixture has to be set up before any list is created. The vector of replayed
        // calls lives outside the fixture, so calls left by an earlier test would be counted here
        // if it were not cleared.
        CommandListTables::SetUp();
        replayed.clear();
        // Creation order matters: Handle(0) and Handle(1) below rely on the direct list being made
        // first and the bundle second.
        executing = &Create();                        // list 0: a direct list
        recording = &Create(kDirect, 0, 1, false);    // list 1: a bundle, never bound
    }

    // The adapter's direct entry of a slot becomes a double, for calls recorded from now on.
    template <unsigned Slot, typename Shape>
    void Observe()
    {
        // The double carries the slot as a template argument and reports it with each call. The
        // same number therefore has to pick the table entry and the shape, or the call would
        // arrive with the wrong signature.
        Adapter().CommandListTable().at(Slot) = reinterpret_cast<ddi::DdiFunction>(&Double<Slot, Shape>::Call);
    }

    ddi::D3D12DDI_HCOMMANDLIST Bundle() { return Handle(1); }
    void Execute(ddi::D3D12DDI_HCOMMANDLIST bundleHandle)
    {
        Slot<sh::ExecuteBundle>(direct, 15)(Handle(0), bundleHandle);
    }
    // The doubles note the driver-private pointer of the list they are called with. Comparing with
    // this one shows that a replay passes the executing list and not the bundle.
    const void* ExecutingHandle() { return Handle(0).pDrvPrivate; }

    CommandListRyl9* executing = nullptr;
    CommandListRyl9* recording = nullptr;
};

TEST_F(Bundles, RootConstantsReplayTheValuesTheyHadWhenRecorded)
{
    Observe<38, sh::SetRoot32BitConstants>();
    std::uint32_t values[3] = {1, 2, 3};
    Slot<sh::SetRoot32BitConstants>(bundle, 38)(Bundle(), 4, 3, values, 6);
    // The caller's array is overwritten before the replay, so reading 1, 2, 3 later can only come
    // from a copy made while recording.
    values[0] = values[1] = values[2] = 9;
    Execute(Bundle());
    Execute(Bundle());   // replay reads the recording and leaves it as it was

    // The four words are the root parameter 4, the count 3, the address of the values and the
    // offset 6. Word 2 is followed as a pointer, hence the asserts on the sizes first.
    ASSERT_EQ(replayed.size(), 2u);
    for (const Replayed& call : replayed) {
        EXPECT_EQ(call.slot, 38u);
        EXPECT_EQ(call.list, ExecutingHandle());
        ASSERT_EQ(call.words.size(), 4u);
        EXPECT_EQ(call.words[0], 4u);
        EXPECT_EQ(call.words[1], 3u);
        EXPECT_EQ(call.words[3], 6u);
        EXPECT_NE(Pointer<std::uint32_t>(call.words[2]), values);
        const std::uint32_t* copy = Pointer<std::uint32_t>(call.words[2]);
        EXPECT_EQ(Words(copy, copy + 3), (Words{1, 2, 3}));
    }
    // Both replays hand out the same address: the copy is made once, at recording, and not again
    // per execution.
    EXPECT_EQ(replayed[0].words[2], replayed[1].words[2]);
    EXPECT_TRUE(ListReports().empty());
}

TEST_F(Bundles, CallsReplayInRecordingOrderWithTheirArgumentsEachTime)
{
    Observe<2, sh::DrawInstanced>();
    Observe<29, sh::SetPipelineState>();
    Observe<33, sh::SetRootDescriptorTable>();
    Observe<16, sh::ExecuteIndirect>();
    Observe<50, sh::ClearRootArguments>();
    Observe<52, sh::OmSetDepthBounds>();
    // Only the addresses of these variables matter. They serve as distinct handle values that can
    // be recognised in the replayed words.
    int pipeline = 0, signature = 0, arguments = 0, count = 0;
    Slot<sh::DrawInstanced>(bundle, 2)(Bundle(), 1, 2, 3, 4);
    Slot<sh::SetPipelineState>(bundle, 29)(Bundle(), {&pipeline});
    Slot<sh::SetRootDescriptorTable>(bundle, 33)(Bundle(), 5, {0x123456789ABCull});
    Slot<sh::ExecuteIndirect>(bundle, 16)(Bundle(), {&signature}, 7, {&arguments}, 0x1111222233334444ull, {&count},
                                          0x55556666ull);
    Slot<sh::ClearRootArguments>(bundle, 50)(Bundle());
    Slot<sh::OmSetDepthBounds>(bundle, 52)(Bundle(), 0.25f, 0.75f);
    EXPECT_EQ(recording->Recorded().Calls().size(), 6u);
    EXPECT_EQ(recording->Recorded().CopyCount(), 0u);   // values only: no copies
    Execute(Bundle());
    Execute(Bundle());

    const void* list = ExecutingHandle();
    // Floats are recorded as their bit patterns, so the expected words are made with memcpy and
    // not by conversion: 0.25f becomes 0x3E800000 and 0.75f becomes 0x3F400000.
    float bounds[2] = {0.25f, 0.75f};
    Words boundWords(2);
    std::memcpy(boundWords.data(), bounds, sizeof bounds);
    // A 64-bit argument takes two words, the low half first: 0x123456789ABC is recorded as
    // 0x56789ABC, 0x1234. The last argument of the indirect call, 0x55556666, still takes two
    // words, the second being 0.
    const std::vector<Replayed> once = {
        {2, list, {1, 2, 3, 4}},
        {29, list, {Word(&pipeline)}},
        {33, list, {5, 0x56789ABC, 0x1234}},
        {16, list, {Word(&signature), 7, Word(&arguments), 0x33334444, 0x11112222, Word(&count), 0x55556666, 0}},
        {50, list, {}},
        {52, list, boundWords},
    };
    // Two executions must give the whole sequence twice, in order, with nothing left out or added
    // between them.
    std::vector<Replayed> twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(replayed, twice);
}

TEST_F(Bundles, PointersReplayAsTheBundlesOwnCopiesAndNullStaysNull)
{
    Observe<25, sh::RsSetViewports>();
    Observe<48, sh::OmSetRenderTargets>();
    Observe<56, sh::WriteBufferImmediate>();
    Observe<59, sh::MetaCommandCall>();
    std::uint32_t viewport[6] = {1, 2, 3, 4, 5, 6};
    Slot<sh::RsSetViewports>(bundle, 25)(Bundle(), 1, nullptr);
    // A count of zero with a non-null array: the replay keeps the count at 0 and still passes a
    // non-null pointer, which is not the caller's.
    Slot<sh::RsSetViewports>(bundle, 25)(Bundle(), 0, viewport);
    ddi::D3D12DDI_CPU_DESCRIPTOR_HANDLE targets[2] = {{0x100}, {0x200}};
    ddi::D3D12DDI_CPU_DESCRIPTOR_HANDLE depth{0x300};
    Slot<sh::OmSetRenderTargets>(bundle, 48)(Bundle(), 2, targets, 1, nullptr);   // one range: one handle
    Slot<sh::OmSetRenderTargets>(bundle, 48)(Bundle(), 2, targets, 0, &depth);
    std::uint32_t parameters[8] = {10, 11, 12, 13, 14, 15, 16, 17};
    std::uint32_t modes[2] = {1, 2};
    Slot<sh::WriteBufferImmediate>(bundle, 56)(Bundle(), 2, parameters, modes);
    const char data[5] = {'a', 'b', 'c', 'd', 'e'};
    int metaCommand = 0;
    Slot<sh::MetaCommandCall>(bundle, 59)(Bundle(), {&metaCommand}, data, sizeof data);
    // Seven non-null pointers go in, spread over five of the six calls, and the expected count is
    // five.
    EXPECT_EQ(recording->Recorded().CopyCount(), 5u);   // the null viewport array copies nothing
    // Whatever the caller does to its memory afterwards, the replay sees what was recorded.
    std::memset(viewport, 0xEE, sizeof viewport);
    std::memset(parameters, 0xEE, sizeof parameters);
    targets[0] = targets[1] = depth = {0xEEEE};
    Execute(Bundle());

    ASSERT_EQ(replayed.size(), 6u);
    EXPECT_EQ(replayed[0].words, (Words{1, 0}));
    EXPECT_EQ(replayed[1].words[0], 0u);
    EXPECT_NE(replayed[1].words[1], 0u);
    EXPECT_NE(Pointer<std::uint32_t>(replayed[1].words[1]), viewport);

    // Word 1 of a render-target call is the address of the handle array, read here as one 32-bit
    // word per handle. In the second call, index 1 therefore gives 0x200.
    const auto rt = [](const Replayed& call, unsigned i) { return Pointer<std::uint32_t>(call.words[1])[i]; };
    EXPECT_EQ(rt(replayed[2], 0), 0x100u);
    EXPECT_EQ(replayed[2].words[2], 1u);
    EXPECT_EQ(replayed[2].words[3], 0u);   // no depth-stencil handle
    EXPECT_EQ(rt(replayed[3], 0), 0x100u);
    EXPECT_EQ(rt(replayed[3], 1), 0x200u);
    EXPECT_EQ(*Pointer<std::uint32_t>(replayed[3].words[3]), 0x300u);

    const std::uint32_t* parameterCopy = Pointer<std::uint32_t>(replayed[4].words[1]);
    const std::uint32_t* modeCopy = Pointer<std::uint32_t>(replayed[4].words[2]);
    // A count of 2 goes with eight parameter words and two modes, so both copies are compared over
    // their full length.
    EXPECT_EQ(Words(parameterCopy, parameterCopy + 8), (Words{10, 11, 12, 13, 14, 15, 16, 17}));
    EXPECT_EQ(Words(modeCopy, modeCopy + 2), (Words{1, 2}));

    EXPECT_EQ(replayed[5].words[0], Word(&metaCommand));
    EXPECT_NE(Pointer<char>(replayed[5].words[1]), data);
    // The data has no terminating zero, so the string is built with its length of 5.
    EXPECT_EQ(std::string(Pointer<char>(replayed[5].words[1]), 5), "abcde");
    EXPECT_EQ(replayed[5].words[2], 5u);
}

TEST_F(Bundles, OnlyBundlesRecordAndRecordingFailuresAreDropped)
{
    std::uint32_t values[3] = {1, 2, 3};
    // The bundle table's entry is called with a list that is not a bundle, and then with a null
    // handle. Neither may record a call, reach a double or produce a report.
    Slot<sh::SetRoot32BitConstants>(bundle, 38)(Handle(0), 0, 3, values, 0);   // a direct list
    Slot<sh::DrawInstanced>(bundle, 2)({nullptr}, 1, 1, 0, 0);
    // The refusal is tied to a size, 12 bytes for three constants, so it hits the copy of the
    // values and not some other allocation.
    test::FailNextAllocationOf(sizeof values);   // the copy cannot be made: the call is not recorded
    Slot<sh::SetRoot32BitConstants>(bundle, 38)(Bundle(), 0, 3, values, 0);
    EXPECT_TRUE(executing->Recorded().Empty());
    EXPECT_TRUE(recording->Recorded().Empty());
    EXPECT_EQ(recording->Recorded().CopyCount(), 0u);
    EXPECT_TRUE(ListReports().empty());
}

// An empty bundle still writes the list's pending transitions and clears its view-instance mask.
TEST_F(Bundles, AResetBundleIsEmptyAndItsReplayStillFlushesTheListsTransitions)
{
    Observe<38, sh::SetRoot32BitConstants>();
    std::uint32_t values[2] = {1, 2};
    Slot<sh::SetRoot32BitConstants>(bundle, 38)(Bundle(), 0, 2, values, 0);
    Slot<sh::DrawInstanced>(bundle, 2)(Bundle(), 3, 1, 0, 0);
    EXPECT_EQ(recording->Recorded().Calls().size(), 2u);
    EXPECT_EQ(recording->Recorded().CopyCount(), 1u);
    // The reset must drop the calls together with their copies. The double observed above would
    // show up in the list of replayed calls if an old one survived.
    Slot<sh::BundleResetCommandList>(bundle, 1)(Bundle(), {nullptr});
    EXPECT_TRUE(recording->Recorded().Empty());
    EXPECT_EQ(recording->Recorded().CopyCount(), 0u);

    TestResource& resource = MakeResource(platform::runtime::BufferResource(4096));
    // A transition and a mask are put into the list's state by hand, so that executing the empty
    // bundle has something to flush and to clear.
    executing->Pending().current.push_back({0, 0, resource.Handle(), 0, 0, 1});
    executing->State().viewInstanceMask = 5;
    Execute(Bundle());
    EXPECT_TRUE(executing->Pending().Empty());
    EXPECT_EQ(executing->State().viewInstanceMask, 0u);
    EXPECT_TRUE(replayed.empty());
    EXPECT_TRUE(ListReports().empty());
}

TEST_F(Bundles, ANullBundleIsReportedOnTheExecutingListAfterItsTransitions)
{
    TestResource& resource = MakeResource(platform::runtime::BufferResource(4096));
    executing->Pending().current.push_back({0, 0, resource.Handle(), 0, 0, 1});
    Execute({nullptr});
    EXPECT_TRUE(executing->Pending().Empty());
    // The report names the runtime handle of the executing list, because a null bundle has none of
    // its own to report on.
    EXPECT_EQ(ListReports(), (Reports{{RuntimeHandle(0).handle, E_INVALIDARG}}));
    Slot<sh::ExecuteBundle>(direct, 15)({nullptr}, Bundle());   // no list: no one to report to
    EXPECT_EQ(ListReports().size(), 1u);
}

TEST_F(Bundles, AReplayedMarkerCountsOnFromTheListsLastEntry)
{
    CommandListRyl9& timed = Create(kDirect, 1);   // list 2, with timing records
    Slot<sh::SetMarker>(direct, 49)(Handle(2), 10, 0);
    Slot<sh::SetMarker>(bundle, 49)(Bundle(), 5, 1);
    Slot<sh::ExecuteBundle>(direct, 15)(Handle(2), Bundle());
    Slot<sh::SetMarker>(direct, 49)(Handle(2), 3, 2);
    const TimingRecord& record = timed.TimingRecords().at(0);
    // The bundle's 5 is added to the list's last entry, 10 + 5 = 15. The 3 that the list records
    // itself afterwards stands as given, so the offset of the replay does not carry over to later
    // markers.
    EXPECT_EQ(record.entries, (Words{10, 15, 3}));
    EXPECT_EQ(record.tagBase, 2u);
    EXPECT_EQ(record.bundleReplayMarker, 0u);
    EXPECT_TRUE(ListReports().empty());
}

}  // namespace
