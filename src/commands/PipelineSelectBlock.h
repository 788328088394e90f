// The prepared switch to one hardware pipeline (3D or compute): the pipeline-select dword, the
// configuration register write and, for compute, the front-end state and its flush. Kept by pipeline
// states and by the device's command-list set-up block, built on the fly by command lists, and emitted
// by command lists and queue set-up.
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
    std::uint32_t configWrite[3] = {};    // register 0x7034 := configValue
    std::uint32_t frontEnd[9] = {};       // compute only: an all-default front-end state
    std::uint32_t frontEndFlush[2] = {};  // compute only
    std::uint8_t isCompute = 0;
};

// The pipeline configuration register and the values each pipeline gives it.
inline constexpr std::uint32_t kPipelineConfigRegister = 0x7034;
inline constexpr std::uint32_t kConfig3D = 0x60000060;
inline constexpr std::uint32_t kConfigCompute = 0x60000160;

// Fills the block for a pipeline.
void BuildPipelineSelectBlock(PipelineSelectBlock& block, HardwarePipeline pipeline, Device& device);

}  // namespace VANTO
