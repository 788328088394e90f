// What recorded lists hold: 1,000 lists on one allocator, each reset, given one draw and closed, with
// the allocator not reset (each list keeps the chunks it took). Per list: the list object's size, the
// heap bytes the cycle added, the GPU memory it reserved (the sizes of the kernel allocations made,
// written or not) and the resident memory it added (VmRSS: the pages written, heap and GPU memory
// together). The program runs this benchmark alone, so the heap's earlier frees hide nothing; a
// repetition may reuse the heap of the one before.
#include "DrawSession.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdint>
#include <fstream>
#include <string>

namespace {

using benchsession::DrawSession;

constexpr std::size_t kLists = 1000;

std::uint64_t ResidentBytes()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stoull(line.substr(6)) * 1024;
        }
    }
    return 0;
}

struct Footprint {
    std::uint64_t heap;
    std::uint64_t gpu;
    std::uint64_t resident;
};

Footprint Measure(DrawSession& s)
{
    const struct mallinfo2 heap = mallinfo2();
    return {heap.uordblks + heap.hblkhd, s.session.host.kmd.LiveAllocationBytes(), ResidentBytes()};
}

void BM_ListMemoryAfterOneDraw(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        DrawSession s(1, kLists + 1);   // the session armed list 0; lists 1 to 1,000 are measured
        benchsession::Lane& lane = s.session.LaneAt(0);
        const Footprint before = Measure(s);
        state.ResumeTiming();
        for (std::size_t i = 1; i <= kLists; ++i) {
            s.session.Reset(lane, s.List(0, i));
            s.Bind(0, 0, i);
            s.Draw(0, i);
            s.session.Close(s.List(0, i));
        }
        state.PauseTiming();
        const Footprint after = Measure(s);
        if (s.Failed()) {
            state.SkipWithError("the driver reported a failure");
        }
        auto perList = [](std::uint64_t from, std::uint64_t to) {
            return static_cast<double>(to >= from ? to - from : 0) / kLists;
        };
        state.counters["object"] = sizeof(VANTO::CommandListRyl9);
        state.counters["heap"] = perList(before.heap, after.heap);
        state.counters["gpu_reserved"] = perList(before.gpu, after.gpu);
        state.counters["resident"] = perList(before.resident, after.resident);
        state.counters["resident_total_MB"] = static_cast<double>(after.resident - before.resident) / (1 << 20);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kLists));
}
BENCHMARK(BM_ListMemoryAfterOneDraw)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
