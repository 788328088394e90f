// The tile copy.
// Not built yet: the calculators leave their blocks all zero and the encoders write nothing.
#include "blit/Operations.h"
#include "blit/SpaceRules.h"

namespace VANTO {

std::uint32_t CalcTileCopySize(const TileCopyParams&, CopySpaceBlock& block) { return RecordNothing(block); }

std::uint32_t EncodeTileCopy(const TileCopyParams&, const BlitMemory&, LayoutClient&) { return 0; }

}  // namespace VANTO
