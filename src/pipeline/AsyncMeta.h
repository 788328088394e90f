// The record a background build of a pipeline shares with the pipeline: a task holds the mutex for
// its whole run and destruction takes it to clear the owner, so a task never works on a pipeline that
// is gone. Every pipeline has two, one for its variant builds and one for its background rebuild.
#pragma once

#include <cstdint>
#include <mutex>

namespace VANTO {

class PipelineState;

struct AsyncMeta {
    std::mutex mutex;
    PipelineState* owner = nullptr;   // set when a task is queued, cleared by destruction and cancellation
};

// Where a pipeline's background rebuild stands; there is no value 1.
enum class PipelineBuildState : std::uint32_t {
    Initial = 0,
    Building = 2,
    Built = 3,
    Abandoned = 4,
};

// Compile modes: 0 compiles for good; 3 lets a background rebuild replace the pipeline.
inline constexpr std::uint32_t kCompileNow = 0;
inline constexpr std::uint32_t kCompileWithRebuild = 3;

}  // namespace VANTO
