// UAV clears.
// Not built yet: the calculators leave their blocks all zero and the encoders write nothing.
#include "blit/Operations.h"
#include "blit/SpaceRules.h"

namespace VANTO {

std::uint32_t CalcUavClearSize(const UavClearDescription&, CopySpaceBlock& block) { return RecordNothing(block); }

std::uint32_t EncodeUavClearUint(const UavClearDescription&, const std::uint32_t (&)[4], const BlitMemory&,
                                 LayoutClient&)
{
    return 0;
}

std::uint32_t EncodeUavClearFloat(const UavClearDescription&, const float (&)[4], const BlitMemory&, LayoutClient&)
{
    return 0;
}

}  // namespace VANTO
