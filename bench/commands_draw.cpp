// Draws through the direct table's entry with the driver linked into this program, on a list whose
// state does not change between draws: ns per draw and bytes per draw, against a memcpy of the same
// packet bytes into a buffer measured in the same benchmark (the floor; "cost" is draw time over memcpy
// time; the time is per batch of 1000 draws); the same draws on 1, 2, 4 and 8 threads, each recording its own list on its own allocator,
// against one thread ("speedup"); and a draw after a switch between two pipeline states.
#include "DriverSession.h"

#include "commands/CommandList.h"
#include "commands/Draws.h"
#include "entry/OpenAdapter.h"
#include "entry/device/Device.h"
#include "pipeline/PipelineConstruction.h"
#include "pipeline/PipelineState.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <deque>

namespace {

using benchsession::Lane;
using benchsession::Session;
namespace ddi = platform::ddi;
namespace sh = ddi::shape;

constexpr std::uint32_t kDrawsPerBatch = 1000;
constexpr std::uint32_t kPrimitiveBytes = 28;

// A session on the linked driver, with graphics pipeline states of its device.
class DrawSession {
public:
    explicit DrawSession(std::size_t lanes) : session(lanes, 1, &OpenAdapter_Ryl9)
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
            Object(lane).Binding().graphics = nullptr;
            Object(lane).State().boundPipelineState = nullptr;
        }
    }

    ddi::D3D12DDI_HCOMMANDLIST List(std::size_t lane) { return session.LaneAt(lane).handles[0]; }
    VANTO::CommandListRyl9& Object(std::size_t lane)
    {
        return **static_cast<VANTO::CommandListRyl9**>(List(lane).pDrvPrivate);
    }
    // SetPipelineState through the table's entry.
    void Bind(std::size_t lane, unsigned pipeline) { setPipeline(List(lane), {pipelineHandles[pipeline].data()}); }
    // The list closed (a list never reset is not yet bound), its allocator and itself reset, the pipeline bound and a first draw made, so that
    // the batches that follow draw with nothing changed.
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
    void Draw(std::size_t lane) { draw(List(lane), 3, 1, 0, 0); }
    bool Failed() { return session.DriverReportedFailure(); }

    Session session;
    std::array<std::unique_ptr<VANTO::PipelineState>, 2> pipelines;
    std::array<std::array<void*, 4>, 2> pipelineHandles{};
    ddi::Pfn<sh::DrawInstanced> draw = session.Direct<sh::DrawInstanced>(2);
    ddi::Pfn<sh::SetPipelineState> setPipeline = session.Direct<sh::SetPipelineState>(29);
};

// The bytes ten draws add to the list's 3D buffer, per draw.
double BytesPerDraw(DrawSession& s)
{
    VANTO::CommandBuffer& buffer = s.Object(0).ModeBuffer(VANTO::PipelineMode::ThreeD);
    const VANTO::ReservedSpace before = buffer.Reserve(0);
    for (int i = 0; i < 10; ++i) {
        s.Draw(0);
    }
    const VANTO::ReservedSpace after = buffer.Reserve(0);
    return after.chunkIndex == before.chunkIndex ? (after.offset - before.offset) / 10.0 : 0.0;
}

void BM_DrawInstancedAgainstMemcpy(benchmark::State& state)
{
    DrawSession s(1);
    const double bytes = BytesPerDraw(s);
    s.Rearm(0);
    const std::uint32_t packet[7] = {0x7B000105, 0, 3, 0, 1, 0, 0};
    static std::array<std::byte, kDrawsPerBatch * kPrimitiveBytes> floor;
    std::uint32_t at = 0;
    benchratio::AgainstBaseline(
        state, kDrawsPerBatch, [&] { s.Draw(0); },
        [&] {
            std::memcpy(floor.data() + at, packet, kPrimitiveBytes);
            benchmark::DoNotOptimize(floor.data() + at);
            at = at + kPrimitiveBytes < floor.size() ? at + kPrimitiveBytes : 0;
        },
        benchratio::Ratio::Cost, "cost", [&] { s.Rearm(0); });
    if (s.Failed()) {
        state.SkipWithError("the driver reported a failure");
    }
    state.counters["bytes_per_draw"] = bytes;
}
BENCHMARK(BM_DrawInstancedAgainstMemcpy)->UseManualTime()->MinTime(0.5);

// Each lane draws into its own list on its own allocator, on its own thread.
void BM_DrawsOnThreads(benchmark::State& state)
{
    DrawSession s(static_cast<std::size_t>(state.range(0)));
    benchsession::OnLanesAgainstOneThread(
        state, s.session, 2 * kDrawsPerBatch,
        [&](std::uint32_t lane) {
            for (std::uint32_t i = 0; i < kDrawsPerBatch; ++i) {
                s.Draw(lane);
            }
        },
        [&](std::uint32_t lane) { s.Draw(lane); },
        [&] {
            for (std::size_t lane = 0; lane < s.session.LaneCount(); ++lane) {
                s.Rearm(lane);
            }
        });
}
BENCHMARK(BM_DrawsOnThreads)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseManualTime()->MinTime(1.0);

// A pipeline switch before every draw, against the draw alone.
void BM_DrawAfterPipelineSwitch(benchmark::State& state)
{
    DrawSession s(1);
    std::uint32_t next = 1;
    benchratio::AgainstBaseline(
        state, kDrawsPerBatch,
        [&] {
            s.Bind(0, next);
            next ^= 1;
            s.Draw(0);
        },
        [&] { s.Draw(0); }, benchratio::Ratio::Cost, "cost", [&] { s.Rearm(0); });
    if (s.Failed()) {
        state.SkipWithError("the driver reported a failure");
    }
}
BENCHMARK(BM_DrawAfterPipelineSwitch)->UseManualTime()->MinTime(0.5);

}  // namespace
