// The copy dispatcher: which copy pair a copy runs.
// Not built yet: the calculators leave their blocks all zero and the encoders write nothing.
#include "blit/Operations.h"
#include "blit/SpaceRules.h"

namespace VANTO {

std::uint32_t CalcCopySize(const CopyParams&, CopySpaceBlock& block) { return RecordNothing(block); }

std::uint32_t SelectCopyRoutine(const CopyParams&, const BlitMemory&, LayoutClient&) { return 0; }

}  // namespace VANTO
