#include "resources/ResourceAllocation.h"

namespace VANTO {

std::uint32_t ResourceKernelAllocation(platform::ddi::D3D12DDI_HRESOURCE) { return 0; }

}  // namespace VANTO
