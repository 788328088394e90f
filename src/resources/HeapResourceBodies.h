// The implementations of the heap and resource DDIs of the device-core table, as the entry bodies
// call them: the device first, then the DDI's remaining arguments. The forms that depend on the
// table's layout take their description layout or slot as a template argument.
#pragma once

#include "core/Core.h"
#include "platform/ddi/DeviceShapes.h"
#include "resources/ResourceRecords.h"

#include <cstdint>

namespace VANTO {

class Device;

// The two private sizes in one value: the heap's in the low half, the resource's in the high half.
constexpr std::uint64_t PackPrivateSizes(std::uint32_t heap, std::uint32_t resource)
{
    return (std::uint64_t{resource} << 32) | heap;
}

std::uint64_t CalcPrivateHeapAndResourceSizes(Device& device, const void* heapDesc, const void* resourceDesc,
                                              platform::ddi::D3D12DDI_HPROTECTEDRESOURCESESSION session);
std::uint64_t CalcPrivateHeapAndResourceSizesLegacy(Device& device, const void* heapDesc, const void* resourceDesc);
// Slot 59 of interfaces 0xC001E to 0xC003C: the legacy body, then the video DLL.
std::uint64_t CalcPrivateHeapAndResourceSizesLegacyThenVideo(Device& device, const void* heapDesc,
                                                             const void* resourceDesc,
                                                             platform::ddi::D3D12DDI_HPROTECTEDRESOURCESESSION session);

template <DescriptionLayout Layout>
HRESULT CreateHeapAndResource(Device& device, const void* heapDesc, platform::ddi::D3D12DDI_HHEAP heap,
                              platform::ddi::D3D10DDI_HRTRESOURCE runtimeResource, const void* resourceDesc,
                              const void* clearValue, platform::ddi::D3D12DDI_HPROTECTEDRESOURCESESSION session,
                              platform::ddi::D3D12DDI_HRESOURCE resource);
HRESULT CreateHeapAndResourceLegacy(Device& device, const void* heapDesc, platform::ddi::D3D12DDI_HHEAP heap,
                                    platform::ddi::D3D10DDI_HRTRESOURCE runtimeResource, const void* resourceDesc,
                                    const void* clearValue, platform::ddi::D3D12DDI_HRESOURCE resource);
void DestroyHeapAndResource(Device& device, platform::ddi::D3D12DDI_HHEAP heap, platform::ddi::D3D12DDI_HRESOURCE resource);

template <unsigned Slot>
HRESULT MapHeap(Device& device, platform::ddi::D3D12DDI_HHEAP heap, void** data);
template <unsigned Slot>
void UnmapHeap(Device& device, platform::ddi::D3D12DDI_HHEAP heap);

template <unsigned Slot>
HRESULT MakeResidentBody(Device& device, void* args);
HRESULT EvictBody(Device& device, const void* args);

template <unsigned Slot>
std::uint64_t CalcPrivateOpenedHeapAndResourceSizes(Device& device, const void* open,
                                                    platform::ddi::D3D12DDI_HPROTECTEDRESOURCESESSION session);
template <unsigned Slot>
std::uint64_t CalcPrivateOpenedHeapAndResourceSizesLegacy(Device& device, const void* open);
HRESULT OpenHeapAndResource(Device& device, const void* open, platform::ddi::D3D12DDI_HHEAP heap,
                            platform::ddi::D3D10DDI_HRTRESOURCE runtimeResource, platform::ddi::D3D12DDI_HPROTECTEDRESOURCESESSION session,
                            platform::ddi::D3D12DDI_HRESOURCE resource);
HRESULT OpenHeapAndResourceLegacy(Device& device, const void* open, platform::ddi::D3D12DDI_HHEAP heap,
                                  platform::ddi::D3D10DDI_HRTRESOURCE runtimeResource, platform::ddi::D3D12DDI_HRESOURCE resource);

// Handle-memory sizes of the private objects.
inline constexpr std::uint32_t kPrivateObjectSize = 12;
inline constexpr std::uint32_t kOpenedHeapPrivateSize = 96;
inline constexpr std::uint32_t kOpenedResourcePrivateSize = 1264;

}  // namespace VANTO
