// The adapter values heaps and resources read: bits of the capability word, a settings bit, the
// forced sample count of the control panel, a per-application switch and the runtime's adapter handle.
#pragma once

#include <cstdint>

namespace VANTO {

class Device;

// Capability word any of bits 2-4 with bit 5 clear: every allocation stays CPU reachable, so nothing
// is made CPU-inaccessible and the auxiliary surfaces of committed resources are cleared by the CPU.
bool CpuReachesAllMemory(const Device& device);
// Capability word bit 8: compression surfaces may stay on resources without their own allocation.
bool KeepsPlacedCompression(const Device& device);
// Settings word 928 bit 1: multisampled resources get no optimised clear value.
bool DiscardMsaaClearValues(const Device& device);
// Control-panel word 8.
std::uint32_t ForcedSampleCount(const Device& device);
// The per-application switch that keeps compression off placed resources.
bool NoPlacedSurfaceCompression(const Device& device);
// Record offset 4677: the runtime's adapter handle, passed to the layout library.
std::uint32_t RuntimeAdapterHandle(const Device& device);

}  // namespace VANTO
