// ExecuteCommandLists through the built driver library and the runtime stand-in: 1, 8 and 64 small
// closed lists per call (the cost per list is the "list" counter), and the whole cycle of one list: the
// allocator and the list reset, its one mode switch, close and execute. The stand-in's kernel driver
// completes every submission at once, so this is the driver's CPU cost plus the stand-in's callbacks.
#include "platform/ddi/ChildArgs.h"
#include "platform/ddi/CommandListShapes.h"
#include "platform/ddi/DeviceShapes.h"
#include "platform/runtime/DdiTableSizes.h"
#include "platform/runtime/DriverLibrary.h"
#include "platform/runtime/RuntimeDevice.h"

#include <benchmark/benchmark.h>

#include <array>
#include <deque>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

namespace ddi = platform::ddi;
namespace rt = platform::runtime;
namespace sh = ddi::shape;

struct Handle {
    std::array<void*, 8> words{};
    template <typename H>
    H As()
    {
        return H{words.data()};
    }
};

// A device with a queue, an allocator and a recorder, and `count` direct lists.
class Session {
public:
    explicit Session(std::size_t count)
    {
        if (host.adapter.Open() != 0) {
            throw std::runtime_error("the adapter does not open");
        }
        device = std::make_unique<rt::RuntimeDevice>(host, 0xC0050);
        if (device->Create() != 0) {
            throw std::runtime_error("no device");
        }
        const std::uint64_t version = ddi::MakeInterfaceVersion(0xC0050, rt::RuntimeDevice::kNewestBuild >> 16);
        host.adapter.FillTable(ddi::TableType::DeviceCore, core, rt::DdiTableSize(0, version));
        host.adapter.FillTable(ddi::TableType::CommandList, direct, rt::DdiTableSize(1, version));
        host.adapter.FillTable(ddi::TableType::CommandQueue, queueTable, rt::DdiTableSize(2, version));
        host.adapter.FillTable(ddi::TableType::Type9, type9, rt::DdiTableSize(9, version));

        const ddi::D3D12DDI_HDEVICE dev = device->Handle();
        const ddi::D3D12DDIARG_CREATECOMMANDQUEUE_0050 queueArgs{1, 1, 0};
        const ddi::D3D12DDIARG_CREATECOMMANDALLOCATOR allocatorArgs{1, 1};
        const ddi::D3D12DDIARG_CREATECOMMANDRECORDER recorderArgs{1, 1};
        Core<sh::CreateCommandQueue>(27)(dev, &queueArgs, Queue(), {&runtimeQueue});
        Core<sh::CreateCommandAllocator>(30)(dev, &allocatorArgs, Allocator());
        Core<sh::CreateCommandRecorder>(93)(dev, &recorderArgs, recorder.As<ddi::D3D12DDI_HCOMMANDRECORDER>());
        Core<sh::CommandRecorderSetCommandPoolAsTarget>(95)(dev, recorder.As<ddi::D3D12DDI_HCOMMANDRECORDER>(),
                                                            Allocator());
        const ddi::D3D12DDIARG_CREATECOMMANDLIST listArgs{0, 1, Allocator(), {nullptr}, 1};
        for (std::size_t i = 0; i < count; ++i) {
            Handle& list = lists.emplace_back();
            Core<sh::CreateCommandList>(37)(dev, &listArgs, list.As<ddi::D3D12DDI_HCOMMANDLIST>(), {&runtimeList});
            handles.push_back(list.As<ddi::D3D12DDI_HCOMMANDLIST>());
        }
    }

    ~Session()
    {
        const ddi::D3D12DDI_HDEVICE dev = device->Handle();
        for (ddi::D3D12DDI_HCOMMANDLIST list : handles) {
            Core<sh::DestroyCommandList>(38)(dev, list);
        }
        Core<sh::DestroyCommandRecorder>(94)(dev, recorder.As<ddi::D3D12DDI_HCOMMANDRECORDER>());
        Core<sh::DestroyCommandAllocator>(31)(dev, Allocator());
        Core<sh::DestroyCommandQueue>(28)(dev, Queue());
    }

