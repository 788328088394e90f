// Texture-region and whole-resource copies.
// Not built yet: the calculators leave their blocks all zero and the encoders write nothing.
#include "blit/Operations.h"
#include "blit/SpaceRules.h"

namespace VANTO {

std::uint32_t CalcTextureRegionCopySize(const CopyParams&, CopySpaceBlock& block) { return RecordNothing(block); }

std::uint32_t EncodeTextureRegionCopy(const CopyParams&, const BlitMemory&, LayoutClient&) { return 0; }

std::uint32_t CalcResourceCopySize(const CopyParams&, CopySpaceBlock& block) { return RecordNothing(block); }

std::uint32_t EncodeResourceCopy(const CopyParams&, const BlitMemory&, LayoutClient&) { return 0; }

}  // namespace VANTO
