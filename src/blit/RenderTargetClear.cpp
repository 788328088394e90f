// Render-target clears.
// Not built yet: the calculators leave their blocks all zero and the encoders write nothing.
#include "blit/Operations.h"
#include "blit/SpaceRules.h"

namespace VANTO {

std::uint32_t CalcWholeRenderTargetClearSize(const WholeRenderTargetClearOp&, CopySpaceBlock& block)
{
    return RecordNothing(block);
}

std::uint32_t EncodeWholeRenderTargetClear(const WholeRenderTargetClearOp&, const BlitMemory&, LayoutClient&)
{
    return 0;
}

std::uint32_t CalcRenderTargetClearKernelSize(const RenderTargetClearOp&, CopySpaceBlock& block)
{
    return RecordNothing(block);
}

std::uint32_t EncodeRenderTargetClearKernel(const RenderTargetClearOp&, const BlitMemory&, LayoutClient&)
{
    return 0;
}

}  // namespace VANTO
