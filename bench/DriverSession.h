// A device of the built driver under the runtime stand-in, with lanes of work: each lane its own queue,
// command allocator, recorder and direct lists, so that a lane can record and submit on a thread of
// its own. Shared by the benchmarks of recording and submission.
#pragma once

#include "platform/ddi/AdapterInfo.h"
#include "platform/ddi/ChildArgs.h"
#include "platform/ddi/CommandListShapes.h"
#include "platform/ddi/DeviceShapes.h"
#include "platform/runtime/DdiTableSizes.h"
#include "platform/runtime/DriverLibrary.h"
#include "platform/runtime/HandleMemory.h"
#include "platform/runtime/RuntimeDevice.h"

#include "BenchRoot.h"
#include "ParallelLanes.h"

#include <benchmark/benchmark.h>

#include <deque>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace benchsession {

namespace ddi = platform::ddi;
namespace rt = platform::runtime;
namespace sh = ddi::shape;

using Handle = rt::HandleMemory;

struct Lane {
    Handle queue, allocator, recorder;
    std::deque<Handle> lists;
    std::vector<ddi::D3D12DDI_HCOMMANDLIST> handles;
    ddi::D3D12DDI_HCOMMANDQUEUE Queue() { return queue.As<ddi::D3D12DDI_HCOMMANDQUEUE>(); }
    ddi::D3D12DDI_HCOMMANDALLOCATOR Allocator() { return allocator.As<ddi::D3D12DDI_HCOMMANDALLOCATOR>(); }
    ddi::D3D12DDI_HCOMMANDRECORDER Recorder() { return recorder.As<ddi::D3D12DDI_HCOMMANDRECORDER>(); }
};

class Session {
public:
    // The driver library's export, or another open-adapter entry (the driver linked into the benchmark,
    // whose objects the benchmark may then reach); `prepare` changes the adapter's record before it opens.
    Session(std::size_t lanes, std::size_t listsPerLane, ddi::PFND3D12DDI_OPENADAPTER openAdapter = nullptr,
            const std::function<void(rt::RuntimeAdapter&)>& prepare = nullptr)
        : host(openAdapter != nullptr ? openAdapter : driver.OpenAdapter()), lanes_(lanes)
    {
        if (openAdapter != nullptr) {
            // A linked driver's module is the program: its siblings come from the library path.
            host.adapter.Record().SetBit32(ddi::AdapterRecordField::SiblingFolderWord, 10, false);
        }
        if (prepare) {
            prepare(host.adapter);
        }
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
        for (Lane& lane : lanes_) {
            Core<sh::CreateCommandQueue>(27)(dev, &queueArgs, lane.Queue(), {&runtimeQueue_});
            Core<sh::CreateCommandAllocator>(30)(dev, &allocatorArgs, lane.Allocator());
            Core<sh::CreateCommandRecorder>(93)(dev, &recorderArgs, lane.Recorder());
            Core<sh::CommandRecorderSetCommandPoolAsTarget>(95)(dev, lane.Recorder(), lane.Allocator());
            const ddi::D3D12DDIARG_CREATECOMMANDLIST listArgs{0, 1, lane.Allocator(), {nullptr}, 1};
            for (std::size_t i = 0; i < listsPerLane; ++i) {
                Handle& list = lane.lists.emplace_back();
                Core<sh::CreateCommandList>(37)(dev, &listArgs, list.As<ddi::D3D12DDI_HCOMMANDLIST>(),
                                                {&runtimeList_});
                lane.handles.push_back(list.As<ddi::D3D12DDI_HCOMMANDLIST>());
            }
        }
    }

    ~Session()
    {
        const ddi::D3D12DDI_HDEVICE dev = device->Handle();
        for (Lane& lane : lanes_) {
            for (ddi::D3D12DDI_HCOMMANDLIST list : lane.handles) {
                Core<sh::DestroyCommandList>(38)(dev, list);
            }
            Core<sh::DestroyCommandRecorder>(94)(dev, lane.Recorder());
            Core<sh::DestroyCommandAllocator>(31)(dev, lane.Allocator());
            Core<sh::DestroyCommandQueue>(28)(dev, lane.Queue());
        }
    }

