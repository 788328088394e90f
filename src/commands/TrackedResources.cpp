#include "commands/TrackedResources.h"

namespace VANTO {

void HandOverTrackedResource(Device&, ResourceRyl9&, platform::ddi::D3D12DDI_HCOMMANDLIST) {}

}  // namespace VANTO
