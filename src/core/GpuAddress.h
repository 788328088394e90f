// GPU virtual addresses: 48 significant bits, kept in hardware records in canonical form.
#pragma once

#include <cstdint>

namespace VANTO {

// Sign-extends from bit 47.
constexpr std::uint64_t CanonicalGpuAddress(std::uint64_t address)
{
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(address << 16) >> 16);
}

static_assert(CanonicalGpuAddress(0x0000800000000000ull) == 0xFFFF800000000000ull);
static_assert(CanonicalGpuAddress(0xFFFF7FFFFFFFFFFFull) == 0x00007FFFFFFFFFFFull);

}  // namespace VANTO