    template <typename Shape>
    ddi::Pfn<Shape> Core(unsigned slot)
    {
        return reinterpret_cast<ddi::Pfn<Shape>>(core.at(slot));
    }
    template <typename Shape>
    ddi::Pfn<Shape> Direct(unsigned slot)
    {
        return reinterpret_cast<ddi::Pfn<Shape>>(direct.at(slot));
    }
    Lane& LaneAt(std::size_t i) { return lanes_.at(i); }
    std::size_t LaneCount() const { return lanes_.size(); }

    void ResetAllocator(Lane& lane) { Core<sh::ResetCommandAllocator>(32)(device->Handle(), lane.Allocator()); }
    // The list bound anew through the lane's recorder; creation flags 1 keep a timing record (markers).
    void Reset(Lane& lane, ddi::D3D12DDI_HCOMMANDLIST list, std::uint32_t creationFlags = 0)
    {
        const ddi::D3D12DDIARG_RESETCOMMANDLIST reset{lane.Recorder(), {nullptr}, 0, 0, creationFlags};
        Direct<sh::ResetCommandList>(1)(list, &reset);
    }
    void EnterThreeD(ddi::D3D12DDI_HCOMMANDLIST list)
    {
        reinterpret_cast<ddi::Pfn<sh::Type9CommandList>>(type9.at(5))(list);
    }
    void SetMarker(ddi::D3D12DDI_HCOMMANDLIST list, std::uint32_t low, std::uint32_t high)
    {
        Direct<sh::SetMarker>(49)(list, low, high);
    }
    void Close(ddi::D3D12DDI_HCOMMANDLIST list) { Direct<sh::CloseCommandList>(0)(list); }
    // A list bound anew, with one mode-0 segment (nothing recorded in it), closed.
    void Record(Lane& lane, ddi::D3D12DDI_HCOMMANDLIST list)
    {
        Reset(lane, list);
        EnterThreeD(list);
        Close(list);
    }
    void Execute(Lane& lane, std::uint32_t count, const ddi::D3D12DDI_HCOMMANDLIST* lists)
    {
        reinterpret_cast<ddi::Pfn<sh::ExecuteCommandLists>>(queueTable.at(0))(lane.Queue(), count, lists);
    }
    // The stand-in keeps every call and submission; long runs drop them now and then (outside the timing).
    void ForgetLogs()
    {
        host.kernel.ClearCalls();
        host.coreLayer.ClearCalls();
        host.kmd.ForgetSubmissions();
    }
    bool DriverReportedFailure() const
    {
        return host.coreLayer.CallCount(ddi::CoreLayerCallback::pfnSetErrorCb) != 0 ||
               host.coreLayer.CallCount(ddi::CoreLayerCallback::pfnSetCommandListErrorCb) != 0 ||
               !host.kmd.SubmissionErrors().empty();
    }

    rt::DriverLibrary driver;
    rt::RuntimeHost host;
    std::unique_ptr<rt::RuntimeDevice> device;
    std::vector<ddi::DdiFunction> core, direct, queueTable, type9;

private:
    std::deque<Lane> lanes_;
    int runtimeQueue_ = 0;
    int runtimeList_ = 0;
};

// Every lane of the session on a thread of its own against one thread (ParallelLanes.h): each lane first
// runs warm(lane) on its thread, as a lane recorded on one thread takes its memory there; then batches
// of cycle(lane), with between() untimed after each.
inline void OnLanesAgainstOneThread(benchmark::State& state, Session& session, std::uint32_t perBatch,
                                    const std::function<void(std::uint32_t)>& warm,
                                    const std::function<void(std::uint32_t)>& cycle,
                                    const std::function<void()>& between = [] {})
{
    benchlanes::ParallelLanes lanes(static_cast<std::uint32_t>(session.LaneCount()));
    lanes.Run(warm);
    between();
    benchlanes::AgainstOneThread(state, lanes, perBatch, cycle, between);
    if (session.DriverReportedFailure()) {
        state.SkipWithError("the driver reported a failure");
    }
}

}  // namespace benchsession
