#include "commands/TrackedResources.h"

namespace VANTO {

void HandOverTrackedResource(Device&, Resource&, platform::ddi::D3D12DDI_HCOMMANDLIST) {}

}  // namespace VANTO
