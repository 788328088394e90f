// Depth-stencil clears.
// Not built yet: the calculators leave their blocks all zero and the encoders write nothing.
#include "blit/Operations.h"
#include "blit/SpaceRules.h"

namespace VANTO {

std::uint32_t CalcFastDepthClearSize(const FastDepthClearOp&, CommandSpaceBlock& block) { return RecordNothing(block); }

std::uint32_t EncodeFastDepthClear(const FastDepthClearOp&, const CommandPieceMemory&) { return 0; }

std::uint32_t CalcDepthStencilClearSize(const DepthStencilClearOp&, DepthClearSpaceBlock& block)
{
    return RecordNothing(block);
}

std::uint32_t EncodeDepthStencilClear(const DepthStencilClearOp&, const DepthClearMemory&, LayoutClient&) { return 0; }

}  // namespace VANTO
