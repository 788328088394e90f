/*
 * Holds bodies that ignore their arguments: QueueCompileTask calls neither run nor cancel and
 * answers 0.
 */
#include "commands/BackgroundWorkSeam.h"

namespace VANTO {

void ScheduleGraphicsPipelineBuild(Device&, PipelineState&, bool) {}
void ScheduleComputePipelineBuild(Device&, PipelineState&, bool) {}
std::uint64_t QueueCompileTask(Device&, CompileTaskFunction, CompileTaskFunction, void*) { return 0; }

}  // namespace VANTO
