// Device children made, used and destroyed from several application threads at once on one device,
// through the built driver library and the tables the runtime stand-in gets. Each thread keeps one
// round's objects alive while it makes the next, executes its list while the others create and
// destroy, and destroys each round in another of the orders the runtime permits.
#include "RuntimeSession.h"

#include "platform/ddi/ViewArgs.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace e2e {
namespace {

constexpr unsigned kThreads = 8;
constexpr unsigned kRounds = 12;
constexpr ddi::HRESULT kOk = 0;

// One round's objects.
struct Children {
    Handle queue, allocator, recorder, list, fence, layout, heap;
    int runtimeQueue = 0, runtimeList = 0;

    ddi::D3D12DDI_HCOMMANDQUEUE Queue() { return queue.As<ddi::D3D12DDI_HCOMMANDQUEUE>(); }
    ddi::D3D12DDI_HCOMMANDALLOCATOR Allocator() { return allocator.As<ddi::D3D12DDI_HCOMMANDALLOCATOR>(); }
    ddi::D3D12DDI_HCOMMANDRECORDER Recorder() { return recorder.As<ddi::D3D12DDI_HCOMMANDRECORDER>(); }
    ddi::D3D12DDI_HCOMMANDLIST List() { return list.As<ddi::D3D12DDI_HCOMMANDLIST>(); }
    ddi::D3D12DDI_HDESCRIPTORHEAP Heap() { return heap.As<ddi::D3D12DDI_HDESCRIPTORHEAP>(); }
    std::vector<const Handle*> All() const { return {&queue, &allocator, &recorder, &list, &fence, &layout, &heap}; }
};

enum class Kind { List, Recorder, Allocator, Queue, Heap, Fence, Layout };

// Destroy orders; the list before or after the allocator, recorder and queue it used.
const std::vector<std::vector<Kind>> kOrders = {
    {Kind::List, Kind::Recorder, Kind::Allocator, Kind::Queue, Kind::Heap, Kind::Fence, Kind::Layout},
    {Kind::Allocator, Kind::Heap, Kind::List, Kind::Recorder, Kind::Queue, Kind::Layout, Kind::Fence},
    {Kind::Queue, Kind::Allocator, Kind::Recorder, Kind::Fence, Kind::List, Kind::Heap, Kind::Layout},
    {Kind::Recorder, Kind::Layout, Kind::Allocator, Kind::Queue, Kind::List, Kind::Fence, Kind::Heap},
};

class DeviceChildrenConcurrency : public RuntimeSession {
protected:
    // Makes, records and executes one round's objects; their addresses join `seen` while they live.
    bool Make(Children& c)
    {
        const ddi::D3D12DDI_HDEVICE dev = device->Handle();
        const ddi::D3D12DDIARG_CREATECOMMANDQUEUE_0050 queueArgs{1, 1, 0};
        const ddi::D3D12DDIARG_CREATECOMMANDALLOCATOR allocatorArgs{1, 1};
        const ddi::D3D12DDIARG_CREATECOMMANDRECORDER recorderArgs{1, 1};
        const ddi::D3D12DDIARG_CREATECOMMANDLIST listArgs{0, 1, c.Allocator(), {nullptr}, 1};
        const ddi::D3D12DDIARG_FENCE_RECORD record{{1, 2, 3, 4}, 1, 0};
        const ddi::D3D12DDIARG_CREATE_FENCE fenceArgs{1, &record};
        const ddi::D3D12DDIARG_INPUT_ELEMENT_DESC element{0, 0, 2, 0, 0, 0};
        const ddi::D3D12DDIARG_CREATEELEMENTLAYOUT layoutArgs{&element, 1};
        const ddi::D3D12DDIARG_CREATE_DESCRIPTOR_HEAP heapArgs{ddi::DescriptorHeapType::CbvSrvUav, 4,
                                                               ddi::kDescriptorHeapFlagCpuVisible | ddi::kDescriptorHeapFlagShaderVisible, 0};

        bool ok = Core<sh::CreateCommandQueue>(27)(dev, &queueArgs, c.Queue(), {&c.runtimeQueue}) == kOk;
        ok &= Core<sh::CreateCommandAllocator>(30)(dev, &allocatorArgs, c.Allocator()) == kOk;
        ok &= Core<sh::CreateCommandRecorder>(93)(dev, &recorderArgs, c.Recorder()) == kOk;
        Core<sh::CommandRecorderSetCommandPoolAsTarget>(95)(dev, c.Recorder(), c.Allocator());
        ok &= Core<sh::CreateCommandList>(37)(dev, &listArgs, c.List(), {&c.runtimeList}) == kOk;
        ok &= Core<sh::CreateFence>(40)(dev, c.fence.As<ddi::D3D12DDI_HFENCE>(), &fenceArgs) == kOk;
        Core<sh::CreateElementLayout>(4)(dev, &layoutArgs, c.layout.As<ddi::D3D12DDI_HELEMENTLAYOUT>());
        ok &= Core<sh::CreateDescriptorHeap>(43)(dev, &heapArgs, c.Heap()) == kOk;
        // Views into every descriptor of the heap.
        const std::size_t cpuStart = Core<sh::GetCpuDescriptorHandleForHeapStart>(46)(dev, c.Heap());
        for (std::size_t i = 0; i < 4; ++i) {
            const ddi::D3D12DDIARG_CREATE_CONSTANT_BUFFER_VIEW cbv{0x10000 * (i + 1), 256};
            Core<sh::CreateView>(49)(dev, &cbv, {cpuStart + 64 * i});
        }

        const ddi::D3D12DDIARG_RESETCOMMANDLIST reset{c.Recorder(), {nullptr}, 0, 0, 1};
        List<sh::ResetCommandList>(1)(c.List(), &reset);
        List<sh::SetMarker>(49)(c.List(), 10u, 0u);
        List<sh::CloseCommandList>(0)(c.List());
        const ddi::D3D12DDI_HCOMMANDLIST handle = c.List();
        Queue<sh::ExecuteCommandLists>(0)(c.Queue(), 1, &handle);
        for (const Handle* h : c.All()) {
            ok &= h->Object() != nullptr;
        }
        return ok;
    }

