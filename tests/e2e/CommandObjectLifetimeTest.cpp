// A recorded and executed command list, its recorder, its allocator and the queue it ran on, destroyed
// (or the list reset onto another allocator) in every order the runtime lets the application choose:
// nothing is reported, nothing is touched after it is gone, and every kernel allocation comes back.
#include "RuntimeSession.h"

#include <string>

namespace e2e {
namespace {

// Runs a command list through its life in fifteen different orders against one device. For each
// order the fixture makes a queue, a list and two allocator and recorder pairs, records and
// executes on the first pair, runs the steps, then destroys what is left. Steps that expect a
// refusal raise the expected error counts, which the test compares with the callbacks the core
// layer received. The handles are reused by the next order, so an order must end with all its
// objects destroyed.
constexpr ddi::HRESULT kOk = 0;
constexpr ddi::HRESULT kFail = ddi::HRESULT(0x80004005u);
constexpr ddi::HRESULT kInvalidArg = ddi::HRESULT(0x80070057u);
constexpr std::uint32_t kTimestamps = 1;   // creation flags: the list keeps a timing record for markers

// Destroy steps act on the first allocator and recorder; the second pair lives until DestroyRest,
// so ResetOntoSecond has a target whenever the queue is still there.
enum class Step {
    DestroyList,
    DestroyRecorder,
    DestroyAllocator,
    DestroyQueue,
    ResetOntoSecond,   // reset through the recorder of the second allocator, record, close, execute
    ExecuteRefused,    // a list whose allocator is gone has nothing to run: refused, nothing submitted
    ResetThroughGone,  // reset through the recorder whose allocator is gone: refused, so is the close
};

const char* NameOf(Step step)
{
    switch (step) {
    case Step::DestroyList: return "list";
    case Step::DestroyRecorder: return "recorder";
    case Step::DestroyAllocator: return "allocator";
    case Step::DestroyQueue: return "queue";
    case Step::ResetOntoSecond: return "reset onto another allocator";
    case Step::ExecuteRefused: return "execute (refused)";
    case Step::ResetThroughGone: return "reset through the recorder of the destroyed allocator (refused)";
    }
    return "?";
}

class CommandObjectLifetime : public RuntimeSession {
protected:
    ddi::D3D12DDI_HCOMMANDQUEUE QueueHandle() { return queue.As<ddi::D3D12DDI_HCOMMANDQUEUE>(); }
    ddi::D3D12DDI_HCOMMANDALLOCATOR AllocatorHandle(int i) { return allocators[i].As<ddi::D3D12DDI_HCOMMANDALLOCATOR>(); }
    ddi::D3D12DDI_HCOMMANDRECORDER RecorderHandle(int i) { return recorders[i].As<ddi::D3D12DDI_HCOMMANDRECORDER>(); }
    ddi::D3D12DDI_HCOMMANDLIST ListHandle() { return list.As<ddi::D3D12DDI_HCOMMANDLIST>(); }

    void Make()
    {
        const ddi::D3D12DDI_HDEVICE dev = device->Handle();
        const ddi::D3D12DDIARG_CREATECOMMANDQUEUE_0050 queueArgs{1, 1, 0};
        const ddi::D3D12DDIARG_CREATECOMMANDALLOCATOR allocatorArgs{1, 1};
        const ddi::D3D12DDIARG_CREATECOMMANDRECORDER recorderArgs{1, 1};
        ASSERT_EQ(Core<sh::CreateCommandQueue>(27)(dev, &queueArgs, QueueHandle(), {&runtimeQueue}), kOk);
        for (int i = 0; i < 2; ++i) {
            ASSERT_EQ(Core<sh::CreateCommandAllocator>(30)(dev, &allocatorArgs, AllocatorHandle(i)), kOk);
            ASSERT_EQ(Core<sh::CreateCommandRecorder>(93)(dev, &recorderArgs, RecorderHandle(i)), kOk);
            // Ties recorder i to allocator i. A reset names only a recorder, so this link decides
            // which allocator the list records into.
            Core<sh::CommandRecorderSetCommandPoolAsTarget>(95)(dev, RecorderHandle(i), AllocatorHandle(i));
        }
        // The list starts on allocator 0, the one that DestroyAllocator takes away.
        const ddi::D3D12DDIARG_CREATECOMMANDLIST listArgs{0, 1, AllocatorHandle(0), {nullptr}, 1};
        ASSERT_EQ(Core<sh::CreateCommandList>(37)(dev, &listArgs, ListHandle(), {&runtimeList}), kOk);
        // Reached only if every creation succeeded, because a failed ASSERT returns from Make.
        alive = {true, true, true, true, true, true};
    }

