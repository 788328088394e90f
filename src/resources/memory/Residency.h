// Residency requests: each pageable object becomes the kernel allocation that backs it; the layout
// library hears which layout objects are affected (offers and reclaims excepted); the allocations go to
// the runtime's core-layer residency, offer and reclaim callbacks in batches of at most 16.
#pragma once

#include "core/Core.h"
#include "platform/ddi/ResourceArgs.h"

#include <cstdint>

namespace VANTO {

class Device;
class ResourceInfo;

inline constexpr std::uint32_t kResidencyBatchSize = 16;

struct CollectedAllocation {
    std::uint32_t allocation = 0;   // 0: nothing to make resident
    ResourceInfo* layout = nullptr;
};

// One pageable object's allocation and layout object; a bad entry is E_INVALIDARG.
CollectedAllocation CollectResourceAllocations(const platform::ddi::D3D12DDI_PAGEABLE_OBJECT& entry);
// The descriptor heaps' part of the collection (shader-visible heaps only).
CollectedAllocation CollectDescriptorHeapAllocation(void* handleMemory);

// Device::MakeResident: 0, or E_PENDING with the paging fence value stored and the pending word set.
// When one call needs several batches, a batch that completes at once leaves a fence value and pending
// word that an earlier batch stored, and the call answers E_PENDING, so the runtime waits for it.
HRESULT MakeResident(Device& device, platform::ddi::D3D12DDIARG_MAKERESIDENT_0001& args);
// Device::Evict: 0 or E_PENDING, the last batch's answer.
HRESULT Evict(Device& device, const platform::ddi::D3D12DDIARG_EVICT& args);

// OfferResources: the allocations go to the runtime's offer callback 16 at a time with the priority; a
// batch answered E_PENDING counts as offered, any other failure is thrown. Answers S_OK.
HRESULT OfferResources(Device& device, const platform::ddi::D3D12DDIARG_OFFERRESOURCES& args);
// ReclaimResources: the same through the reclaim callback with the first paging queue; the fence value
// and pending word as MakeResident keeps them, and each allocation's result at its object's index when
// the results array is given. Answers S_OK; failures are thrown.
HRESULT ReclaimResources(Device& device, platform::ddi::D3D12DDIARG_RECLAIMRESOURCES& args);

}  // namespace VANTO