    template <typename Shape>
    ddi::Pfn<Shape> Core(unsigned slot)
    {
        return reinterpret_cast<ddi::Pfn<Shape>>(core.at(slot));
    }
    ddi::D3D12DDI_HCOMMANDQUEUE Queue() { return queue.As<ddi::D3D12DDI_HCOMMANDQUEUE>(); }
    ddi::D3D12DDI_HCOMMANDALLOCATOR Allocator() { return allocator.As<ddi::D3D12DDI_HCOMMANDALLOCATOR>(); }

    // A list bound anew, with one mode-0 segment (nothing recorded in it), closed.
    void Record(ddi::D3D12DDI_HCOMMANDLIST list)
    {
        const ddi::D3D12DDIARG_RESETCOMMANDLIST reset{recorder.As<ddi::D3D12DDI_HCOMMANDRECORDER>(), {nullptr}, 0, 0, 0};
        reinterpret_cast<ddi::Pfn<sh::ResetCommandList>>(direct.at(1))(list, &reset);
        reinterpret_cast<ddi::Pfn<sh::Type9CommandList>>(type9.at(5))(list);
        reinterpret_cast<ddi::Pfn<sh::CloseCommandList>>(direct.at(0))(list);
    }
    void Execute(std::uint32_t count, const ddi::D3D12DDI_HCOMMANDLIST* lists)
    {
        reinterpret_cast<ddi::Pfn<sh::ExecuteCommandLists>>(queueTable.at(0))(Queue(), count, lists);
    }
    // The stand-in keeps every call and submission; long runs drop them now and then.
    void ForgetLogs(benchmark::State& state, std::uint64_t iteration)
    {
        if (iteration % 4096 == 4095) {
            state.PauseTiming();
            host.kernel.ClearCalls();
            host.coreLayer.ClearCalls();
            host.kmd.ForgetSubmissions();
            state.ResumeTiming();
        }
    }

    rt::DriverLibrary driver;
    rt::RuntimeHost host{driver.OpenAdapter()};
    std::unique_ptr<rt::RuntimeDevice> device;
    std::vector<ddi::DdiFunction> core, direct, queueTable, type9;
    Handle queue, allocator, recorder;
    std::deque<Handle> lists;
    std::vector<ddi::D3D12DDI_HCOMMANDLIST> handles;
    int runtimeQueue = 0, runtimeList = 0;
};

void BM_ExecuteCommandLists(benchmark::State& state)
{
    const auto count = static_cast<std::uint32_t>(state.range(0));
    Session session(count);
    for (ddi::D3D12DDI_HCOMMANDLIST list : session.handles) {
        session.Record(list);
    }
    std::uint64_t iteration = 0;
    for (auto _ : state) {
        session.Execute(count, session.handles.data());
        session.ForgetLogs(state, iteration++);
    }
    if (session.host.coreLayer.CallCount(ddi::CoreLayerCallback::pfnSetErrorCb) != 0) {
        state.SkipWithError("the driver reported a failure");
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * count);
    state.counters["list"] =
        benchmark::Counter(count, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ExecuteCommandLists)->Arg(1)->Arg(8)->Arg(64);

void BM_RecordCloseExecuteEmptyList(benchmark::State& state)
{
    Session session(1);
    const ddi::D3D12DDI_HCOMMANDLIST list = session.handles[0];
    const auto resetAllocator = session.Core<sh::ResetCommandAllocator>(32);
    std::uint64_t iteration = 0;
    for (auto _ : state) {
        resetAllocator(session.device->Handle(), session.Allocator());
        session.Record(list);
        session.Execute(1, &list);
        session.ForgetLogs(state, iteration++);
    }
    if (session.host.coreLayer.CallCount(ddi::CoreLayerCallback::pfnSetErrorCb) != 0) {
        state.SkipWithError("the driver reported a failure");
    }
}
BENCHMARK(BM_RecordCloseExecuteEmptyList);

}  // namespace
