// What every bind of a mode-3 pipeline reads to choose between the pipeline and its background-built
// replacement (the state lock, then the replacement lock, both shared), with the rebuild not yet run
// (Initial: one lock) and Built (two), on 1, 4 and 16 threads reading the same pipeline, against each
// thread taking and releasing an uncontended shared lock of its own as often.
#include "BaselineRatio.h"
#include "ParallelLanes.h"

#include "pipeline/BackgroundCompilation.h"
#include "pipeline/PipelineConstruction.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <shared_mutex>
#include <vector>

namespace {

constexpr std::uint32_t kReadsPerBatch = 4096;

// A lock on a cache line of its own.
struct alignas(64) OwnLock {
    std::shared_mutex mutex;
};

void BM_BindSideReadOfAModeThreePipeline(benchmark::State& state)
{
    const bool built = state.range(0) != 0;
    const auto threads = static_cast<std::uint32_t>(state.range(1));
    VANTO::PipelineState pipeline(VANTO::PipelineState::Kind::Graphics);
    pipeline.description.compileMode = VANTO::kCompileWithRebuild;
    if (built) {
        pipeline.link.alternative = new (VANTO::AllocatePipelineState()) VANTO::PipelineState(VANTO::PipelineState::Kind::Graphics);
        pipeline.link.state = static_cast<std::uint32_t>(VANTO::PipelineBuildState::Built);
        pipeline.link.alternative->parent = &pipeline;
    }
    std::vector<OwnLock> locks(threads);
    benchlanes::ParallelLanes lanes(threads);
    const std::function<void(std::uint32_t)> read = [&](std::uint32_t) {
        for (std::uint32_t i = 0; i < kReadsPerBatch; ++i) {
            benchmark::DoNotOptimize(&VANTO::BoundPipeline(pipeline));
        }
    };
    const std::function<void(std::uint32_t)> lockOnce = [&](std::uint32_t lane) {
        std::shared_mutex& mutex = locks[lane].mutex;
        for (std::uint32_t i = 0; i < kReadsPerBatch; ++i) {
            mutex.lock_shared();
            benchmark::ClobberMemory();
            mutex.unlock_shared();
        }
    };
    benchratio::AgainstBaseline(
        state, 1, [&] { lanes.Run(read); }, [&] { lanes.Run(lockOnce); }, benchratio::Ratio::Cost, "cost");
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * threads * kReadsPerBatch);
    state.SetLabel(built ? "Built" : "Initial");
}
BENCHMARK(BM_BindSideReadOfAModeThreePipeline)
    ->ArgNames({"built", "threads"})
    ->ArgsProduct({{0, 1}, {1, 4, 16}})
    ->UseManualTime();

}  // namespace