    // Reset through recorder i, a marker, close and execute.
    void Record(int recorder)
    {
        const ddi::D3D12DDIARG_RESETCOMMANDLIST reset{RecorderHandle(recorder), {nullptr}, 0, 0, kTimestamps};
        List<sh::ResetCommandList>(1)(ListHandle(), &reset);
        // The marker value tells the recordings apart: 10 through the first recorder, 11 through
        // the second.
        List<sh::SetMarker>(49)(ListHandle(), 10u + recorder, 0u);
        List<sh::CloseCommandList>(0)(ListHandle());
        Execute();
    }
    void Execute()
    {
        // ExecuteCommandLists takes a pointer to an array of handles, here an array of one, so the
        // handle needs a variable with an address.
        const ddi::D3D12DDI_HCOMMANDLIST handle = ListHandle();
        Queue<sh::ExecuteCommandLists>(0)(QueueHandle(), 1, &handle);
    }

    // Each destroy clears its flag in alive, which keeps DestroyRest from destroying the same
    // object twice.
    void Run(Step step)
    {
        const ddi::D3D12DDI_HDEVICE dev = device->Handle();
        switch (step) {
        case Step::DestroyList:
            Core<sh::DestroyCommandList>(38)(dev, ListHandle());
            alive.list = false;
            break;
        case Step::DestroyRecorder:
            Core<sh::DestroyCommandRecorder>(94)(dev, RecorderHandle(0));
            alive.recorder = false;
            break;
        case Step::DestroyAllocator:
            Core<sh::DestroyCommandAllocator>(31)(dev, AllocatorHandle(0));
            alive.allocator = false;
            break;
        case Step::DestroyQueue:
            Core<sh::DestroyCommandQueue>(28)(dev, QueueHandle());
            alive.queue = false;
            break;
        case Step::ResetOntoSecond:
            // Record also executes, so this step needs a live queue; no order places it after
            // DestroyQueue.
            Record(1);
            break;
        case Step::ExecuteRefused: {
            // Both counts are taken before the call, so only what this execute adds is judged: no
            // submission and exactly one device error.
            const std::size_t before = host.kmd.Submissions().size();
            const std::size_t errors = DeviceErrors();
            Execute();
            EXPECT_EQ(host.kmd.Submissions().size(), before);
            EXPECT_EQ(DeviceErrors(), errors + 1);
            // Keeps the total compared at the end of the order in step with the error just
            // provoked.
            expectedErrors += 1;
            break;
        }
        case Step::ResetThroughGone: {
            const std::size_t errors = ListErrors();
            const ddi::D3D12DDIARG_RESETCOMMANDLIST reset{RecorderHandle(0), {nullptr}, 0, 0, kTimestamps};
            List<sh::ResetCommandList>(1)(ListHandle(), &reset);
            // An ASSERT, since LastListError reads the last recorded call and needs one to exist.
            ASSERT_EQ(ListErrors(), errors + 1);
            EXPECT_EQ(LastListError(), kInvalidArg);
            // The refused reset leaves the list not recording, so the close reports its own error,
            // with a different code from the reset's.
            List<sh::CloseCommandList>(0)(ListHandle());
            ASSERT_EQ(ListErrors(), errors + 2);
            EXPECT_EQ(LastListError(), kFail);
            expectedListErrors += 2;
            break;
        }
        }
    }

    // Whatever the order left, in the natural order.
    void DestroyRest()
    {
        const ddi::D3D12DDI_HDEVICE dev = device->Handle();
        if (alive.list) {
            Core<sh::DestroyCommandList>(38)(dev, ListHandle());
        }
        if (alive.recorder) {
            Core<sh::DestroyCommandRecorder>(94)(dev, RecorderHandle(0));
        }
        // Unconditional, as no step destroys the second recorder; the same holds for the second
        // allocator below.
        Core<sh::DestroyCommandRecorder>(94)(dev, RecorderHandle(1));
        if (alive.allocator) {
            Core<sh::DestroyCommandAllocator>(31)(dev, AllocatorHandle(0));
        }
        Core<sh::DestroyCommandAllocator>(31)(dev, AllocatorHandle(1));
        if (alive.queue) {
            Core<sh::DestroyCommandQueue>(28)(dev, QueueHandle());
        }
    }

