// Stand-in for background compilation until it is built: scheduling does nothing and no task is queued.
#pragma once

#include <cstdint>

namespace VANTO {

class Device;
class PipelineState;

using CompileTaskFunction = void (*)(void* argument);

void ScheduleGraphicsPipelineBuild(Device& device, PipelineState& pipeline, bool priority);
void ScheduleComputePipelineBuild(Device& device, PipelineState& pipeline, bool priority);
std::uint64_t QueueCompileTask(Device& device, CompileTaskFunction run, CompileTaskFunction cancel, void* argument);

}  // namespace VANTO
