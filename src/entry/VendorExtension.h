// The vendor extension interface: applications write extension records into the CPU memory of an
// extension heap and unmap it; the record at the heap's start is recognised, answered in place or
// parked for the next create call on the calling thread.
#pragma once

#include <cstdint>

namespace VANTO {

class Device;

// Reads the record at the start of an extension heap's memory and writes its result; invalid records
// raise E_INVALIDARG, which ends the unmap call that handed them over.
void DispatchExtensionRequest(Device* device, std::uint8_t* record);

}  // namespace VANTO
