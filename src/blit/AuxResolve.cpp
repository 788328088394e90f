// The HiZ operation and the auxiliary-surface resolve.
// Not built yet: the calculators leave their blocks all zero and the encoders write nothing.
#include "blit/Operations.h"
#include "blit/SpaceRules.h"

namespace VANTO {

std::uint32_t CalcHizOpSize(const HizOpDescription&, CommandSpaceBlock& block) { return RecordNothing(block); }

std::uint32_t EncodeHizOp(const HizOpDescription&, const CommandPieceMemory&, LayoutClient&) { return 0; }

std::uint32_t CalcAuxResolveSize(const AuxResolveDescription&, CopySpaceBlock& block) { return RecordNothing(block); }

std::uint32_t EncodeAuxResolve(const AuxResolveDescription&, const BlitMemory&, LayoutClient&) { return 0; }

}  // namespace VANTO
