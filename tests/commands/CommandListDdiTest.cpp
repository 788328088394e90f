// The command-list and queue entries through the tables the runtime fills, on real lists.
#include "CommandListTables.h"
#include "FailingAllocation.h"

#include "commands/CommandQueue.h"
#include "platform/ddi/CommandListShapes.h"
#include "platform/ddi/DeviceShapes.h"

namespace {

using namespace VANTO;
using test::DecodedPacket;
using test::DecodedStream;
using test::kDirect;
namespace sh = platform::ddi::shape;
namespace Core = platform::ddi::CoreLayerCallback;
using platform::ddi::Pfn;
using Words = std::vector<std::uint32_t>;

class CommandListEntries : public test::CommandListTables {
protected:
    void Close(std::size_t index) { Slot<sh::CloseCommandList>(direct, 0)(Handle(index)); }
    void Reset(std::size_t index, const platform::ddi::D3D12DDIARG_RESETCOMMANDLIST& args)
    {
        Slot<sh::ResetCommandList>(direct, 1)(Handle(index), &args);
    }
    platform::ddi::D3D12DDIARG_RESETCOMMANDLIST ResetArgs(std::uint64_t identifier = 0, std::uint32_t flags = 0)
    {
        return {Recorder(), {nullptr}, static_cast<std::uint32_t>(identifier),
                static_cast<std::uint32_t>(identifier >> 32), flags};
    }
};

TEST_F(CommandListEntries, CloseThroughTheTableAndTwiceLeavesTheBatchAsItWas)
{
    CommandListRyl9& list = Create();
    list.SwitchPipelineMode(PipelineMode::ThreeD);
    list.SwitchPipelineMode(PipelineMode::Compute);
    Close(0);
    ASSERT_TRUE(list.IsClosed());
    EXPECT_TRUE(ListReports().empty());
    const std::string before = platform::runtime::CommandStreamReader::Format(Decode(list));

    Close(0);   // a second close is refused
    Slot<sh::CloseCommandList>(direct, 0)({nullptr});   // no list: no one to report to
    EXPECT_EQ(ListReports(), (Reports{{RuntimeHandle(0).handle, E_FAIL}}));
    // Recording after close is refused too, and the closed batch is untouched.
    Slot<sh::Type9CommandList>(type9, 5)(Handle(0));
    try {
        list.SwitchPipelineMode(PipelineMode::Blit);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Result(), E_FAIL);
    }
    EXPECT_EQ(platform::runtime::CommandStreamReader::Format(Decode(list)), before);

    // The allocator's reset and another list recording from it do not reach the closed batch either.
    allocator->Reset();
    CommandListRyl9& next = Create();
    for (int i = 0; i < 200; ++i) {
        next.SwitchPipelineMode(i % 2 == 0 ? PipelineMode::Blit : PipelineMode::Compute);
    }
    Close(1);
    EXPECT_EQ(platform::runtime::CommandStreamReader::Format(Decode(list)), before);
}

// A close that fails part way still closes the list: a second close is refused as for any closed list,
// and a reset records again.
TEST_F(CommandListEntries, ACloseThatFailsPartWayLeavesTheListClosed)
{
    CommandListRyl9& list = Create();
    list.SwitchPipelineMode(PipelineMode::Compute);
    // The 3D buffer's chunk is full: the flush that close writes there needs a new one.
    CommandBuffer& threeD = list.ModeBuffer(PipelineMode::ThreeD);
    threeD.SetWriteOffset(*threeD.Current(), threeD.Current()->Size() - 64);
    Adapter().Switches().closeFlush = true;
    core.AnswerAlways(Core::Allocate, E_OUTOFMEMORY);
    Close(0);
    core.ClearAnswers(Core::Allocate);
    EXPECT_EQ(ListReports(), (Reports{{RuntimeHandle(0).handle, E_OUTOFMEMORY}}));
    EXPECT_TRUE(list.IsClosed());
    Close(0);
    EXPECT_EQ(ListReports(), (Reports{{RuntimeHandle(0).handle, E_OUTOFMEMORY}, {RuntimeHandle(0).handle, E_FAIL}}));

    Reset(0, ResetArgs());
    CommandListRyl9* again = ListAt(0);
    ASSERT_NE(again, nullptr);
    EXPECT_FALSE(again->IsClosed());
    again->SwitchPipelineMode(PipelineMode::Compute);
    Close(0);
    EXPECT_TRUE(again->IsClosed());
    EXPECT_EQ(ListReports().size(), 2u) << "the new recording closes";
    Adapter().Switches().closeFlush = false;
}

