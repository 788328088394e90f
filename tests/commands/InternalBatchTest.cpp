// A queue's internal batches: reuse of an idle record, growth of a busy one, the wait, submission and
// signal of each batch in both submission modes, and the private data that goes with them.
#include "entry/QueueFixture.h"

#include "commands/PacketWriters.h"
#include "core/Exception.h"
#include "entry/Adapter.h"
#include "entry/device/Device.h"

namespace test {
namespace {

namespace F = ddi::AdapterRecordField;
namespace K = ddi::KernelCallback;
using Names = std::vector<std::string_view>;

// Needs an open batch, so it is called between AcquireInternalBatch and SubmitInternalBatch. Each
// write takes 12 bytes and the batch end with its padding another 12, which gives the lengths the
// tests expect: two writes make 36 bytes, three make 48.
void RecordWrites(VANTO::CommandQueue& queue, unsigned count)
{
    for (unsigned i = 0; i < count; ++i) {
        VANTO::EmitRegisterWrite(*queue.InternalBatch(), 0x2000 + 4 * i, i);
    }
}

// The positions of the kernel calls made since `from`, in order.
std::vector<unsigned> Positions(const std::vector<platform::runtime::CallbackCall>& calls, std::size_t from = 0)
{
    std::vector<unsigned> out;
    for (std::size_t i = from; i < calls.size(); ++i) {
        out.push_back(calls[i].position);
    }
    return out;
}

class InternalBatches : public QueueFixture {};

TEST_F(InternalBatches, AnIdleRecordIsReusedFromTheStartOfItsChunk)
{
    VANTO::CommandQueue& queue = MakeQueue();
    // Making the queue already submits one set-up batch. It is submission 0 and took the record's
    // value 1, so the counts and values in these tests start one higher than the batches they
    // submit.
    const std::uint64_t setup = Submissions().at(0).gpuAddress;
    queue.AcquireInternalBatch(0);
    RecordWrites(queue, 2);
    queue.SubmitInternalBatch(false, 0, false);
    const auto submissions = Submissions();
    ASSERT_EQ(submissions.size(), 2u);
    // The set-up batch has completed, so its bytes can be overwritten, and the new batch starts at
    // the same address.
    EXPECT_EQ(submissions[1].gpuAddress, setup);
    EXPECT_EQ(submissions[1].length, 36u);
    EXPECT_EQ(Decode(submissions[1]).Names(), (Names{"RegisterWrite", "RegisterWrite", "BatchEnd"}));
    EXPECT_EQ(queue.CurrentBatchRecord().submitted, 2u);
    EXPECT_EQ(*queue.CurrentBatchRecord().completed, 2u);
}

TEST_F(InternalBatches, ABusyRecordGrowsAndItsNextBatchIsSubmittedWithItsOwnLength)
{
    VANTO::CommandQueue& queue = MakeQueue();
    queue.AcquireInternalBatch(0);
    RecordWrites(queue, 3);
    // The GPU never hears of this batch's completion: its record stays busy.
    host.kernel.AnswerOnce(K::pfnSignalSynchronizationObjectFromGpu2Cb, VANTO::S_OK);
    // The signal is answered by the test and never reaches the fence, so the completed value stays
    // behind the submitted one.
    queue.SubmitInternalBatch(false, 0, false);
    // Without a busy record the next batch would start at the chunk's beginning again, and the
    // checks below would test reuse, not growth.
    ASSERT_TRUE(queue.CurrentBatchRecord().Busy());

    queue.AcquireInternalBatch(0);
    RecordWrites(queue, 2);
    queue.SubmitInternalBatch(false, 0, false);
    const auto submissions = Submissions();
    ASSERT_EQ(submissions.size(), 3u);
    const auto& first = submissions[1];
    const auto& second = submissions[2];
    // The second batch follows the first one's 48 bytes (three writes and its batch end) in the chunk.
    EXPECT_EQ(second.gpuAddress, first.gpuAddress + 48);
    // Its own bytes only: the chunk's write offset would be 48 bytes too many.
    EXPECT_EQ(second.length, 36u);
    EXPECT_EQ(Decode(second).Names(), (Names{"RegisterWrite", "RegisterWrite", "BatchEnd"}));
    // The first batch is decoded after the second was recorded, which shows that the bytes of a
    // batch the GPU may still be reading were left alone.
    EXPECT_EQ(Decode(first).Names(), (Names{"RegisterWrite", "RegisterWrite", "RegisterWrite", "BatchEnd"}));
}

TEST_F(InternalBatches, EachInternalBatchWaitsForThePreviousOneThenSignalsTheNextValue)
{
    VANTO::CommandQueue& queue = MakeQueue();
    // Taken after the queue is made, so the set-up batch's own kernel calls are not counted.
    const std::size_t from = host.kernel.Calls().size();
    queue.AcquireInternalBatch(0);
    RecordWrites(queue, 1);
    queue.SubmitInternalBatch(true, 0, false);
    const auto calls = host.kernel.Calls();
    // The order matters: a wait queued after the submission would not hold it back, and a signal
    // queued before it would report the batch as done too early.
    EXPECT_EQ(Positions(calls, from), (std::vector<unsigned>{K::pfnWaitForSynchronizationObjectFromGpuCb,
                                                             K::pfnSubmitCommandCb,
                                                             K::pfnSignalSynchronizationObjectFromGpu2Cb}));
    const auto wait = calls[from].BlockAs<ddi::D3DDDICB_WAITFORSYNCHRONIZATIONOBJECTFROMGPU>();
    EXPECT_EQ(wait.hContext, queue.Records()[0].contexts[0]);
    EXPECT_EQ(wait.ObjectCount, 1u);
    const VANTO::InternalBatchRecord& record = queue.CurrentBatchRecord();
    // The set-up batch signalled 1 and this one 2.
    EXPECT_EQ(host.kmd.FenceValue(record.fence), 2u);
    EXPECT_EQ(host.kmd.UnsatisfiedGpuWaits(), 0u) << "the wait was for the set-up batch, which is done";
}

TEST_F(InternalBatches, SubmittingWithoutAnOpenBatchDoesNothing)
{
    VANTO::CommandQueue& queue = MakeQueue();
    const std::size_t calls = host.kernel.Calls().size();
    // Asks for a wait as well, and still no kernel call may be made: a wait or signal without a
    // batch would move the fence for work that does not exist.
    queue.SubmitInternalBatch(true, 0, false);
    EXPECT_EQ(host.kernel.Calls().size(), calls);
}

TEST_F(InternalBatches, AFailedSubmissionKeepsTheRecordsValueAndTheCurrentMode)
{
    VANTO::CommandQueue& queue = MakeQueue();
    queue.AcquireInternalBatch(1);
    RecordWrites(queue, 1);
    host.kernel.AnswerOnce(K::pfnSubmitCommandCb, VANTO::E_INVALIDARG);
    try {
        queue.SubmitInternalBatch(true, 1, false);
        FAIL() << "no exception";
    } catch (const VANTO::Exception& e) {
        EXPECT_EQ(e.Result(), VANTO::E_INVALIDARG);
    }
    // The value stays at the set-up batch's 1. Had it advanced, the record would wait for a 2 that
    // is never signalled and stay busy for good.
    EXPECT_EQ(queue.CurrentBatchRecord().submitted, 1u);
    // The batch was for mode 1, but since it never reached the kernel the queue still counts as
    // being in mode 0.
    EXPECT_EQ(queue.CurrentMode(), 0u);
}

TEST_F(InternalBatches, ModeOneBatchesOfOldPlatformsLeaveFlagBitTwoClearAndNoneIsMarked)
{
    VANTO::CommandQueue& queue = MakeQueue();
    queue.SetSubmissionFlagSelector(255);
    VANTO::AdapterSwitches& switches = Device().GetAdapter().Switches();
    struct Case {
        std::uint32_t platform;
        std::uint32_t revision;
        std::uint32_t mode;
        std::uint32_t flags;
    };
    // The bit, value 4, is clear when platform 19, a revision below 25 and mode 1 come together.
    // Each of the next three cases changes one of these and gets the bit back; revision 0 shows
    // that the range reaches down to zero.
    const Case cases[] = {{19, 24, 1, 0}, {19, 24, 0, 4}, {19, 25, 1, 4}, {18, 24, 1, 4}, {19, 0, 1, 0}};
    for (const Case& c : cases) {
        // The switches are changed on a live queue, so they have to be read at each submission and
        // not once when the queue is made.
        switches.platformValue = c.platform;
        switches.revisionValue = c.revision;
        queue.AcquireInternalBatch(c.mode);
        RecordWrites(queue, 1);
        queue.SubmitInternalBatch(false, c.mode, false);
        EXPECT_EQ(Word(Submissions().back().privateData, 2), c.flags)
            << "platform " << c.platform << " revision " << c.revision << " mode " << c.mode;
    }
}

class HardwareQueueBatches : public QueueFixture {
protected:
    // The bit has to be in the adapter record before the test body makes its queue, so it is set
    // in the constructor.
    HardwareQueueBatches() { runtime.Record().SetBit32(F::QueueWord, 21, true); }
};

TEST_F(HardwareQueueBatches, TheProgressValueIsTheOneBeforeEachSubmission)
{
    VANTO::CommandQueue& queue = MakeQueue();
    const std::size_t from = host.kernel.Calls().size();
    for (int i = 0; i < 2; ++i) {
        queue.AcquireInternalBatch(0);
        RecordWrites(queue, 1);
        queue.SubmitInternalBatch(false, 0, false);
    }
    const auto submissions = Submissions();
    ASSERT_EQ(submissions.size(), 3u);
    // A submission carries the record's current progress value, which then moves on by one: the
    // two batches carry 2 and 3, and 4 is left for the next.
    EXPECT_EQ(submissions[1].progressFenceValue, 2u);
    EXPECT_EQ(submissions[2].progressFenceValue, 3u);
    EXPECT_EQ(queue.Records()[0].progressValue, 4u);
    EXPECT_EQ(Positions(host.kernel.Calls(), from),
              (std::vector<unsigned>{K::pfnSubmitWaitForSyncObjectsToHwQueueCb, K::pfnSubmitCommandToHwQueueCb,
                                     K::pfnSubmitSignalSyncObjectsToHwQueueCb, K::pfnSubmitWaitForSyncObjectsToHwQueueCb,
                                     K::pfnSubmitCommandToHwQueueCb, K::pfnSubmitSignalSyncObjectsToHwQueueCb}));
    // The batch fence is counted apart from the progress value: after the set-up batch and two
    // more it stands at 3, while the progress value already names the next submission.
    EXPECT_EQ(host.kmd.FenceValue(queue.CurrentBatchRecord().fence), 3u);
}

}  // namespace
}  // namespace test
