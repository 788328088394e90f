// The trait type the driver's class templates are instantiated over for this GPU generation.
#pragma once

namespace VANTO {

struct AdapterTraits_Ryl9 {};

}  // namespace VANTO