TEST_F(CommandListEntries, AnOutOfMemoryInADirectListBodyIsReportedOnceAndTheCallReturns)
{
    Create();
    Close(0);
    core.AnswerAlways(Core::Allocate, E_OUTOFMEMORY);
    Reset(0, ResetArgs());   // the rebuilt list cannot take its first chunk
    core.ClearAnswers(Core::Allocate);
    EXPECT_EQ(ListReports(), (Reports{{RuntimeHandle(0).handle, E_OUTOFMEMORY}}));
    ASSERT_NE(ListAt(0), nullptr);
    EXPECT_EQ(ListAt(0)->RuntimeHandle().handle, RuntimeHandle(0).handle);
}

// A rebuilt list that cannot be allocated leaves the handle without a list; the failure is still
// reported, with the runtime handle and callbacks the old list had.
TEST_F(CommandListEntries, AResetThatCannotAllocateTheNewListStillReportsIt)
{
    Create();
    Close(0);
    test::FailNextAllocationOf(sizeof(CommandListRyl9));
    Reset(0, ResetArgs());
    EXPECT_EQ(ListAt(0), nullptr);
    EXPECT_EQ(ListReports(), (Reports{{RuntimeHandle(0).handle, E_OUTOFMEMORY}}));
    Close(0);   // no list at the handle: nothing to do, no one to report to
    Reset(0, ResetArgs());
    EXPECT_EQ(ListReports().size(), 1u);
}

// Each reset builds a list that starts afresh (its timing record holds only the new markers), and once
// the allocator and the list's handle are warm a reset-record-close cycle allocates nothing.
TEST_F(CommandListEntries, AWarmResetRecordCloseCycleStartsAfreshAndAllocatesNothing)
{
    Create();
    constexpr std::uint32_t kTimingRecords = 1;
    std::size_t allocations = 0;
    for (std::uint32_t cycle = 0; cycle < 5; ++cycle) {
        allocator->Reset();
        const std::size_t before = test::AllocationsOnThisThread();
        Reset(0, ResetArgs(cycle, kTimingRecords));
        CommandListRyl9& list = *ListAt(0);
        Slot<sh::Type9CommandList>(type9, 5)(Handle(0));
        for (std::uint32_t m = 0; m < 3; ++m) {
            Slot<sh::SetMarker>(direct, 49)(Handle(0), 10 * cycle + m, 0);
        }
        Close(0);
        allocations = test::AllocationsOnThisThread() - before;
        ASSERT_EQ(list.TimingRecords().size(), 1u);
        EXPECT_EQ(list.TimingRecords()[0].entries, (Words{10 * cycle, 10 * cycle + 1, 10 * cycle + 2}));
        EXPECT_EQ(list.ListIdentifier(), cycle);
    }
    EXPECT_EQ(allocations, 0u);
    EXPECT_TRUE(ListReports().empty());
}

