// The size in bytes of each DDI table the runtime asks the driver to fill, as the runtime defines its
// tables for a negotiated version. The command-list tables of both variants have one size.
#pragma once

#include <cstdint>

namespace platform::runtime {

// 0 for a table type the runtime does not have.
std::uint32_t DdiTableSize(std::uint32_t tableType, std::uint64_t version);

// The table types the runtime fills after creating a device.
inline constexpr std::uint32_t kDdiTableTypes[] = {0, 1, 2, 3, 8, 9, 20};

}  // namespace platform::runtime
