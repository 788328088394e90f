// Draws through the direct table's entry with the driver linked into this program, on a list whose
// state does not change between draws: ns per draw and bytes per draw, against a memcpy of the same
// packet bytes into a buffer measured in the same benchmark (the floor; "cost" is draw time over memcpy
// time; the time is per batch of 1000 draws); the same draws on 1, 2, 4 and 8 threads, each recording its own list on its own allocator,
// against one thread ("speedup"); and a draw after a switch between two pipeline states.
#include "DrawSession.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstring>

namespace {

using benchsession::DrawSession;

constexpr std::uint32_t kDrawsPerBatch = 1000;
constexpr std::uint32_t kPrimitiveBytes = 28;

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
