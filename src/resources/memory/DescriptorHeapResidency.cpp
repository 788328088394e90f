// Descriptor heaps keep their storage in the views' code; until a heap holds GPU storage there is
// nothing of it to make resident.
#include "core/Exception.h"
#include "resources/memory/Residency.h"

namespace VANTO {

CollectedAllocation CollectDescriptorHeapAllocation(void* handleMemory)
{
    if (handleMemory == nullptr) {
        Throw(E_INVALIDARG);
    }
    return {};
}

}  // namespace VANTO
