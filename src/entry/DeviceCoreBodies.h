// The device-core bodies of formats and multisampling, mip packing, offer and reclaim, the node map and
// the allocation handle, state objects, the background-processing mode, sampler-feedback views and the
// constant answers of the newer slots. Each takes the device (the entry layer checked its handle) and
// the DDI's remaining arguments; the table row says whether the video DLL's entry of the slot follows.
#pragma once

#include "core/Core.h"
#include "platform/ddi/DdiHandles.h"

#include <cstddef>
#include <cstdint>

namespace VANTO {

class Device;

namespace ddi {

// ---- Formats, multisampling and mip packing ----
// Formats 1 to 115; the application profile's widening switch adds typed UAV loads and stores to a few.
void CheckFormatSupport(Device& device, std::uint32_t format, std::uint32_t* support);
void CheckMultisampleQualityLevels(Device& device, std::uint32_t format, std::uint32_t sampleCount, std::uint32_t flags,
                                   std::uint32_t* levels);
void GetMipPacking(Device& device, platform::ddi::D3D12DDI_HRESOURCE resource, std::uint32_t* packedMips,
                   std::uint32_t* tiles);

// ---- Offer and reclaim, adapter mask, present data, node map, allocation handle ----
HRESULT OfferResourcesBody(Device& device, const void* args);
HRESULT ReclaimResourcesBody(Device& device, void* args);
std::uint32_t GetImplicitPhysicalAdapterMask(Device& device) noexcept;                    // 0
std::uint32_t GetPresentPrivateDriverDataSize(Device& device, const void* args) noexcept;  // 0
// Node 0 is the device's; the other n - 1 entries name no node.
void QueryNodeMap(Device& device, std::uint32_t count, std::uint32_t* map);
std::uint32_t CheckResourceAllocationHandle(Device& device, platform::ddi::D3D12DDI_HRESOURCE resource);

// ---- State objects: a StateObjectRecord of the description's type and hash ----
std::size_t AddToStateObjectPrivateSize(Device& device, const void* args) noexcept;   // 32
HRESULT CreateStateObject(Device& device, const void* desc, platform::ddi::D3D12DDI_HSTATEOBJECT handle,
                          platform::ddi::D3D12DDI_HRTSTATEOBJECT runtimeHandle);
// The description's fourth field names the state object it grows, whose hash joins the new one's.
HRESULT AddToStateObject(Device& device, const void* desc, platform::ddi::D3D12DDI_HSTATEOBJECT handle,
                         platform::ddi::D3D12DDI_HRTSTATEOBJECT runtimeHandle);
void DestroyStateObject(Device& device, platform::ddi::D3D12DDI_HSTATEOBJECT handle);
// No identifiers, stack sizes or matching identifiers of the driver's own.
std::uint32_t CheckDriverMatchingIdentifier(Device& device, std::uint32_t dataType, const void* identifier) noexcept;
const void* GetShaderIdentifier(Device& device, platform::ddi::D3D12DDI_HSTATEOBJECT, const char16_t*) noexcept;
std::uint64_t GetShaderStackSize(Device& device, platform::ddi::D3D12DDI_HSTATEOBJECT, const char16_t*) noexcept;
std::uint64_t GetPipelineStackSize(Device& device, platform::ddi::D3D12DDI_HSTATEOBJECT) noexcept;

// ---- Background processing and sampler feedback ----
HRESULT SetBackgroundProcessingMode(Device& device, std::uint32_t mode, std::uint32_t measurementsAction, void* event);
// The destination receives the feedback resource as a 2D surface (a null resource: the null surface).
void CreateSamplerFeedbackUnorderedAccessView(Device& device, platform::ddi::D3D12DDI_HRESOURCE targeted,
                                              platform::ddi::D3D12DDI_HRESOURCE feedback,
                                              platform::ddi::D3D12DDI_CPU_DESCRIPTOR_HANDLE destination);

}  // namespace ddi
}  // namespace VANTO
