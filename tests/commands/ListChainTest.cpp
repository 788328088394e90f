// How a queue chains the lists of one ExecuteCommandLists, and what the GPU runs from each submission:
// it always ends at the last list of its own chain, whatever earlier calls linked, runs every segment
// exactly once, and never has its links rewritten while it may still run. Every case runs in both
// submission modes, with and without submission tracking.
#include "SubmissionFixture.h"

#include "entry/Adapter.h"

#include <chrono>
#include <thread>

namespace {

using namespace VANTO;
using test::DecodedStream;
using test::kDirect;
using Words = std::vector<std::uint32_t>;
using Runs = std::vector<Words>;
using platform::runtime::Submission;
namespace K = platform::ddi::KernelCallback;

struct ChainMode {
    const char* name;
    bool hardwareQueues;
    bool tracking;   // submission tracking, with lists that keep timing records
};

class ListChains : public test::SubmissionFixture, public testing::WithParamInterface<ChainMode> {
protected:
    void SetUp() override
    {
        SubmissionFixture::SetUp();
        if (GetParam().hardwareQueues) {
            UseHardwareQueues();
        }
        Adapter().Switches().submissionTracking = GetParam().tracking;
    }

    std::uint32_t Flags() const { return GetParam().tracking ? 1u : 0u; }
    CommandListRyl9& List(std::uint32_t tag) { return Recorded(tag, Flags()); }
    CommandListRyl9& ClosedList(std::uint32_t tag) { return Closed(tag, Flags()); }
    // The compute segment of a list, tagged.
    void Compute(CommandListRyl9& list, std::uint32_t tag)
    {
        list.SwitchPipelineMode(PipelineMode::Compute);
        EmitRegisterWrite(list.CurrentCommandBuffer(), kTagRegister, tag);
    }
    void ThreeD(CommandListRyl9& list, std::uint32_t tag)
    {
        list.SwitchPipelineMode(PipelineMode::ThreeD);
        EmitRegisterWrite(list.CurrentCommandBuffer(), kTagRegister, tag);
    }

    // The tags each submission of one call ran, in order.
    Runs Run(Queue& queue, std::vector<CommandListRyl9*> lists)
    {
        const std::size_t from = Submissions().size();
        Execute(queue, std::move(lists));
        Runs runs;
        for (const Submission& submission : SubmissionsFrom(from)) {
            const DecodedStream& stream = Decode(submission);
            EXPECT_EQ(stream.packets.back().Name(), "BatchEnd");
            runs.push_back(Tags(stream));
        }
        return runs;
    }

    // The first dword of the 12 bytes that end the list's last segment, as the GPU reads them now.
    std::uint32_t EndOf(CommandListRyl9& list)
    {
        const CommandSegment& last = *list.ModeOrder().back();
        std::uint32_t dword = 0;
        kmd.ReadGpu(last.endNode->GpuAddress() + last.endOffset - 12, &dword, 4);
        return dword;
    }

