// The translation tables of the state encoders: a runtime enumeration value indexes the table of its
// hardware codes; values the table does not reach encode as the given fallback.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace VANTO {

template <std::size_t N>
constexpr std::uint32_t TableCode(const std::array<std::uint32_t, N>& table, std::uint32_t value,
                                  std::uint32_t outside = 0)
{
    return value < N ? table[value] : outside;
}

}  // namespace VANTO
