// ExecuteCommandLists through the queue table: what each submission carries, how many there are, the
// progress values of hardware queues, waits and context switches, and the argument errors.
#include "SubmissionFixture.h"

#include "commands/Markers.h"
#include "commands/QueueSubmission.h"
#include "core/Exception.h"
#include "entry/Adapter.h"
#include "entry/device/Device.h"

namespace {

using namespace VANTO;
using test::DecodedStream;
using test::kDirect;
namespace sh = platform::ddi::shape;
namespace K = platform::ddi::KernelCallback;
using Words = std::vector<std::uint32_t>;
using platform::runtime::Submission;

// Each test makes a queue and lists, hands them to Execute and then reads what the recording
// kernel received. Lists carry a tag as a register write, so the tags decoded from a submission
// show which lists it ran and in which order. Positions such as `from` are taken just before the
// call under test, because making a queue may itself submit work or call the kernel. Errors of a
// call have no return value to travel in and are read through DeviceErrors.
class QueueSubmission : public test::SubmissionFixture {};

TEST_F(QueueSubmission, TwoListsRecordedInMode0AreOneSubmissionThatRunsBoth)
{
    Queue& queue = MakeQueue();
    CommandListRyl9& a = Closed(1);
    CommandListRyl9& b = Closed(2);
    const std::size_t before = kernel.CallCount(K::pfnSubmitCommandCb);
    const std::size_t from = Submissions().size();
    Execute(queue, {&a, &b});
    EXPECT_EQ(kernel.CallCount(K::pfnSubmitCommandCb), before + 1);

    const auto submitted = SubmissionsFrom(from);
    ASSERT_EQ(submitted.size(), 1u);
    // The submission names only where the first list's first segment begins and how many bytes lie
    // in its first node. The second list is reached by following the chain, which is how the
    // decoder finds both tags.
    const CommandSegment& first = *a.ModeOrder().front();
    EXPECT_EQ(submitted[0].gpuAddress, first.startNode->GpuAddress() + first.startOffset);
    EXPECT_EQ(submitted[0].length, first.FirstNodeBytes());
    const DecodedStream stream = Decode(submitted[0]);
    EXPECT_EQ(Tags(stream), (Words{1, 2}));
    // The last packet reached ends the batch, so the chain stops after the second list.
    EXPECT_EQ(stream.packets.back().Name(), "BatchEnd");
    EXPECT_TRUE(DeviceErrors().empty());
}

// 184 bytes with every list submission; bit 11 of the flags for the lists of a queue whose selector is
// 255, never for its internal batches.
TEST_F(QueueSubmission, ListsCarryThePrivateDataAndOnlyListsTheMarkedFlag)
{
    Queue& queue = MakeQueue();
    queue.object->SetSubmissionFlagSelector(255);
    CommandListRyl9& list = Closed(1);
    const std::size_t from = Submissions().size();
    Execute(queue, {&list});
    // Work the queue submits for itself, made after the lists so that it follows them at index
    // from + 1.
    queue.object->AcquireInternalBatch(0);
    EmitRegisterWrite(*queue.object->InternalBatch(), kTagRegister, 9);
    queue.object->SubmitInternalBatch(false, 0, false);

    const auto all = Submissions();
    ASSERT_EQ(all.size(), from + 2);
    // Starts at 0 and not at `from`, so submissions made before the lists are held to the internal
    // form too.
    for (std::size_t i = 0; i < all.size(); ++i) {
        const Submission& s = all[i];
        // An ASSERT, because the checks below read up to dword 45, the last one in 184 bytes.
        ASSERT_EQ(s.privateData.size(), 184u);
        EXPECT_EQ(Word(s, 0), 0x70850u);
        EXPECT_EQ(Word(s, 7), 0x2000u);
        const bool listSubmission = i == from;
        // 0x804 is the usual 4 with bit 11, 0x800, added.
        EXPECT_EQ(Word(s, 2), listSubmission ? 0x804u : 0x4u) << i;
        for (unsigned w : {1u, 3u, 4u, 5u, 6u, 8u, 45u}) {
            EXPECT_EQ(Word(s, w), 0u) << i << " dword " << w;
        }
    }
}

TEST_F(QueueSubmission, TheChainStartFlagOfAChainedListMarksTheChainsSubmission)
{
    Queue& queue = MakeQueue();
    CommandListRyl9& a = Closed(1);
    CommandListRyl9& b = Closed(2);
    // Set on the second list on purpose. The chain has a single submission, headed by the first
    // list, so the flag has to be carried over to that one to have any effect.
    b.SubmissionFlags().chainStart = 1;
    const std::size_t from = Submissions().size();
    Execute(queue, {&a, &b});
    ASSERT_EQ(SubmissionsFrom(from).size(), 1u);
    // An unmarked submission has 0x70850 in this dword, so the flag clears 0x10000.
    EXPECT_EQ(Word(SubmissionsFrom(from)[0], 0), 0x60850u);
    EXPECT_EQ(a.SubmissionFlags().chainStart, 1u);
}

TEST_F(QueueSubmission, ComputeWorkOfTheOldPlatformLeavesFlagBit2Clear)
{
    // Set before the queue and the lists are made, so that everything in the test sees the same
    // platform.
    Adapter().Switches().platformValue = 19;
    Adapter().Switches().revisionValue = 24;
    Queue& queue = MakeQueue();
    CommandListRyl9& compute = Create();
    compute.SwitchPipelineMode(PipelineMode::Compute);
    CommandListRyl9& threeD = Closed(1);
    Close(compute);
    const std::size_t from = Submissions().size();
    // Separate calls, so that the two lists give two submissions whose flags can be compared.
    Execute(queue, {&compute});
    Execute(queue, {&threeD});
    const auto submitted = SubmissionsFrom(from);
    ASSERT_EQ(submitted.size(), 2u);
    EXPECT_EQ(Word(submitted[0], 2), 0u);
    EXPECT_EQ(Word(submitted[1], 2), 4u);
}

TEST_F(QueueSubmission, AHardwareQueuePassesItsProgressValueBeforeEachSubmission)
{
    UseHardwareQueues();
    Queue& queue = MakeQueue();
    CommandListRyl9& list = Closed(1);
    // The record holds the value that the next submission will carry. It is used first and
    // advanced afterwards, so two submissions carry `before` and `before` + 1 and leave `before` +
    // 2.
    const std::uint64_t before = queue.object->Records()[0].progressValue;
    const std::size_t from = Submissions().size();
    Execute(queue, {&list});
    Execute(queue, {&list});
    const auto submitted = SubmissionsFrom(from);
    ASSERT_EQ(submitted.size(), 2u);
    EXPECT_EQ(submitted[0].target, Submission::Target::HwQueue);
    EXPECT_EQ(submitted[0].progressFenceValue, before);
    EXPECT_EQ(submitted[1].progressFenceValue, before + 1);
    EXPECT_EQ(queue.object->Records()[0].progressValue, before + 2);
    // The same closed list runs twice, and the second run must still contain its tag exactly once.
    EXPECT_EQ(Tags(Decode(submitted[1])), Words{1});
}

TEST_F(QueueSubmission, NothingToDoWithoutListsAndArgumentErrorsAreDeviceErrors)
{
    Queue& queue = MakeQueue();
    CommandListRyl9& list = Closed(1);
    const std::size_t calls = kernel.Calls().size();
    const std::size_t coreCalls = core.Calls().size();
    const auto execute = Slot<sh::ExecuteCommandLists>(queueTable, 0);
    // A count of zero returns before the array is looked at, so the null pointer is no error here,
    // while the same pointer with a count of 2 is.
    execute(queue.Handle(), 0, nullptr);
    EXPECT_EQ(kernel.Calls().size(), calls);
    EXPECT_EQ(core.Calls().size(), coreCalls);

    execute(queue.Handle(), 2, nullptr);
    // The valid list comes first, and still the kernel is not called: a null entry refuses the
    // whole call before any list is submitted. A bundle or an open list is treated differently, as
    // the next tests show.
    const platform::ddi::D3D12DDI_HCOMMANDLIST withNull[2] = {list.Handle(), {nullptr}};
    execute(queue.Handle(), 2, withNull);
    execute({nullptr}, 1, withNull);   // no queue: no one to report to
    EXPECT_EQ(DeviceErrors(), (std::vector<HRESULT>{E_INVALIDARG, E_INVALIDARG}));
    EXPECT_EQ(kernel.Calls().size(), calls);
}

TEST_F(QueueSubmission, ABundleAmongTheListsIsRefusedAfterTheListsBeforeIt)
{
    Queue& queue = MakeQueue();
    CommandListRyl9& a = Closed(1);
    // The last argument, false, is what makes this list a bundle.
    CommandListRyl9& bundle = Create(kDirect, 0, 1, false);
    CommandListRyl9& c = Closed(3);
    const std::size_t from = Submissions().size();
    Execute(queue, {&a, &bundle, &c});
    const auto submitted = SubmissionsFrom(from);
    // The list before the bundle runs, while the one after it is dropped without an error of its
    // own.
    ASSERT_EQ(submitted.size(), 1u);
    EXPECT_EQ(Tags(Decode(submitted[0])), Words{1});
    EXPECT_EQ(DeviceErrors(), std::vector<HRESULT>{E_INVALIDARG});
}

// A list still recording has no end to run to: it is refused like a bundle, and left as it was.
TEST_F(QueueSubmission, AListThatIsNotClosedIsRefusedAndLeftAsItWas)
{
    Queue& queue = MakeQueue();
    CommandListRyl9& a = Closed(1);
    // Recorded leaves the list open, unlike Closed.
    CommandListRyl9& open = Recorded(2);
    const std::size_t from = Submissions().size();
    Execute(queue, {&a, &open});
    ASSERT_EQ(SubmissionsFrom(from).size(), 1u);
    EXPECT_EQ(Tags(Decode(SubmissionsFrom(from)[0])), Words{1});
    EXPECT_EQ(DeviceErrors(), std::vector<HRESULT>{E_INVALIDARG});
    // The refused list must still accept commands and close normally. Its later submission holds
    // the tag from before the refusal and the one from after it.
    EmitRegisterWrite(open.CurrentCommandBuffer(), kTagRegister, 3);
    Close(open);
    Execute(queue, {&open});
    ASSERT_EQ(SubmissionsFrom(from).size(), 2u);
    EXPECT_EQ(Tags(Decode(SubmissionsFrom(from)[1])), (Words{2, 3}));
}

// Work that depends on a device fence value the GPU has not reached waits for it on the GPU first.
TEST_F(QueueSubmission, AListWaitsOnTheGpuForTheDeviceFenceValueItDependsOn)
{
    Queue& queue = MakeQueue();
    CommandListRyl9& list = Closed(1);
    const DevicePagingQueue& deviceFence = Device().PagingQueue();
    // Five past the fence's present value, so the GPU cannot have reached it when the lists are
    // executed.
    const std::uint64_t dependency = *deviceFence.fenceCpuAddress + 5;
    list.FoldDependency(dependency);
    const std::size_t from = kernel.Calls().size();
    Execute(queue, {&list});

    // The signal behind the call marks it done for the lists' next rewrite (a context has no progress
    // fence of its own).
    EXPECT_EQ(KernelCallsFrom(from),
              (std::vector<unsigned>{K::pfnWaitForSynchronizationObjectFromGpuCb, K::pfnSubmitCommandCb,
                                     K::pfnSignalSynchronizationObjectFromGpu2Cb}));
    // The wait is the first call after `from`. It has to come before the submission on the same
    // context, or the list would run without waiting.
    const auto wait = kernel.Calls()[from].BlockAs<platform::ddi::D3DDDICB_WAITFORSYNCHRONIZATIONOBJECTFROMGPU>();
    EXPECT_EQ(wait.hContext, queue.object->Records()[0].contexts[0]);
    EXPECT_EQ(wait.ObjectCount, 1u);
    // Nothing in the test moves the fence on, so the wait stays open.
    EXPECT_EQ(kmd.UnsatisfiedGpuWaits(), 1u);
}

// Segments of modes on different records hand over through the queue's fence: signalled on the record
// that ran last, waited for on the next.
TEST_F(QueueSubmission, ASegmentOnAnotherRecordWaitsForTheOneBefore)
{
    UseHardwareQueues();
    Queue& queue = MakeQueue();
    CommandQueue& q = *queue.object;
    q.Records()[1] = q.Records()[0];   // the compute mode's record on the same hardware queue
    // Sends mode 1 to record 1. With both modes on one record there would be no change of record
    // and no hand-over to see.
    q.ModeMap()[1] = {1, 1, 0};
    // The list has a 3D segment with the tag and then a compute segment, so it needs two
    // submissions.
    CommandListRyl9& list = Recorded(1);
    list.SwitchPipelineMode(PipelineMode::Compute);
    Close(list);
    const std::uint64_t fenceValue = q.SubmissionFence().value;
    const std::size_t from = kernel.Calls().size();
    Execute(queue, {&list});

    // The signal must follow the first segment and the wait must precede the second; only that
    // order keeps the compute work behind the 3D work.
    EXPECT_EQ(KernelCallsFrom(from), (std::vector<unsigned>{K::pfnSubmitCommandToHwQueueCb, K::pfnSubmitSignalSyncObjectsToHwQueueCb,
                                                K::pfnSubmitWaitForSyncObjectsToHwQueueCb,
                                                K::pfnSubmitCommandToHwQueueCb}));
    // One change of record uses up one fence value.
    EXPECT_EQ(q.SubmissionFence().value, fenceValue + 1);
    EXPECT_EQ(kmd.FenceValue(q.SubmissionFence().handle), fenceValue + 1);
    EXPECT_EQ(q.CurrentRecord(), 1u);
    EXPECT_EQ(q.CurrentMode(), 1u);
    q.Records()[1] = {};   // the copy owns nothing
}

TEST_F(QueueSubmission, AFailedSubmissionIsReportedAndKeepsTheQueuesState)
{
    UseHardwareQueues();
    Queue& queue = MakeQueue();
    CommandListRyl9& list = Closed(1);
    const std::uint64_t before = queue.object->Records()[0].progressValue;
    // Only the next submission fails; the one after it gets the normal answer.
    kernel.AnswerOnce(K::pfnSubmitCommandToHwQueueCb, E_OUTOFMEMORY);
    Execute(queue, {&list});
    EXPECT_EQ(DeviceErrors(), std::vector<HRESULT>{E_OUTOFMEMORY});
    EXPECT_EQ(queue.object->Records()[0].progressValue, before);
    Execute(queue, {&list});
    // The value of the failed submission is used again. Had it been skipped, the progress values
    // would have a gap that no submission fills.
    EXPECT_EQ(Submissions().back().progressFenceValue, before);
}

// Any result other than 0 counts as a refusal, and a refusal keeps the lists from being submitted.
std::uint32_t VANTO_STDCALL RefuseConfiguration(std::uint32_t, std::uint32_t*) { return 1; }
std::uint32_t VANTO_STDCALL AcceptConfiguration(std::uint32_t, std::uint32_t* out)
{
    EXPECT_EQ(*out, 0u) << "a zeroed output";
    return 0;
}

TEST_F(QueueSubmission, AQueuesMetricsConfigurationIsActivatedBeforeItsListsAreSubmitted)
{
    Queue& queue = MakeQueue();
    CommandListRyl9& list = Closed(1);
    const std::uint32_t configuration = 7;
    EXPECT_EQ(SetQueueMetricsConfiguration({nullptr}, &configuration), E_INVALIDARG);
    EXPECT_EQ(SetQueueMetricsConfiguration(queue.Handle(), nullptr), E_INVALIDARG);
    MetricsBridge& bridge = Device().Metrics();
    // The two flags are set one at a time to show that `active` alone is not enough to configure a
    // queue.
    bridge.active = 1;
    EXPECT_EQ(SetQueueMetricsConfiguration(queue.Handle(), &configuration), E_ACCESSDENIED)
        << "opened, but the session has not called device callback 0";
    bridge.open = 1;
    EXPECT_EQ(SetQueueMetricsConfiguration(queue.Handle(), &configuration), S_OK);
    EXPECT_EQ(queue.object->MetricsConfiguration(), 7u);

    // The configuration must be among the library's known handles, or the queue would drop it and
    // submit without activating it, as happens at the end of this test.
    bridge.handles.Add(7);
    bridge.library.Set<metrics::kActivateEntry>(&RefuseConfiguration);
    const std::size_t from = Submissions().size();
    Execute(queue, {&list});
    EXPECT_EQ(Submissions().size(), from);   // refused: nothing submitted
    // A missing entry point must not be taken for success, so this call is also expected to submit
    // nothing.
    bridge.library.entries[metrics::kActivateEntry] = nullptr;
    Execute(queue, {&list});
    EXPECT_EQ(Submissions().size(), from) << "no entry fails as a refusal does";
    bridge.library.Set<metrics::kActivateEntry>(&AcceptConfiguration);
    Execute(queue, {&list});
    EXPECT_EQ(Submissions().size(), from + 1);
    // Forgetting the configuration is not an error: the lists are submitted, and only the two
    // earlier failures appear among the device errors.
    bridge.handles.Clear();   // the library let it go: the queue forgets it and goes on
    Execute(queue, {&list});
    EXPECT_EQ(queue.object->MetricsConfiguration(), 0u);
    EXPECT_EQ(Submissions().size(), from + 2);
    EXPECT_EQ(DeviceErrors(), (std::vector<HRESULT>{E_FAIL, E_FAIL}));
    bridge.open = bridge.active = 0;
}

struct HookCall {
    // Copied from the hook's array, because the test reads the handles only after the call has
    // returned.
    std::vector<std::uint64_t> lists;
    std::uint64_t key;
    std::uint32_t keyLow;
    std::uint64_t next;
};
// At namespace scope because the hook is a plain function and cannot carry test state. It outlives
// a test, so the test clears it before use.
std::vector<HookCall> hookCalls;

void RecordHook(Device*, const std::uint64_t* lists, std::uint64_t key, std::uint32_t count, std::uint32_t keyLow,
                std::uint64_t next)
{
    hookCalls.push_back({{lists, lists + count}, key, keyLow, next});
}

// With the instrumentation tool the hook hears of every call, and the queue's fence in the tool's map
// is signalled after the lists with the next value.
TEST_F(QueueSubmission, TheInstrumentationHookHearsOfTheListsAndTheQueuesFenceIsSignalled)
{
    hookCalls.clear();
    InstrumentationBridge& bridge = Adapter().Instrumentation();
    // The tool is enabled before the queue is made, so the queue is created with the tool already
    // present.
    bridge.Enable(nullptr, nullptr);
    bridge.SetSubmissionHook(&RecordHook);
    Queue& queue = MakeQueue();
    // The last argument is the value the hook later receives for this list. It needs more than 32
    // bits, so a handle cut to its lower half would be noticed.
    CommandListRyl9& a = Create(kDirect, 0, 0, true, 0x1111000022);
    a.SwitchPipelineMode(PipelineMode::ThreeD);
    CommandListRyl9& b = Create(kDirect, 0, 0, true, 0x33);
    b.SwitchPipelineMode(PipelineMode::ThreeD);
    Close(a);
    Close(b);
    Execute(queue, {&a, &b});
    Execute(queue, {&b});

    const std::uint64_t key = queue.object->QueueId();
    ASSERT_EQ(hookCalls.size(), 2u);
    EXPECT_EQ(hookCalls[0].lists, (std::vector<std::uint64_t>{0x1111000022, 0x33}));
    EXPECT_EQ(hookCalls[0].key, key);
    EXPECT_EQ(hookCalls[0].keyLow, std::uint32_t(key));
    // `next` is the value the queue's fence will be signalled with after this call's lists: 1 for
    // the first call and 2 for the second.
    EXPECT_EQ(hookCalls[0].next, 1u);
    EXPECT_EQ(hookCalls[1].next, 2u);
    const InstrumentationQueueFence fence = bridge.QueueFences().at(key);
    // The map holds the value for the next call, one ahead of what the kernel's fence has reached.
    // After two calls that is 3 against 2.
    EXPECT_EQ(fence.value, 3u);
    EXPECT_EQ(kmd.FenceValue(fence.handle), 2u);
    EXPECT_TRUE(DeviceErrors().empty());
}

}  // namespace
