// Buffer copies.
// Not built yet: the calculators leave their blocks all zero and the encoders write nothing.
#include "blit/Operations.h"
#include "blit/SpaceRules.h"

namespace VANTO {

std::uint32_t CalcLinearCopySize(const CopyParams&, CopySpaceBlock& block) { return RecordNothing(block); }

std::uint32_t EncodeLinearCopy(const CopyParams&, const BlitMemory&, LayoutClient&) { return 0; }

std::uint32_t CalcBufferCopySize(const CopyParams&, CopySpaceBlock& block) { return RecordNothing(block); }

std::uint32_t EncodeBufferCopy(const CopyParams&, const BlitMemory&, LayoutClient&) { return 0; }

}  // namespace VANTO