    std::size_t CpuWaits() { return kernel.CallCount(K::pfnWaitForSynchronizationObjectFromCpuCb); }
};

// A link made for one call is not followed by the next: executing A after [A, B] runs A alone.
TEST_P(ListChains, EverySubmissionEndsAtTheLastListOfItsOwnChain)
{
    Queue& queue = MakeQueue();
    CommandListRyl9& a = ClosedList(1);
    CommandListRyl9& b = ClosedList(2);
    EXPECT_EQ(Run(queue, {&a, &b}), (Runs{{1, 2}}));
    EXPECT_EQ(Run(queue, {&a}), (Runs{{1}}));
    EXPECT_EQ(Run(queue, {&b, &a}), (Runs{{2, 1}}));
    EXPECT_EQ(Run(queue, {&b}), (Runs{{2}}));
    EXPECT_EQ(Run(queue, {&a, &b}), (Runs{{1, 2}}));
    EXPECT_TRUE(DeviceErrors().empty());
}

// A list that comes more than once in the call is not linked onwards: its one end serves every run of
// it, so it cannot lead to a successor (linking it to itself would loop).
TEST_P(ListChains, AListTwiceInOneCallRunsTwiceWithoutALoop)
{
    Queue& queue = MakeQueue();
    CommandListRyl9& a = ClosedList(1);
    CommandListRyl9& b = ClosedList(2);
    EXPECT_EQ(Run(queue, {&a, &a}), (Runs{{1}, {1}}));
    EXPECT_EQ(Run(queue, {&a, &b, &a}), (Runs{{1}, {2, 1}}));
    EXPECT_EQ(Run(queue, {&b, &a, &b, &a}), (Runs{{2}, {1}, {2}, {1}}));
    EXPECT_TRUE(DeviceErrors().empty());
}

// A list remembers the call it last ran in by its queue, and a queue made where a destroyed one was
// is another queue: the list's place in the old queue's call is no repeat in the new one's.
TEST_P(ListChains, AQueueMadeWhereAnotherWasFindsNoRepeatOfTheOldQueuesCalls)
{
    CommandListRyl9& a = ClosedList(1);
    CommandListRyl9& b = ClosedList(2);
    CommandListRyl9& c = ClosedList(3);
    CommandListRyl9& last = ClosedList(4);
    bool samePlace = false;
    // The allocator usually hands the new queue the old one's memory; that is the case that matters.
    for (int attempt = 0; attempt < 4 && !samePlace; ++attempt) {
        Queue& old = MakeQueue();
        EXPECT_EQ(Run(old, {&a, &b, &c, &last}), (Runs{{1, 2, 3, 4}}));
        const void* place = old.object;
        DestroyCommandQueueObject(old.object);
        old.object = nullptr;
        Queue& fresh = MakeQueue();
        samePlace = fresh.object == place;
        EXPECT_EQ(Run(fresh, {&last, &a}), (Runs{{4, 1}}));
    }
    EXPECT_TRUE(DeviceErrors().empty());
}

// A list with nothing to run breaks the chain; the list behind it still runs, in its own submission.
TEST_P(ListChains, AListBehindAnEmptyOneIsSubmittedOnItsOwn)
{
    Queue& queue = MakeQueue();
    CommandListRyl9& a = ClosedList(1);
    CommandListRyl9& empty = Create();
    CommandListRyl9& c = ClosedList(3);
    Close(empty);
    ASSERT_TRUE(empty.ModeOrder().empty());
    EXPECT_EQ(Run(queue, {&a, &empty, &c}), (Runs{{1}, {3}}));
    EXPECT_EQ(Run(queue, {&empty}), Runs{});
    EXPECT_TRUE(DeviceErrors().empty());
}

// The mode map has entries for modes 0 to 3: metacommand work runs where compute work runs.
TEST_P(ListChains, MetaCommandSegmentsRunOnTheComputeModesEntry)
{
    Adapter().SetMetaCommandCapsQueried();
    Queue& queue = MakeQueue();
    CommandListRyl9& meta = Create(kDirect, Flags());
    meta.SwitchPipelineMode(PipelineMode::MetaCommand);
    EmitRegisterWrite(meta.CurrentCommandBuffer(), kTagRegister, 4);
    CommandListRyl9& mixed = List(1);
    mixed.SwitchPipelineMode(PipelineMode::MetaCommand);
    CommandListRyl9& after = ClosedList(2);
    Close(meta);
    Close(mixed);
    EXPECT_EQ(Run(queue, {&meta}), (Runs{{4}}));
    // Close ends a list that keeps timing records back in mode 0.
    EXPECT_EQ(queue.object->CurrentMode(), GetParam().tracking ? 0u : 4u);
    EXPECT_EQ(Run(queue, {&mixed, &after}), (Runs{{1, 2}}));
    EXPECT_TRUE(DeviceErrors().empty());
}

// A segment submitted on its own (its context group differs from the one before it) is reached through
// no link: each segment runs once, in a submission of its own bytes, from its start to its batch end.
TEST_P(ListChains, ASegmentStartingInsideItsChunkIsSubmittedWithItsOwnLength)
{
    Queue& queue = MakeQueue();
    queue.object->ModeMap()[1].group = 1;   // compute on a context group of its own
    CommandListRyl9& list = List(1);
    Compute(list, 7);
    ThreeD(list, 2);
    Close(list);
    const std::size_t from = Submissions().size();
    EXPECT_EQ(Run(queue, {&list}), (Runs{{1}, {7}, {2}}));

    const auto all = Submissions();
    ASSERT_EQ(all.size(), from + 3);   // mode 0, mode 1 on its own group, mode 0 again
    const CommandSegment& third = *list.ModeOrder().at(2);
    ASSERT_GT(third.startOffset, 0u);
    ASSERT_EQ(third.startNode, third.endNode);
    const Submission& last = all[from + 2];
    EXPECT_EQ(last.gpuAddress, third.startNode->GpuAddress() + third.startOffset);
    EXPECT_EQ(last.length, third.endOffset - third.startOffset);
    EXPECT_EQ(Decode(last).packets.back().address + 12, last.gpuAddress + last.length);

    // The same list again, and after a list whose compute segment ends it: still once each.
    EXPECT_EQ(Run(queue, {&list}), (Runs{{1}, {7}, {2}}));
    CommandListRyl9& before = List(3);
    Compute(before, 8);
    Close(before);
    EXPECT_EQ(Run(queue, {&before, &list}), (Runs{{3}, {8}, {1}, {7}, {2}}));
    EXPECT_TRUE(DeviceErrors().empty());
}

// With every mode on one group the same list runs in one submission: the segments are linked again.
TEST_P(ListChains, SegmentsOfOneGroupAreLinkedIntoOneSubmission)
{
    Queue& grouped = MakeQueue();
    Queue& apart = MakeQueue();
    apart.object->ModeMap()[1].group = 1;
    CommandListRyl9& list = List(1);
    Compute(list, 7);
    ThreeD(list, 2);
    Close(list);
    EXPECT_EQ(Run(grouped, {&list}), (Runs{{1, 7, 2}}));
    EXPECT_EQ(Run(apart, {&list}), (Runs{{1}, {7}, {2}}));
    EXPECT_EQ(Run(grouped, {&list}), (Runs{{1, 7, 2}}));
    EXPECT_TRUE(DeviceErrors().empty());
}

// Executing [A, B] links A's end to B. Executing A again restores A's batch end, which the GPU may still
// be running: the call waits on the CPU until the first submission is done. When it is done already,
// nothing waits.
TEST_P(ListChains, AnEndTheGpuMayStillRunIsRewrittenOnlyAfterItsSubmission)
{
    Queue& queue = MakeQueue();
    CommandListRyl9& a = ClosedList(1);
    CommandListRyl9& b = ClosedList(2);
    const std::uint32_t link = PacketOf(Packet::BatchStart).header;
    const std::uint32_t end = PacketOf(Packet::BatchEnd).header;

    kmd.SetDeferredCompletion(true);
    EXPECT_EQ(Run(queue, {&a, &b}), (Runs{{1, 2}}));
    ASSERT_EQ(EndOf(a), link);
    const std::size_t waits = CpuWaits();
    const std::size_t submitted = Submissions().size();
    Runs again;
    std::thread second([&] { again = Run(queue, {&a}); });
    for (int i = 0; i < 5000 && kmd.CpuWaiters() == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(kmd.CpuWaiters(), 1u);
    EXPECT_EQ(EndOf(a), link) << "rewritten while the first submission may still run";
    EXPECT_EQ(Submissions().size(), submitted);
    kmd.CompleteGpuWork();
    second.join();
    EXPECT_EQ(again, (Runs{{1}}));
    EXPECT_EQ(EndOf(a), end);
    EXPECT_EQ(CpuWaits(), waits + 1);

    kmd.SetDeferredCompletion(false);
    EXPECT_EQ(Run(queue, {&a, &b}), (Runs{{1, 2}}));
    EXPECT_EQ(Run(queue, {&a}), (Runs{{1}}));
    EXPECT_EQ(CpuWaits(), waits + 1) << "a completed submission is not waited for";
    EXPECT_TRUE(DeviceErrors().empty());
}

INSTANTIATE_TEST_SUITE_P(Modes, ListChains,
                         testing::Values(ChainMode{"Contexts", false, false}, ChainMode{"HardwareQueues", true, false},
                                         ChainMode{"ContextsTracked", false, true},
                                         ChainMode{"HardwareQueuesTracked", true, true}),
                         [](const testing::TestParamInfo<ChainMode>& info) { return info.param.name; });

}  // namespace
