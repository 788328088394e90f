// The draw's pipeline variant: when one applies it is bound to the list, and the draw goes on with it.
#include "commands/DrawStateFlush.h"

#include "commands/PipelineBinding.h"
#include "commands/PipelineVariants.h"

namespace VANTO {

PipelineState& SelectDrawPipeline(CommandListRyl9& list, PipelineState& bound)
{
    PipelineState& chosen = SelectPipelineVariant(list, bound);
    if (&chosen != &bound) {
        SetPipelineState(list, chosen);
    }
    return chosen;
}

}  // namespace VANTO
