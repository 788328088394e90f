// Background rebuilds of pipelines created with compile mode 3: scheduling a pipeline's rebuild once,
// queueing compile tasks on the device's CompileTaskQueue and handing them to the runtime's work
// callback (core-layer position 17), the two callbacks the runtime's worker threads call back, and the
// task that builds the replacement with compile mode 0 and publishes it. No thread of the driver's own
// runs any of it.
#pragma once

#include "core/Core.h"
#include "entry/device/CompileTaskQueue.h"

#include <cstdint>

namespace VANTO {

class Device;
class PipelineState;
struct PipelineLink;

// Queue the pipeline's background rebuild at most once per priority; binding calls these with priority
// false. A pipeline the runtime does not take ends Abandoned and is never scheduled again.
void ScheduleGraphicsPipelineBuild(Device& device, PipelineState& pipeline, bool priority);
void ScheduleComputePipelineBuild(Device& device, PipelineState& pipeline, bool priority);

// Push a task on the normal queue and ask the runtime to run it: the task's sequence, or 0 when the
// background-processing mode forbids work or the runtime refused (the task is then not queued and its
// argument is still the caller's).
std::uint64_t QueueCompileTask(Device& device, CompileTaskFunction run, CompileTaskFunction cancel, void* argument);
// The same on the priority queue, with the pipeline rebuild's two functions.
std::uint64_t QueuePriorityCompileTask(Device& device, void* argument);

bool PopCompileTask(CompileTaskQueue& queue, CompileTask& task);

// The runtime's worker threads call these once per accepted submission, with the driver device.
void VANTO_STDCALL RunCompileTaskCallback(void* device);
void VANTO_STDCALL CancelCompileTaskCallback(void* device);

// The rebuild task's two functions, on the argument ScheduleGraphics/ComputePipelineBuild makes.
void AsyncPipelineCompileTask(void* argument);
void CancelPipelineCompileTask(void* argument);

// What a bind of the pipeline uses: its replacement once the rebuild is Built, else the pipeline
// itself. The state lock and then the replacement lock are taken shared, one at a time.
PipelineState& BoundPipeline(PipelineState& pipeline);

// The build state is none of Building, Built, Abandoned (read under the state lock, shared).
bool NeedsBackgroundBuild(PipelineLink& link);

}  // namespace VANTO