TEST_F(CommandListEntries, ResetBindsANeverBoundListInPlaceAndRebuildsABoundOne)
{
    CommandListRyl9& list = Create(kDirect, 0, 0, false, 0xAB);
    Reset(0, ResetArgs(0xCD, 1));
    EXPECT_EQ(ListAt(0), &list);
    EXPECT_TRUE(list.IsBound());
    EXPECT_EQ(list.ListIdentifier(), 0xABu);   // creation values kept
    EXPECT_TRUE(list.TimingRecords().empty());

    list.SwitchPipelineMode(PipelineMode::Compute);
    list.TakeCommandIndex();
    Reset(0, ResetArgs(0x1234567800000009, 0));
    CommandListRyl9* rebuilt = ListAt(0);
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_TRUE(rebuilt->IsBound());
    EXPECT_EQ(rebuilt->ListIdentifier(), 0x1234567800000009u);
    EXPECT_EQ(rebuilt->CommandCounter(), 0u);
    EXPECT_EQ(rebuilt->CurrentMode(), PipelineMode::None);
    EXPECT_EQ(rebuilt->HandleMemory(), listMemory[0].data());
    EXPECT_FALSE(rebuilt->ModeBuffer(PipelineMode::Compute).Current()->HasMemory());   // a fresh first node
    EXPECT_TRUE(ListReports().empty());

    // A reset without a recorder is refused before anything changes.
    auto none = ResetArgs();
    none.hCommandRecorder = {nullptr};
    Reset(0, none);
    Slot<sh::ResetCommandList>(direct, 1)(Handle(0), nullptr);
    EXPECT_EQ(ListAt(0), rebuilt);
    EXPECT_EQ(ListReports(), (Reports{{RuntimeHandle(0).handle, E_INVALIDARG}, {RuntimeHandle(0).handle, E_INVALIDARG}}));
}

TEST_F(CommandListEntries, TheOlderResetAlwaysRebuildsAndBindsOnlyWithARecorder)
{
    FillTables(platform::ddi::MakeInterfaceVersion(0xC0014, 8));
    Create(kDirect, 0, 0, false, 0xAB);
    Reset(0, ResetArgs(0xCD));
    ASSERT_NE(ListAt(0), nullptr);
    EXPECT_TRUE(ListAt(0)->IsBound());
    EXPECT_EQ(ListAt(0)->ListIdentifier(), 0xCDu);
    auto none = ResetArgs(0xEF);
    none.hCommandRecorder = {nullptr};
    Reset(0, none);
    EXPECT_FALSE(ListAt(0)->IsBound());
    EXPECT_EQ(ListAt(0)->ListIdentifier(), 0xEFu);
    EXPECT_TRUE(ListReports().empty());
}

TEST_F(CommandListEntries, TheRaytracingEntriesWritePendingTransitionsAndRecordNothing)
{
    CommandListRyl9& list = Create();
    TestResource& buffer = MakeResource(platform::runtime::BufferResource(4096));
    list.Pending().current.push_back({0, 0, buffer.Handle(), 0, 0, 1});
    Slot<sh::BuildRaytracingAccelerationStructure>(direct, 60)(Handle(0), nullptr, 0, nullptr);
    EXPECT_TRUE(list.Pending().Empty());
    EXPECT_GE(PendingTransitions::HighWaterMark(), 1u);
    // The transition's cache operations go into the list's default mode.
    EXPECT_EQ(list.CurrentMode(), PipelineMode::ThreeD);

    // A transition without a resource is refused, and the vector is emptied all the same.
    list.Pending().legacy.push_back({});
    Slot<sh::CopyRaytracingAccelerationStructure>(direct, 62)(Handle(0), 0, 0, 0);
    Slot<sh::EmitRaytracingAccelerationStructurePostbuildInfo>(direct, 61)({nullptr}, nullptr, 0, nullptr);
    EXPECT_TRUE(list.Pending().Empty());
    EXPECT_EQ(ListReports(), (Reports{{RuntimeHandle(0).handle, E_INVALIDARG}}));
    Close(0);
    // The initial state's flush, then the transition's invalidation sequence.
    EXPECT_EQ(Flushes(Decode(list)), (Words{0x100000, 0x100000, 0xC0C, 0x10}));
}

