/*
 * Offers both auxiliary records of a resource to the device's trackers; record n goes to tracker
 * n, and a resource with neither record changes nothing.
 */
#include "commands/TrackedResources.h"

#include "commands/ResourceSurfaceFacts.h"
#include "entry/device/Device.h"

namespace VANTO {

void HandOverTrackedResource(Device& device, Resource& resource, platform::ddi::D3D12DDI_HCOMMANDLIST list)
{
    for (unsigned n = 0; n < 2; ++n) {
        if (const SurfaceRecord* record = TrackedAuxRecord(resource, n)) {
            device.Tracking().trackers[n].Take(*record, list);
        }
    }
}

}  // namespace VANTO
