// Fields of the byte records exchanged with the compiler libraries: fixed offsets, often unaligned,
// little-endian as the target is.
#pragma once

#include <cstdint>
#include <cstring>

namespace VANTO {

template <typename T>
T ReadAt(const void* record, std::uint32_t offset)
{
    T value;
    std::memcpy(&value, static_cast<const std::uint8_t*>(record) + offset, sizeof value);
    return value;
}

template <typename T>
void WriteAt(void* record, std::uint32_t offset, T value)
{
    std::memcpy(static_cast<std::uint8_t*>(record) + offset, &value, sizeof value);
}

}  // namespace VANTO
