// How a queue chains the lists of one ExecuteCommandLists, and what the GPU runs from each submission:
// it always ends at the last list of its own chain, whatever earlier calls linked.
#include "SubmissionFixture.h"

#include "entry/Adapter.h"

namespace {

using namespace VANTO;
using test::DecodedStream;
using test::kDirect;
using Words = std::vector<std::uint32_t>;
using platform::runtime::Submission;

class ListChains : public test::SubmissionFixture {
protected:
    // The tags each submission of one call ran, in order.
    std::vector<Words> Run(Queue& queue, std::vector<CommandListRyl9*> lists)
    {
        const std::size_t from = Submissions().size();
        Execute(queue, std::move(lists));
        std::vector<Words> runs;
        for (const Submission& submission : SubmissionsFrom(from)) {
            const DecodedStream stream = Decode(submission);
            EXPECT_EQ(stream.packets.back().Name(), "BatchEnd");
            runs.push_back(Tags(stream));
        }
        return runs;
    }
};

// A link made for one call is not followed by the next: executing A after [A, B] runs A alone.
TEST_F(ListChains, EverySubmissionEndsAtTheLastListOfItsOwnChain)
{
    Queue& queue = MakeQueue();
    CommandListRyl9& a = Closed(1);
    CommandListRyl9& b = Closed(2);
    EXPECT_EQ(Run(queue, {&a, &b}), (std::vector<Words>{{1, 2}}));
    EXPECT_EQ(Run(queue, {&a}), (std::vector<Words>{{1}}));
    EXPECT_EQ(Run(queue, {&b, &a}), (std::vector<Words>{{2, 1}}));
    EXPECT_EQ(Run(queue, {&b}), (std::vector<Words>{{2}}));
    EXPECT_EQ(Run(queue, {&a, &b}), (std::vector<Words>{{1, 2}}));
    EXPECT_TRUE(DeviceErrors().empty());
}

// A list that comes more than once in the call is not linked onwards: its one end serves every run of
// it, so it cannot lead to a successor (linking it to itself would loop).
TEST_F(ListChains, AListTwiceInOneCallRunsTwiceWithoutALoop)
{
    Queue& queue = MakeQueue();
    CommandListRyl9& a = Closed(1);
    CommandListRyl9& b = Closed(2);
    EXPECT_EQ(Run(queue, {&a, &a}), (std::vector<Words>{{1}, {1}}));
    EXPECT_EQ(Run(queue, {&a, &b, &a}), (std::vector<Words>{{1}, {2, 1}}));
    EXPECT_EQ(Run(queue, {&b, &a, &b, &a}), (std::vector<Words>{{2}, {1}, {2}, {1}}));
    EXPECT_TRUE(DeviceErrors().empty());
}

// A list with nothing to run breaks the chain; the list behind it still runs, in its own submission.
TEST_F(ListChains, AListBehindAnEmptyOneIsSubmittedOnItsOwn)
{
    Queue& queue = MakeQueue();
    CommandListRyl9& a = Closed(1);
    CommandListRyl9& empty = Create();
    CommandListRyl9& c = Closed(3);
    Close(empty);
    ASSERT_TRUE(empty.ModeOrder().empty());
    EXPECT_EQ(Run(queue, {&a, &empty, &c}), (std::vector<Words>{{1}, {3}}));
    EXPECT_EQ(Run(queue, {&empty}), std::vector<Words>{});
}

// The mode map has entries for modes 0 to 3: metacommand work runs where compute work runs.
TEST_F(ListChains, MetaCommandSegmentsRunOnTheComputeModesEntry)
{
    Adapter().Switches().metaCommandSupport = true;
    Queue& queue = MakeQueue();
    CommandListRyl9& meta = Create();
    meta.SwitchPipelineMode(PipelineMode::MetaCommand);
    EmitRegisterWrite(meta.CurrentCommandBuffer(), kTagRegister, 4);
    CommandListRyl9& mixed = Recorded(1);
    mixed.SwitchPipelineMode(PipelineMode::MetaCommand);
    CommandListRyl9& after = Closed(2);
    Close(meta);
    Close(mixed);
    EXPECT_EQ(Run(queue, {&meta}), (std::vector<Words>{{4}}));
    EXPECT_EQ(queue.object->CurrentMode(), 4u);
    EXPECT_EQ(Run(queue, {&mixed, &after}), (std::vector<Words>{{1, 2}}));
    EXPECT_TRUE(DeviceErrors().empty());
}

// A segment that starts behind other work of its chunk is submitted with its own bytes: from its start
// to its batch end, not from the start of the chunk.
TEST_F(ListChains, ASegmentStartingInsideItsChunkIsSubmittedWithItsOwnLength)
{
    Queue& queue = MakeQueue();
    queue.object->ModeMap()[1].group = 1;   // compute on a context group of its own
    CommandListRyl9& list = Recorded(1);
    list.SwitchPipelineMode(PipelineMode::Compute);
    list.SwitchPipelineMode(PipelineMode::ThreeD);
    EmitRegisterWrite(list.CurrentCommandBuffer(), kTagRegister, 2);
    Close(list);
    const std::size_t from = Submissions().size();
    Execute(queue, {&list});

    const auto all = Submissions();
    ASSERT_EQ(all.size(), from + 3);   // mode 0, mode 1 on its own group, mode 0 again
    const CommandSegment& third = *list.ModeOrder().at(2);
    ASSERT_GT(third.startOffset, 0u);
    ASSERT_EQ(third.startNode, third.endNode);
    const Submission& last = all[from + 2];
    EXPECT_EQ(last.gpuAddress, third.startNode->GpuAddress() + third.startOffset);
    EXPECT_EQ(last.length, third.endOffset - third.startOffset);
    const DecodedStream stream = Decode(last);
    EXPECT_EQ(Tags(stream), Words{2});
    EXPECT_EQ(stream.packets.back().address + 12, last.gpuAddress + last.length);
}

}  // namespace
