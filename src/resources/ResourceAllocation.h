// What other subsystems read of a resource through its handle before the resource objects exist.
#pragma once

#include "platform/ddi/DdiHandles.h"

#include <cstdint>

namespace VANTO {

// The kernel allocation handle of a resource's main allocation; 0 when the handle holds no resource.
// The resource objects come with heaps and resources; until then every handle answers 0.
std::uint32_t ResourceKernelAllocation(platform::ddi::D3D12DDI_HRESOURCE resource);

}  // namespace VANTO
