// The per-resource parts as resource creation, resource destruction and the command lists see them.
#include "resources/postprocess/ResourceInPlaceObjects.h"

#include "resources/postprocess/AntiAliasingPass.h"
#include "resources/postprocess/SharpeningPass.h"

namespace VANTO {

namespace pd = platform::ddi;

// The header's sizes let callers lay out the memory without seeing the classes. The first part's
// 200 bytes round up to 208, where the second begins, so a class that grew unnoticed would run
// into what follows it.
static_assert(sizeof(ResourceInPlaceObjectA) == kResourceInPlaceObjectASize);
static_assert(sizeof(ResourceInPlaceObjectB) == kResourceInPlaceObjectBSize);

ResourceInPlaceObjectA* CreateResourceInPlaceObjectA(void* memory, pd::D3D12DDI_HRESOURCE resource,
                                                     const pd::D3D12DDIARG_CREATERESOURCE& desc,
                                                     DeviceInPlaceObjectA* devicePart)
{
    return ResourceInPlaceObjectA::Create(memory, resource, desc, devicePart);
}

ResourceInPlaceObjectB* CreateResourceInPlaceObjectB(void* memory, pd::D3D12DDI_HRESOURCE resource,
                                                     const pd::D3D12DDIARG_CREATERESOURCE& desc,
                                                     DeviceInPlaceObjectB* devicePart)
{
    return ResourceInPlaceObjectB::Create(memory, resource, desc, devicePart);
}

// Null is accepted because creation answers null for a part that is not eligible. Only the object
// ends here; its memory stays with the resource.
void DestroyResourceInPlaceObject(ResourceInPlaceObjectA* part)
{
    if (part != nullptr) {
        ResourceInPlaceObjectA::Destroy(part);
    }
}

void DestroyResourceInPlaceObject(ResourceInPlaceObjectB* part)
{
    if (part != nullptr) {
        ResourceInPlaceObjectB::Destroy(part);
    }
}

// Takes a reference, so the caller must first have checked that creation gave a part. The device
// part does the recording and therefore has to outlive the resource's part.
void RunResourceInPlaceObject(ResourceInPlaceObjectA& part, pd::D3D12DDI_HCOMMANDLIST list)
{
    part.DevicePart().Run(part, list);
}

void RunResourceInPlaceObject(ResourceInPlaceObjectB& part, pd::D3D12DDI_HCOMMANDLIST list)
{
    part.DevicePart().Run(part, list);
}

}  // namespace VANTO
