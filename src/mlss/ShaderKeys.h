// Key blocks: the 16-byte header of the kernel's text followed by a class's parameter words.
#pragma once

#include "mlss/ShaderImpl.h"

#include <cstddef>
#include <cstdint>

namespace MLSS {

template <std::size_t N>
struct HeadedKey {
    KeyHeader header{};
    std::uint32_t words[N] = {};
};

template <std::size_t N>
void AnswerKey(const HeadedKey<N>& key, const void*& address, std::uint32_t& size)
{
    address = &key;
    size = sizeof key;
}

// Stores the low word of a 64-bit offset.
inline std::uint32_t LowWord(std::uint64_t v) { return std::uint32_t(v); }

}  // namespace MLSS