    std::size_t DeviceErrors() { return host.coreLayer.CallCount(ddi::CoreLayerCallback::pfnSetErrorCb); }
    std::size_t ListErrors() { return host.coreLayer.CallCount(ddi::CoreLayerCallback::pfnSetCommandListErrorCb); }
    ddi::HRESULT LastListError()
    {
        // Argument 1 of the callback carries the HRESULT. Callers must know that at least one call
        // was recorded, as back() on an empty list is undefined.
        return ddi::HRESULT(host.coreLayer.Calls(ddi::CoreLayerCallback::pfnSetCommandListErrorCb).back().args.at(1));
    }

    Handle queue, list;
    Handle allocators[2], recorders[2];
    // Only the addresses are used, passed at creation as the runtime's handles for the queue and
    // the list.
    int runtimeQueue = 0, runtimeList = 0;
    struct Alive {
        bool queue, list, recorder, allocator, secondRecorder, secondAllocator;
    } alive{};
    // Errors the current order should cause: zeroed before each order and raised by Run.
    std::size_t expectedErrors = 0;
    std::size_t expectedListErrors = 0;
};

TEST_F(CommandObjectLifetime, EveryDestroyAndResetOrderGivesEveryAllocationBack)
{
    using S = Step;
    // In the fourth order, allocator 0 goes, the execute is refused with one device error, and the
    // list is then recorded and run on allocator 1. DestroyRest takes the list, both recorders,
    // allocator 1 and the queue. A new order must keep ExecuteRefused and ResetThroughGone after
    // DestroyAllocator, and ResetThroughGone before DestroyRecorder.
    const std::vector<std::vector<Step>> orders = {
        {S::DestroyList, S::DestroyRecorder, S::DestroyAllocator, S::DestroyQueue},
        {S::DestroyAllocator, S::DestroyList},
        {S::DestroyAllocator, S::ResetOntoSecond, S::DestroyList},
        {S::DestroyAllocator, S::ExecuteRefused, S::ResetOntoSecond},
        {S::DestroyRecorder, S::DestroyAllocator, S::ResetOntoSecond},
        {S::DestroyAllocator, S::DestroyRecorder, S::DestroyQueue, S::DestroyList},
        {S::DestroyQueue, S::DestroyAllocator, S::DestroyList},
        {S::DestroyQueue, S::DestroyList, S::DestroyAllocator},
        {S::ResetOntoSecond, S::DestroyAllocator, S::DestroyList},
        {S::ResetOntoSecond, S::DestroyList, S::DestroyAllocator},
        {S::DestroyAllocator, S::ResetOntoSecond, S::ResetOntoSecond, S::DestroyQueue},
        {S::DestroyAllocator, S::ResetThroughGone, S::ResetOntoSecond, S::DestroyList},
        {S::DestroyAllocator, S::ResetThroughGone, S::ResetThroughGone, S::DestroyRecorder, S::DestroyList},
        {S::DestroyAllocator, S::ResetThroughGone, S::ExecuteRefused, S::DestroyQueue, S::DestroyList},
        {S::ResetOntoSecond, S::DestroyAllocator, S::ResetThroughGone, S::ResetOntoSecond},
    };
    // One baseline for all orders, taken before the first Make, so an allocation left by one order
    // also fails those after it.
    const std::size_t start = host.kmd.Live().allocations;
    for (const std::vector<Step>& order : orders) {
        std::string name;
        for (Step step : order) {
            // Names the order in failure messages; the second one reads "allocator, list".
            name += std::string(name.empty() ? "" : ", ") + NameOf(step);
        }
        SCOPED_TRACE(name);
        expectedErrors = 0;
        expectedListErrors = 0;
        // The callback counts keep growing from order to order, so each order is measured from its
        // own start.
        const std::size_t deviceErrors = DeviceErrors();
        const std::size_t listErrors = ListErrors();
        Make();
        Record(0);
        for (Step step : order) {
            Run(step);
        }
        // Must precede the checks: objects still alive would count as leftover allocations.
        DestroyRest();
        EXPECT_EQ(host.kmd.Live().allocations, start);
        EXPECT_EQ(DeviceErrors(), deviceErrors + expectedErrors);
        // The order with two ResetThroughGone steps expects 4 list errors and no device error; the
        // one with ResetThroughGone and ExecuteRefused expects 2 and 1.
        EXPECT_EQ(ListErrors(), listErrors + expectedListErrors);
    }
}

}  // namespace
}  // namespace e2e
