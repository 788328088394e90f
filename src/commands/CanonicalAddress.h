// The marker write that some flush packets carry: when the adapter asks for it, the flush at `flush`
// also stores to the device's 4 KiB buffer (post-sync write, canonical address).
#pragma once

#include <cstdint>

namespace VANTO {

class Device;

// The adapter's marker switch and the packet's fields come with the command-list core; until then no
// flush is changed.
void ApplyCanonicalGpuAddress(const Device& device, std::uint32_t* flush);

}  // namespace VANTO
