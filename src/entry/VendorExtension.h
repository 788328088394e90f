// The vendor extension interface: applications write extension records into the CPU memory of an
// extension heap and unmap it; the record at the heap's start is recognised, answered in place or
// parked for the next create call on the calling thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace VANTO {

class Device;

// Called by UnmapHeap of an extension heap with the heap's device (may be null) and the start and size
// of its memory: reads the record there and writes its result; invalid records raise E_INVALIDARG,
// which ends the unmap call that handed them over.
void DispatchExtensionRequest(Device* device, void* record, std::size_t bytes);

}  // namespace VANTO
