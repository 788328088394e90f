// Until the passes are built no device part is initialised, so no resource part is ever eligible.
#include "resources/postprocess/ResourceInPlaceObjects.h"

namespace VANTO {

ResourceInPlaceObjectA* CreateResourceInPlaceObjectA(void*, platform::ddi::D3D12DDI_HRESOURCE,
                                                     const platform::ddi::D3D12DDIARG_CREATERESOURCE&,
                                                     DeviceInPlaceObjectA*)
{
    return nullptr;
}

ResourceInPlaceObjectB* CreateResourceInPlaceObjectB(void*, platform::ddi::D3D12DDI_HRESOURCE,
                                                     const platform::ddi::D3D12DDIARG_CREATERESOURCE&,
                                                     DeviceInPlaceObjectB*)
{
    return nullptr;
}

void DestroyResourceInPlaceObject(ResourceInPlaceObjectA*) {}

void DestroyResourceInPlaceObject(ResourceInPlaceObjectB*) {}

}  // namespace VANTO
