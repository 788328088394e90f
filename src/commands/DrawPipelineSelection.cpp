// The draw's pipeline variant. Until pipeline binding chooses variants, every draw runs the bound
// pipeline state itself.
#include "commands/DrawStateFlush.h"

namespace VANTO {

PipelineState& SelectDrawPipeline(CommandListRyl9&, PipelineState& bound) { return bound; }

}  // namespace VANTO
