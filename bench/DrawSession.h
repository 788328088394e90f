// A session on the driver linked into the benchmark, with graphics pipeline states of its device: its
// lists are bound a pipeline and drawn into through the direct table's entries. Shared by the
// benchmarks of draws and of what a recorded list holds.
#pragma once

#include "DriverSession.h"

#include "commands/CommandList.h"
#include "entry/OpenAdapter.h"
#include "entry/device/Device.h"
#include "pipeline/PipelineConstruction.h"
#include "pipeline/PipelineState.h"

#include <array>
#include <memory>

namespace benchsession {

class DrawSession {
public:
    // Each lane's first list is armed (Rearm); the others stay as they were made.
    explicit DrawSession(std::size_t lanes, std::size_t listsPerLane = 1) : session(lanes, listsPerLane, &OpenAdapter_Ryl9)
    {
        VANTO::Device& device = *reinterpret_cast<VANTO::DeviceHandleRecord*>(session.device->Memory().data())->device;
        for (std::size_t k = 0; k < pipelines.size(); ++k) {
            pipelines[k] = std::make_unique<VANTO::PipelineState>(VANTO::PipelineState::Kind::Graphics);
            VANTO::ConstructPipelineHead(*pipelines[k], device);
            pipelineHandles[k][0] = pipelines[k].get();
        }
        for (std::size_t lane = 0; lane < lanes; ++lane) {
            Rearm(lane);
        }
    }
    // The pipelines go first: no list keeps them.
    ~DrawSession()
    {
        for (std::size_t lane = 0; lane < session.LaneCount(); ++lane) {
            for (std::size_t i = 0; i < session.LaneAt(lane).handles.size(); ++i) {
                Object(lane, i).Binding().graphics = nullptr;
                Object(lane, i).State().boundPipelineState = nullptr;
            }
        }
    }

    ddi::D3D12DDI_HCOMMANDLIST List(std::size_t lane, std::size_t i = 0) { return session.LaneAt(lane).handles[i]; }
    VANTO::CommandListRyl9& Object(std::size_t lane, std::size_t i = 0)
    {
        return **static_cast<VANTO::CommandListRyl9**>(List(lane, i).pDrvPrivate);
    }
    // SetPipelineState through the table's entry.
    void Bind(std::size_t lane, unsigned pipeline, std::size_t i = 0)
    {
        setPipeline(List(lane, i), {pipelineHandles[pipeline].data()});
    }
    // The list closed (a list never reset is not yet bound), its allocator and itself reset, the pipeline
    // bound and a first draw made, so that the batches that follow draw with nothing changed.
    void Rearm(std::size_t lane)
    {
        Lane& l = session.LaneAt(lane);
        if (Object(lane).IsBound()) {
            session.Close(List(lane));
        }
        session.ResetAllocator(l);
        session.Reset(l, List(lane));
        Bind(lane, 0);
        Draw(lane);
    }
    void Draw(std::size_t lane, std::size_t i = 0) { draw(List(lane, i), 3, 1, 0, 0); }
    bool Failed() { return session.DriverReportedFailure(); }

    Session session;
    std::array<std::unique_ptr<VANTO::PipelineState>, 2> pipelines;
    std::array<std::array<void*, 4>, 2> pipelineHandles{};
    ddi::Pfn<sh::DrawInstanced> draw = session.Direct<sh::DrawInstanced>(2);
    ddi::Pfn<sh::SetPipelineState> setPipeline = session.Direct<sh::SetPipelineState>(29);
};

}  // namespace benchsession
