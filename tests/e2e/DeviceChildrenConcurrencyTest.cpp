// Device children made and destroyed from several application threads at once on one device, through
// the built driver library and the tables the runtime stand-in gets.
#include "RuntimeSession.h"

#include <atomic>
#include <set>
#include <mutex>
#include <thread>
#include <vector>

namespace e2e {
namespace {

constexpr unsigned kThreads = 8;
constexpr unsigned kRounds = 12;

class DeviceChildrenConcurrency : public RuntimeSession {
protected:
    // One round on one thread: a queue, an allocator with a recorder targeting it, a direct list reset
    // through the recorder and closed, a fence and an element layout; all destroyed again. Every
    // object's address goes into `seen` while it lives.
    void Round(std::set<void*>& seen, std::mutex& mutex, std::atomic<unsigned>& faults)
    {
        const ddi::D3D12DDI_HDEVICE dev = device->Handle();
        Handle queue, allocator, recorder, list, fence, layout;
        int runtimeQueue = 0, runtimeList = 0;
        const ddi::D3D12DDIARG_CREATECOMMANDQUEUE_0050 queueArgs{1, 1, 0};
        const ddi::D3D12DDIARG_CREATECOMMANDALLOCATOR allocatorArgs{1, 1};
        const ddi::D3D12DDIARG_CREATECOMMANDRECORDER recorderArgs{1, 1};
        const ddi::D3D12DDIARG_CREATECOMMANDLIST listArgs{0, 1, allocator.As<ddi::D3D12DDI_HCOMMANDALLOCATOR>(),
                                                          {nullptr}, 1};
        const ddi::D3D12DDIARG_FENCE_RECORD record{{1, 2, 3, 4}, 1, 0};
        const ddi::D3D12DDIARG_CREATE_FENCE fenceArgs{1, &record};
        const ddi::D3D12DDIARG_INPUT_ELEMENT_DESC element{0, 0, 2, 0, 0, 0};
        const ddi::D3D12DDIARG_CREATEELEMENTLAYOUT layoutArgs{&element, 1};

        bool ok = Core<sh::CreateCommandQueue>(27)(dev, &queueArgs, queue.As<ddi::D3D12DDI_HCOMMANDQUEUE>(),
                                                   {&runtimeQueue}) == 0;
        ok &= Core<sh::CreateCommandAllocator>(30)(dev, &allocatorArgs,
                                                   allocator.As<ddi::D3D12DDI_HCOMMANDALLOCATOR>()) == 0;
        ok &= Core<sh::CreateCommandRecorder>(93)(dev, &recorderArgs, recorder.As<ddi::D3D12DDI_HCOMMANDRECORDER>()) == 0;
        Core<sh::CommandRecorderSetCommandPoolAsTarget>(95)(dev, recorder.As<ddi::D3D12DDI_HCOMMANDRECORDER>(),
                                                            allocator.As<ddi::D3D12DDI_HCOMMANDALLOCATOR>());
        ok &= Core<sh::CreateCommandList>(37)(dev, &listArgs, list.As<ddi::D3D12DDI_HCOMMANDLIST>(), {&runtimeList}) == 0;
        ok &= Core<sh::CreateFence>(40)(dev, fence.As<ddi::D3D12DDI_HFENCE>(), &fenceArgs) == 0;
        Core<sh::CreateElementLayout>(4)(dev, &layoutArgs, layout.As<ddi::D3D12DDI_HELEMENTLAYOUT>());
        const ddi::D3D12DDIARG_RESETCOMMANDLIST reset{recorder.As<ddi::D3D12DDI_HCOMMANDRECORDER>(), {nullptr}, 0, 0, 0};
        List<sh::ResetCommandList>(1)(list.As<ddi::D3D12DDI_HCOMMANDLIST>(), &reset);
        List<sh::CloseCommandList>(0)(list.As<ddi::D3D12DDI_HCOMMANDLIST>());

        {
            std::lock_guard lock(mutex);
            for (const Handle* h : {&queue, &allocator, &recorder, &list, &fence, &layout}) {
                ok &= h->Object() != nullptr && seen.insert(h->Object()).second;
            }
        }
        {
            std::lock_guard lock(mutex);
            for (const Handle* h : {&queue, &allocator, &recorder, &list, &fence, &layout}) {
                seen.erase(h->Object());
            }
        }
        Core<sh::DestroyElementLayout>(5)(dev, layout.As<ddi::D3D12DDI_HELEMENTLAYOUT>());
        Core<sh::DestroyFence>(41)(dev, fence.As<ddi::D3D12DDI_HFENCE>());
        Core<sh::DestroyCommandList>(38)(dev, list.As<ddi::D3D12DDI_HCOMMANDLIST>());
        Core<sh::DestroyCommandRecorder>(94)(dev, recorder.As<ddi::D3D12DDI_HCOMMANDRECORDER>());
        Core<sh::DestroyCommandAllocator>(31)(dev, allocator.As<ddi::D3D12DDI_HCOMMANDALLOCATOR>());
        Core<sh::DestroyCommandQueue>(28)(dev, queue.As<ddi::D3D12DDI_HCOMMANDQUEUE>());
        for (const Handle* h : {&queue, &allocator, &recorder, &list, &fence, &layout}) {
            ok &= h->Object() == nullptr;
        }
        if (!ok) {
            ++faults;
        }
    }
};

TEST_F(DeviceChildrenConcurrency, EightThreadsMakeAndDestroyChildrenOnOneDevice)
{
    const rt::LiveCounts before = host.kmd.Live();
    std::set<void*> seen;
    std::mutex mutex;
    std::atomic<unsigned> faults{0};
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (unsigned round = 0; round < kRounds; ++round) {
                Round(seen, mutex, faults);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(faults.load(), 0u);
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(host.kmd.Live(), before) << "kernel objects left behind";
    EXPECT_EQ(host.coreLayer.CallCount(ddi::CoreLayerCallback::pfnSetErrorCb), 0u);
    // One set-up batch per queue, each on its own context.
    EXPECT_EQ(host.kmd.Submissions().size(), std::size_t{kThreads} * kRounds);
    device->Destroy();
    EXPECT_EQ(host.kmd.Live(), rt::LiveCounts{});
}

}  // namespace
}  // namespace e2e
