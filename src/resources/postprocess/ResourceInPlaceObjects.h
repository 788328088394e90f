// The per-resource parts of the post-processing passes, built in the resource's handle memory behind
// the driver's 12 bytes: the anti-aliasing part (200 bytes, 208 counted in the private size) and the
// sharpening part (128 bytes) directly behind it.
#pragma once

#include "platform/ddi/ResourceArgs.h"

#include <cstdint>

namespace VANTO {

class DeviceInPlaceObjectA;
class DeviceInPlaceObjectB;
class ResourceInPlaceObjectA;
class ResourceInPlaceObjectB;

inline constexpr std::uint32_t kResourceInPlaceObjectASize = 200;
inline constexpr std::uint32_t kResourceInPlaceObjectAPrivateSize = 208;   // rounded up to 16
inline constexpr std::uint32_t kResourceInPlaceObjectBSize = 128;

// Each builds its part in memory and answers it when the part is eligible (the resource keeps it),
// or null when it is not (the part then tore itself down).
ResourceInPlaceObjectA* CreateResourceInPlaceObjectA(void* memory, platform::ddi::D3D12DDI_HRESOURCE resource,
                                                     const platform::ddi::D3D12DDIARG_CREATERESOURCE& desc,
                                                     DeviceInPlaceObjectA* devicePart);
ResourceInPlaceObjectB* CreateResourceInPlaceObjectB(void* memory, platform::ddi::D3D12DDI_HRESOURCE resource,
                                                     const platform::ddi::D3D12DDIARG_CREATERESOURCE& desc,
                                                     DeviceInPlaceObjectB* devicePart);
void DestroyResourceInPlaceObject(ResourceInPlaceObjectA* part);
void DestroyResourceInPlaceObject(ResourceInPlaceObjectB* part);

// Records the part's pass over its resource on the list, through its device part's tables.
void RunResourceInPlaceObject(ResourceInPlaceObjectA& part, platform::ddi::D3D12DDI_HCOMMANDLIST list);
void RunResourceInPlaceObject(ResourceInPlaceObjectB& part, platform::ddi::D3D12DDI_HCOMMANDLIST list);

}  // namespace VANTO
