// The hand-over of a list's tracked resources at close: each auxiliary record a resource has goes, with
// the list's handle, to the device's two resource-tracking objects.
#pragma once

#include "platform/ddi/DdiHandles.h"

namespace VANTO {

class Device;
class Resource;

// The resource code fills this with the resource's auxiliary records and the device's tracking objects.
void HandOverTrackedResource(Device& device, Resource& resource, platform::ddi::D3D12DDI_HCOMMANDLIST list);

}  // namespace VANTO
