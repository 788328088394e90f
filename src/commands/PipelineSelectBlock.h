// The prepared switch to one hardware pipeline (3D or compute): the pipeline-select dword, the
// configuration register write and, for compute, the front-end state and its flush. Kept by pipeline
// states and by the device's command-list set-up block, and emitted by command lists and queue set-up.
#pragma once

#include <cstdint>

namespace VANTO {

class Device;

enum class HardwarePipeline : std::uint32_t { ThreeD = 0, Compute = 1 };

struct PipelineSelectBlock {
    HardwarePipeline pipeline = HardwarePipeline::ThreeD;
    std::uint32_t selectDword = 0;
    Device* device = nullptr;
    std::uint32_t configValue = 0;
    std::uint32_t configWrite[3] = {};
    std::uint32_t frontEnd[9] = {};
    std::uint32_t frontEndFlush[2] = {};
    std::uint8_t isCompute = 0;
};

// Fills the block for a pipeline. The packets come with the command-list core; until then the block
// names its pipeline and device only.
void BuildPipelineSelectBlock(PipelineSelectBlock& block, HardwarePipeline pipeline, Device& device);

}  // namespace VANTO
