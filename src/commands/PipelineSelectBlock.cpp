#include "commands/PipelineSelectBlock.h"

namespace VANTO {

void BuildPipelineSelectBlock(PipelineSelectBlock& block, HardwarePipeline pipeline, Device& device)
{
    block = {};
    block.pipeline = pipeline;
    block.device = &device;
    block.isCompute = pipeline == HardwarePipeline::Compute ? 1 : 0;
}

}  // namespace VANTO
