// The hand-over of a list's tracked resources at close: each auxiliary record a resource has goes, with
// the list's handle, to the device's two resource-tracking objects.
#pragma once

#include "platform/ddi/DdiHandles.h"

namespace VANTO {

class Device;
class Resource;

// Each auxiliary record the resource has goes, with the list's handle, to the device's tracking object
// of that record (the first or the second).
void HandOverTrackedResource(Device& device, Resource& resource, platform::ddi::D3D12DDI_HCOMMANDLIST list);

}  // namespace VANTO
