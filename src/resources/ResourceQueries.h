// Queries about heaps and resources that already exist: where a subresource lies, the recorded
// allocation information, the GPU virtual address, the GPU memory blocks an object owns, and a
// resource encoded as a plain two-dimensional surface.
#pragma once

#include "core/Core.h"
#include "platform/ddi/ResourceArgs.h"
#include "resources/Resource.h"

#include <cstdint>

namespace VANTO {

class Device;
struct SurfaceState;

void CheckSubresourceInfo(Device& device, platform::ddi::D3D12DDI_HRESOURCE resource, std::uint32_t subresource,
                          void* info);
void CheckExistingResourceAllocationInfo(Device& device, platform::ddi::D3D12DDI_HRESOURCE resource, void* info);
// The interfaces 0xC0002 and 0xC000A: the 56-byte record and the allocation handle.
void CheckExistingResourceAllocationInfoLegacy(Device& device, platform::ddi::D3D12DDI_HRESOURCE resource, void* info,
                                               std::uint32_t* allocation);
// Sign-extended from bit 47.
std::uint64_t CheckResourceVirtualAddress(Device& device, platform::ddi::D3D12DDI_HRESOURCE resource);
// Count, then fill: with both arrays null and both counts 0 the counts receive the numbers of records;
// otherwise each given array is filled up to its count and each count receives what was written.
void GetDebugAllocationInfo(Device& device, void* handle, std::uint32_t handleType, std::uint32_t* rangeCount,
                            void* ranges, std::uint32_t* allocationCount, void* allocations);

// The null surface state, or the resource as a 2D surface of its main layout.
void EncodeResourceSurfaceState2D(SurfaceState& state, const Resource* resource);

}  // namespace VANTO
