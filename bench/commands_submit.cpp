// ExecuteCommandLists through the built driver library and the runtime stand-in: 1, 8 and 64 small
// closed lists per call (the cost per list is the "list" counter), the whole cycle of one list (the
// allocator and the list reset, its one mode switch, close and execute), and submission on 1, 2, 4 and
// 8 queues at once, each thread executing its own closed list on its own queue, beside one thread doing
// the same in the same benchmark ("speedup"). The stand-in's kernel driver completes every submission at
// once and walks each batch it is given, so this is the driver's CPU cost plus the stand-in's callbacks;
// the driver-alone rows switch that walk off, in batches that alternate with the full calls.
#include "BaselineRatio.h"
#include "DriverSession.h"

#include <benchmark/benchmark.h>

namespace {

using benchsession::Lane;
using benchsession::Session;

// The stand-in keeps every call and submission; long runs drop them now and then, outside the timing.
void ForgetLogsNowAndThen(benchmark::State& state, Session& session, std::uint64_t iteration)
{
    if (iteration % 4096 == 4095) {
        state.PauseTiming();
        session.ForgetLogs();
        state.ResumeTiming();
    }
}

void BM_ExecuteCommandLists(benchmark::State& state)
{
    const auto count = static_cast<std::uint32_t>(state.range(0));
    Session session(1, count);
    Lane& lane = session.LaneAt(0);
    for (auto list : lane.handles) {
        session.Record(lane, list);
    }
    std::uint64_t iteration = 0;
    for (auto _ : state) {
        session.Execute(lane, count, lane.handles.data());
        ForgetLogsNowAndThen(state, session, iteration++);
    }
    if (session.DriverReportedFailure()) {
        state.SkipWithError("the driver reported a failure");
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * count);
    state.counters["list"] =
        benchmark::Counter(count, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ExecuteCommandLists)->Arg(1)->Arg(8)->Arg(64);

// The same calls with the stand-in's walk of every submission switched off: "list" is the time per list
// of the driver and the stand-in's callbacks alone, "full_list" that of the full calls timed beside them,
// "of_full" the share of the one in the other.
void BM_ExecuteCommandListsDriverAlone(benchmark::State& state)
{
    constexpr std::uint32_t kCallsPerBatch = 16;
    const auto count = static_cast<std::uint32_t>(state.range(0));
    Session session(1, count);
    Lane& lane = session.LaneAt(0);
    for (auto list : lane.handles) {
        session.Record(lane, list);
    }
    auto execute = [&](bool walk) {
        session.host.kmd.SetSubmissionWalk(walk);
        session.Execute(lane, count, lane.handles.data());
    };
    benchratio::AgainstBaseline(
        state, kCallsPerBatch, [&] { execute(false); }, [&] { execute(true); }, benchratio::Ratio::Cost, "of_full",
        [&] { session.ForgetLogs(); });
    session.host.kmd.SetSubmissionWalk(true);
    if (session.DriverReportedFailure()) {
        state.SkipWithError("the driver reported a failure");
    }
    const auto kPerList = benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert;
    state.counters["list"] = benchmark::Counter(count * kCallsPerBatch, kPerList);
    // The full call's time per list in the same run (wall time, as "list"; BM_ExecuteCommandLists reports CPU time).
    if (auto share = state.counters.find("of_full"); share != state.counters.end() && share->second.value > 0) {
        state.counters["full_list"] = benchmark::Counter(count * kCallsPerBatch * share->second.value, kPerList);
    }
}
BENCHMARK(BM_ExecuteCommandListsDriverAlone)->Arg(1)->Arg(8)->Arg(64)->UseManualTime();

void BM_RecordCloseExecuteEmptyList(benchmark::State& state)
{
    Session session(1, 1);
    Lane& lane = session.LaneAt(0);
    const auto list = lane.handles[0];
    std::uint64_t iteration = 0;
    for (auto _ : state) {
        session.ResetAllocator(lane);
        session.Record(lane, list);
        session.Execute(lane, 1, &list);
        ForgetLogsNowAndThen(state, session, iteration++);
    }
    if (session.DriverReportedFailure()) {
        state.SkipWithError("the driver reported a failure");
    }
}
BENCHMARK(BM_RecordCloseExecuteEmptyList);

// Each thread executes its closed list on its own queue, `threads` queues at once, against one thread;
// the driver-alone rows with the stand-in's walk switched off.
void SubmitOnQueues(benchmark::State& state, bool walk)
{
    Session session(static_cast<std::size_t>(state.range(0)), 1);
    session.host.kmd.SetSubmissionWalk(walk);
    auto execute = [&](std::uint32_t i) {
        Lane& lane = session.LaneAt(i);
        session.Execute(lane, 1, lane.handles.data());
    };
    benchsession::OnLanesAgainstOneThread(
        state, session, 5000,
        [&](std::uint32_t i) {
            session.Record(session.LaneAt(i), session.LaneAt(i).handles[0]);
            for (int w = 0; w < 8; ++w) {
                execute(i);
            }
        },
        execute, [&] { session.ForgetLogs(); });
}

void BM_SubmissionOnQueues(benchmark::State& state) { SubmitOnQueues(state, true); }
BENCHMARK(BM_SubmissionOnQueues)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseManualTime()->MinTime(1.0);

void BM_SubmissionOnQueuesDriverAlone(benchmark::State& state) { SubmitOnQueues(state, false); }
BENCHMARK(BM_SubmissionOnQueuesDriverAlone)->Arg(1)->Arg(8)->UseManualTime()->MinTime(1.0);

}  // namespace