TEST_F(CommandListEntries, ClosingFlushesPendingTransitionsAndHandsTrackedResourcesOverFor3DLists)
{
    CommandListRyl9& threeD = Create();
    CommandListRyl9& copy = Create(test::kCopy);
    TestResource& resource = MakeResource(platform::runtime::BufferResource(4096));
    for (CommandListRyl9* list : {&threeD, &copy}) {
        list->TrackResource(&resource.Object());
        list->Pending().current.push_back({0, 0, resource.Handle(), 0, 0, 1});
    }
    Close(0);
    Close(1);
    EXPECT_TRUE(threeD.TrackedResources().empty());
    EXPECT_EQ(copy.TrackedResources().size(), 1u);   // only 3D lists hand over
    EXPECT_TRUE(threeD.Pending().Empty() && copy.Pending().Empty());

    Device().SetTrackingOff(true);
    CommandListRyl9& off = Create();
    off.TrackResource(&resource.Object());
    Close(2);
    EXPECT_EQ(off.TrackedResources().size(), 1u);
}

TEST_F(CommandListEntries, TheTableType9EntriesPutAListWithoutAModeIntoThe3DMode)
{
    CommandListRyl9& none = Create();
    CommandListRyl9& compute = Create();
    compute.SwitchPipelineMode(PipelineMode::Compute);
    int object = 0;
    Slot<sh::Type9CommandList>(type9, 5)(Handle(0));
    Slot<sh::Type9CommandListObject>(type9, 4)(Handle(1), &object);
    EXPECT_EQ(none.CurrentMode(), PipelineMode::ThreeD);
    EXPECT_EQ(compute.CurrentMode(), PipelineMode::Compute);
    Slot<sh::Type9CommandListObject>(type9, 4)(Handle(1), nullptr);
    Slot<sh::Type9CommandList>(type9, 5)({nullptr});
    EXPECT_EQ(ListReports(), (Reports{{RuntimeHandle(1).handle, E_INVALIDARG}}));
}

TEST_F(CommandListEntries, TheHandleOnlyEntriesDoNothingWithAListAndReportNothingWithout)
{
    CommandListRyl9& list = Create();
    Slot<sh::CloseCommandList>(bundle, 0)(Handle(0));
    Slot<sh::SetDescriptorHeaps>(bundle, 30)(Handle(0), 0, nullptr);
    Slot<sh::OmSetDepthBounds>(direct, 52)(Handle(0), 0.0f, 1.0f);
    Slot<sh::RsSetShadingRate>(direct, 65)({nullptr}, 0, nullptr);
    Slot<sh::Barrier>(direct, 68)({nullptr}, 0, nullptr);
    EXPECT_FALSE(list.IsClosed());
    EXPECT_EQ(list.CurrentMode(), PipelineMode::None);
    EXPECT_TRUE(ListReports().empty());
    EXPECT_EQ(core.CallCount(Core::pfnSetErrorCb), 0u);
}

TEST_F(CommandListEntries, QueueSlotFiveWritesTheFifthFieldOnly)
{
    void* queueMemory[3] = {};
    CommandQueue* queue = CreateCommandQueueObject(Device(), 1, queueMemory, nullptr, 0);
    core.ClearCalls();
    const platform::ddi::D3D12DDI_HCOMMANDQUEUE handle{queueMemory};
    std::uint32_t output[8];
    std::fill(std::begin(output), std::end(output), 0xAAAAAAAAu);
    Slot<sh::QueueReportNoValue>(queueTable, 5)(handle, output);
    Words expected(8, 0xAAAAAAAA);
    expected[4] = 0xFFFFFFFF;
    EXPECT_EQ(Words(std::begin(output), std::end(output)), expected);
    Slot<sh::QueueNoOp>(queueTable, 6)(handle, 7);
    Slot<sh::QueueReportNoValue>(queueTable, 5)({nullptr}, output);
    EXPECT_EQ(core.CallCount(Core::pfnSetErrorCb), 0u);

    // No structure: refused through the queue's device rather than written through.
    Slot<sh::QueueReportNoValue>(queueTable, 5)(handle, nullptr);
    ASSERT_EQ(core.CallCount(Core::pfnSetErrorCb), 1u);
    EXPECT_EQ(HRESULT(core.Calls(Core::pfnSetErrorCb)[0].args.at(1)), E_INVALIDARG);
    DestroyCommandQueueObject(queue);
}

}  // namespace