    void Destroy(Children& c, const std::vector<Kind>& order)
    {
        const ddi::D3D12DDI_HDEVICE dev = device->Handle();
        for (Kind kind : order) {
            switch (kind) {
            case Kind::List: Core<sh::DestroyCommandList>(38)(dev, c.List()); break;
            case Kind::Recorder: Core<sh::DestroyCommandRecorder>(94)(dev, c.Recorder()); break;
            case Kind::Allocator: Core<sh::DestroyCommandAllocator>(31)(dev, c.Allocator()); break;
            case Kind::Queue: Core<sh::DestroyCommandQueue>(28)(dev, c.Queue()); break;
            case Kind::Heap: Core<sh::DestroyDescriptorHeap>(44)(dev, c.Heap()); break;
            case Kind::Fence: Core<sh::DestroyFence>(41)(dev, c.fence.As<ddi::D3D12DDI_HFENCE>()); break;
            case Kind::Layout: Core<sh::DestroyElementLayout>(5)(dev, c.layout.As<ddi::D3D12DDI_HELEMENTLAYOUT>()); break;
            }
        }
    }

    // A thread's rounds: each round's objects live on while the next round is made and run.
    void Rounds(unsigned thread, std::set<const void*>& seen, std::mutex& mutex, std::atomic<unsigned>& faults)
    {
        std::unique_ptr<Children> previous;
        unsigned previousOrder = 0;
        for (unsigned round = 0; round < kRounds; ++round) {
            auto current = std::make_unique<Children>();
            bool ok = Make(*current);
            {
                std::lock_guard lock(mutex);
                for (const Handle* h : current->All()) {
                    ok &= seen.insert(h->Object()).second;   // no live object shares an address
                }
            }
            if (previous != nullptr) {
                Retire(*previous, previousOrder, seen, mutex, ok);
            }
            previous = std::move(current);
            previousOrder = (thread + round) % kOrders.size();
            faults += ok ? 0 : 1;
        }
        bool ok = true;
        Retire(*previous, previousOrder, seen, mutex, ok);
        faults += ok ? 0 : 1;
    }

    void Retire(Children& c, unsigned order, std::set<const void*>& seen, std::mutex& mutex, bool& ok)
    {
        {
            std::lock_guard lock(mutex);
            for (const Handle* h : c.All()) {
                seen.erase(h->Object());
            }
        }
        Destroy(c, kOrders[order]);
        for (const Handle* h : c.All()) {
            ok &= h->Object() == nullptr;
        }
    }
};

TEST_F(DeviceChildrenConcurrency, EightThreadsMakeRunAndDestroyChildrenOnOneDevice)
{
    const rt::LiveCounts before = host.kmd.Live();
    std::set<const void*> seen;
    std::mutex mutex;
    std::atomic<unsigned> faults{0};
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] { Rounds(t, seen, mutex, faults); });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(faults.load(), 0u);
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(host.kmd.Live(), before) << "kernel objects left behind";
    EXPECT_EQ(host.coreLayer.CallCount(ddi::CoreLayerCallback::pfnSetErrorCb), 0u);
    EXPECT_EQ(host.coreLayer.CallCount(ddi::CoreLayerCallback::pfnSetCommandListErrorCb), 0u);
    // Per round the queue's set-up batch and the list's one submission, each on the round's context.
    EXPECT_EQ(host.kmd.Submissions().size(), 2 * std::size_t{kThreads} * kRounds);
    device->Destroy();
    EXPECT_EQ(host.kmd.Live(), rt::LiveCounts{});
}

// Lists outliving their allocators on every thread at once: each round records a list on allocator A,
// then either destroys A and resets the list through A's recorder (refused, and so is the close) before
// recording it on B, or destroys A and then the list, or destroys the list before both allocators.
class ListsOutlivingAllocators : public RuntimeSession {
protected:
    enum class Order { ResetThroughGoneThenOther, AllocatorThenList, ListThenAllocators };
    static constexpr unsigned kOrderCount = 3;

