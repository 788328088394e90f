/*
 * Gathers resources, each once, as their transitions are recorded, then records the passes over
 * them into the same list and empties the set. The processing mark spans the run, so transitions
 * recorded by the passes add nothing to the set being walked.
 */
#include "commands/PostProcessing.h"

#include "commands/CommandList.h"
#include "entry/ddi/HandleLookup.h"
#include "entry/device/Device.h"
#include "resources/Resource.h"
#include "resources/postprocess/ResourceInPlaceObjects.h"

#include <algorithm>

namespace VANTO {

void PostProcessingSet::Insert(Resource* resource)
{
    // An insertion during the run could move the vector's storage under the loop in
    // RunPostProcessing.
    if (processing_ || std::find(resources_.begin(), resources_.end(), resource) != resources_.end()) {
        return;
    }
    resources_.push_back(resource);
}

PostProcessingSet::Processed::~Processed()
{
    // Also runs when a pass throws, so the list does not stay marked and refuse later resources.
    set_.resources_.clear();
    set_.processing_ = false;
}

void CollectForPostProcessing(CommandListRyl9& list, platform::ddi::D3D12DDI_HRESOURCE handle)
{
    if (handle.pDrvPrivate == nullptr) {
        return;
    }
    Resource* resource = ddi::ObjectInHandle(handle);
    const Device& device = list.GetDevice();
    // A part counts only while its own pass is enabled on the device; one such part is enough.
    if (resource != nullptr && ((resource->InPlaceObjectA() != nullptr && device.EnablePostProcessAa()) ||
                                (resource->InPlaceObjectB() != nullptr && device.EnableSharpen()))) {
        list.PostProcessing().Insert(resource);
    }
}

void RunPostProcessing(CommandListRyl9& list)
{
    PostProcessingSet& set = list.PostProcessing();
    if (!set.Flag() || set.Processing()) {
        return;
    }
    const PostProcessingSet::Processed processed(set);
    for (Resource* resource : set.Resources()) {
        // Anti-aliasing first: sharpening works on its result.
        if (ResourceInPlaceObjectA* part = resource->InPlaceObjectA()) {
            RunResourceInPlaceObject(*part, list.Handle());
        }
        if (ResourceInPlaceObjectB* part = resource->InPlaceObjectB()) {
            RunResourceInPlaceObject(*part, list.Handle());
        }
    }
}

}  // namespace VANTO
