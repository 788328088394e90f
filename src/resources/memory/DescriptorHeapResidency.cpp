// The descriptor heaps' part of residency: a shader-visible heap's chunk, as the heap answers it.
#include "core/Exception.h"
#include "entry/ddi/HandleLookup.h"
#include "resources/memory/Residency.h"
#include "resources/views/DescriptorHeap.h"

namespace VANTO {

CollectedAllocation CollectDescriptorHeapAllocation(void* handleMemory)
{
    if (handleMemory == nullptr) {
        Throw(E_INVALIDARG);
    }
    const DescriptorHeapAllocation heap =
        GetExistingObject(platform::ddi::D3D12DDI_HDESCRIPTORHEAP{handleMemory}).ResidencyAllocation();
    return {heap.allocation, heap.layout};
}

}  // namespace VANTO
