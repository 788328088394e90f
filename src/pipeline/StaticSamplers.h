// Static samplers: the hardware sampler state of a root signature's static sampler, and the
// device's sampler-state heap (Device::SamplerStates()) that holds them: entries of 16 bytes,
// reserved 32-byte aligned in the heap's current block, which moves on to a larger block when full.
#pragma once

#include "commands/GrowthRule.h"
#include "commands/ReservedSpace.h"
#include "platform/ddi/RootSignatureArgs.h"
#include "resources/views/ViewDescriptors.h"

#include <cstdint>

namespace VANTO {

class BorderColorCache;
class Device;

inline constexpr std::uint32_t kSamplerStateBytes = 16;
inline constexpr std::uint32_t kSamplerStateAlignment = 32;

// A new block holds max(2 x needed, max(min(2 x the old size, 128 KiB), 4 KiB)) bytes.
static_assert(GrowthRules::kChunkRing.NewSize(10, 100000) == 131072 &&
              GrowthRules::kChunkRing.NewSize(10, 1000) == 4096 &&
              GrowthRules::kChunkRing.NewSize(70000, 4096) == 140000 &&
              GrowthRules::kChunkRing.NewSize(100, 8192) == 16384);

// Encoded as a sampler of the same filter, address modes, bias, anisotropy, comparison and LOD range,
// under the adapter's forced anisotropy and bias clamp; no border-colour address yet.
void EncodeStaticSampler(const Device& device, const platform::ddi::D3D12DDI_STATIC_SAMPLER_DESC& description,
                         SamplerState& state);

// Any address mode is border: the sampler reads a border colour.
bool StaticSamplerReadsBorderColor(const platform::ddi::D3D12DDI_STATIC_SAMPLER_DESC& description);

// count x 16 bytes at the next 32-byte boundary of the heap's current block (the CPU pointer is null
// when the block has no CPU mapping). E_OUTOFMEMORY when the heap cannot grow.
ReservedSpace ReserveSamplerStateEntries(BorderColorCache& heap, std::uint32_t count);

// Moves the heap on to its next block, one of at least `bytes` bytes.
void GrowStateHeap(BorderColorCache& heap, std::uint32_t bytes);

}  // namespace VANTO
