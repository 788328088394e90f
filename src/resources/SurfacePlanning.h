// Surface planning: a resource description becomes the layout requests of its surfaces, their layout
// objects, offsets and sizes, and the resource's allocation information.
#pragma once

#include "resources/Resource.h"
#include "resources/ResourceRecords.h"

#include <cstdint>

namespace VANTO {

class Device;

// The kept form: fills the resource's surface records, auxiliary mask, CPU-accessible byte and
// allocation information. A failure after the main layout exists releases what was made and is
// thrown; a main layout the library cannot make leaves the main record empty.
void PlanResourceSurfaces(ResourceRyl9& resource, const ResourceDescription& desc, Device& device, bool reserved,
                          bool cpuNotAvailable, std::uint32_t protectionValue, bool sessionGiven);

// The temporary form of the allocation-info query: the allocation information alone, planned on
// throw-away layout objects for the given optimisation flags. All zero when the main layout cannot
// be made.
AllocationInfoRecord PlanTemporaryAllocationInfo(Device& device, const ResourceDescription& desc,
                                                 std::uint32_t optimisationFlags);

}  // namespace VANTO
