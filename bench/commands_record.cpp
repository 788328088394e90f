// Recording through the built driver and the runtime stand-in: the warm cycle of a list (the allocator
// and the list reset, the mode switch, three markers, close), with the heap allocations it makes counted
// by this program's own operator new ("allocations" per cycle; once the allocator is warm it is 0); and
// the same cycle on 1, 2, 4 and 8 threads, each on its own allocator, recorder and list, beside one
// thread doing the same work in the same benchmark ("speedup": the threads' cycles per second over one
// thread's; "cores" is what the machine reports).
#include "DriverSession.h"

#include <benchmark/benchmark.h>

#include "AllocationCounter.h"

namespace {

using benchsession::Lane;
using benchsession::Session;

constexpr std::uint32_t kTimingRecords = 1;   // creation flags that keep a timing record: markers count
constexpr std::uint32_t kMarkers = 3;

// The cycle a frame makes of a list it records again: the allocator and the list reset, the list's work
// (here a mode switch and three markers), close.
void Cycle(Session& session, Lane& lane)
{
    const auto list = lane.handles[0];
    session.ResetAllocator(lane);
    session.Reset(lane, list, kTimingRecords);
    session.EnterThreeD(list);
    for (std::uint32_t m = 0; m < kMarkers; ++m) {
        session.SetMarker(list, 10 + m, 0);
    }
    session.Close(list);
}

void BM_ResetRecordCloseWithMarkers(benchmark::State& state)
{
    Session session(1, 1);
    Lane& lane = session.LaneAt(0);
    // Warm: the allocator's pools hold every chunk the cycle takes.
    for (int i = 0; i < 8; ++i) {
        Cycle(session, lane);
    }
    const std::uint64_t before = benchalloc::Allocations();
    for (auto _ : state) {
        Cycle(session, lane);
    }
    const std::uint64_t allocations = benchalloc::Allocations() - before;
    if (session.DriverReportedFailure()) {
        state.SkipWithError("the driver reported a failure");
    }
    state.counters["allocations"] =
        benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(state.iterations()));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_ResetRecordCloseWithMarkers);

// The cycle on `threads` threads at once, each on a lane of its own, against one thread alone.
void BM_RecordingOnThreads(benchmark::State& state)
{
    Session session(static_cast<std::size_t>(state.range(0)), 1);
    auto cycle = [&](std::uint32_t lane) { Cycle(session, session.LaneAt(lane)); };
    benchsession::OnLanesAgainstOneThread(
        state, session, 10000,
        [&](std::uint32_t lane) {
            for (int w = 0; w < 8; ++w) {
                cycle(lane);
            }
        },
        cycle);
}
BENCHMARK(BM_RecordingOnThreads)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseManualTime()->MinTime(1.0);

}  // namespace
