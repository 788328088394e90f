// Address arithmetic shared by the pools and the acquisition flavours.
#pragma once

#include "core/Exception.h"
#include "resources/memory/ChunkPool.h"
#include "resources/memory/DeviceMemoryContext.h"

#include <cstdint>

namespace VANTO {

// CPU addresses stand in for GPU addresses sign-extended to 64 bits, as the 32-bit runtime forms them.
inline std::uint64_t SignExtendCpuAddress(std::uint32_t address)
{
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int32_t>(address)));
}

// A size rounded up to a power-of-two multiple; a size that no u32 can hold rounded is out of memory,
// never a silently empty chunk.
inline std::uint32_t RoundUpOrThrow(std::uint32_t size, std::uint32_t multiple)
{
    const std::uint64_t rounded = (std::uint64_t{size} + multiple - 1) & ~std::uint64_t{multiple - 1};
    if (rounded > 0xFFFFFFFFull) {
        Throw(E_OUTOFMEMORY);
    }
    return static_cast<std::uint32_t>(rounded);
}

struct PoolWindowRange {
    std::uint64_t base = 0;
    std::uint64_t size = ~std::uint64_t{0};
};

// Adapter address ranges that serve the pools' windows.
constexpr unsigned kFirstRangeIndex = 6;
constexpr unsigned kStateRangeIndex = 8;

PoolWindowRange WindowOf(DeviceMemoryContext* device, PoolWindow window);

}  // namespace VANTO