    struct Round {
        Handle allocators[2], recorders[2], list;
        int runtimeList = 0;
        ddi::D3D12DDI_HCOMMANDALLOCATOR Allocator(int i) { return allocators[i].As<ddi::D3D12DDI_HCOMMANDALLOCATOR>(); }
        ddi::D3D12DDI_HCOMMANDRECORDER Recorder(int i) { return recorders[i].As<ddi::D3D12DDI_HCOMMANDRECORDER>(); }
        ddi::D3D12DDI_HCOMMANDLIST List() { return list.As<ddi::D3D12DDI_HCOMMANDLIST>(); }
    };

    // Reset through recorder i, a marker and the close.
    void Record(Round& r, int recorder)
    {
        const ddi::D3D12DDIARG_RESETCOMMANDLIST reset{r.Recorder(recorder), {nullptr}, 0, 0, 1};
        List<sh::ResetCommandList>(1)(r.List(), &reset);
        List<sh::SetMarker>(49)(r.List(), 20u + recorder, 0u);
        List<sh::CloseCommandList>(0)(r.List());
    }

    // One round; returns whether every object was made and destroyed.
    bool Run(Order order)
    {
        const ddi::D3D12DDI_HDEVICE dev = device->Handle();
        const ddi::D3D12DDIARG_CREATECOMMANDALLOCATOR allocatorArgs{1, 1};
        const ddi::D3D12DDIARG_CREATECOMMANDRECORDER recorderArgs{1, 1};
        Round r;
        bool ok = true;
        for (int i = 0; i < 2; ++i) {
            ok &= Core<sh::CreateCommandAllocator>(30)(dev, &allocatorArgs, r.Allocator(i)) == kOk;
            ok &= Core<sh::CreateCommandRecorder>(93)(dev, &recorderArgs, r.Recorder(i)) == kOk;
            Core<sh::CommandRecorderSetCommandPoolAsTarget>(95)(dev, r.Recorder(i), r.Allocator(i));
        }
        const ddi::D3D12DDIARG_CREATECOMMANDLIST listArgs{0, 1, r.Allocator(0), {nullptr}, 1};
        ok &= Core<sh::CreateCommandList>(37)(dev, &listArgs, r.List(), {&r.runtimeList}) == kOk;
        Record(r, 0);
        switch (order) {
        case Order::ResetThroughGoneThenOther:
            Core<sh::DestroyCommandAllocator>(31)(dev, r.Allocator(0));
            Record(r, 0);   // the reset and the close are refused, the marker too
            Record(r, 1);
            Core<sh::DestroyCommandList>(38)(dev, r.List());
            break;
        case Order::AllocatorThenList:
            Core<sh::DestroyCommandAllocator>(31)(dev, r.Allocator(0));
            Core<sh::DestroyCommandList>(38)(dev, r.List());
            break;
        case Order::ListThenAllocators:
            Core<sh::DestroyCommandList>(38)(dev, r.List());
            Core<sh::DestroyCommandAllocator>(31)(dev, r.Allocator(0));
            break;
        }
        for (int i = 0; i < 2; ++i) {
            Core<sh::DestroyCommandRecorder>(94)(dev, r.Recorder(i));
        }
        Core<sh::DestroyCommandAllocator>(31)(dev, r.Allocator(1));
        for (const Handle* h : {&r.allocators[0], &r.allocators[1], &r.recorders[0], &r.recorders[1], &r.list}) {
            ok &= h->Object() == nullptr;
        }
        return ok;
    }
};

TEST_F(ListsOutlivingAllocators, EightThreadsResetAndDestroyListsWhoseAllocatorsWent)
{
    const rt::LiveCounts before = host.kmd.Live();
    std::atomic<unsigned> faults{0};
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (unsigned round = 0; round < kRounds; ++round) {
                faults += Run(Order((t + round) % kOrderCount)) ? 0 : 1;
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(faults.load(), 0u);
    EXPECT_EQ(host.kmd.Live(), before) << "kernel objects left behind";
    EXPECT_EQ(host.coreLayer.CallCount(ddi::CoreLayerCallback::pfnSetErrorCb), 0u);
    // The refused reset, marker and close of every round of the first order.
    std::size_t refusedRounds = 0;
    for (unsigned t = 0; t < kThreads; ++t) {
        for (unsigned round = 0; round < kRounds; ++round) {
            refusedRounds += (t + round) % kOrderCount == 0 ? 1 : 0;
        }
    }
    const auto reports = host.coreLayer.Calls(ddi::CoreLayerCallback::pfnSetCommandListErrorCb);
    EXPECT_EQ(reports.size(), 3 * refusedRounds);
    for (const auto& report : reports) {
        const auto hr = std::uint32_t(report.args.at(1));
        EXPECT_TRUE(hr == 0x80070057u || hr == 0x80004005u) << std::hex << hr;
    }
}

}  // namespace
}  // namespace e2e
