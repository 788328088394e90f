// The kernel-based resolve.
// Not built yet: the calculators leave their blocks all zero and the encoders write nothing.
#include "blit/Operations.h"
#include "blit/SpaceRules.h"

namespace VANTO {

std::uint32_t CalcResolveKernelSize(const ResolveParams&, CopySpaceBlock& block) { return RecordNothing(block); }

std::uint32_t EncodeResolveKernel(const ResolveParams&, const BlitMemory&, LayoutClient&) { return 0; }

std::uint32_t EncodeResolveEntry(const ResolveParams&, const BlitMemory&, LayoutClient&) { return 0; }

}  // namespace VANTO
