// What a list keeps of the compute kernels it launched: the interface-descriptor block in use and its
// last entry, and the dispatch data the last dispatch wrote, reused while nothing it copied changes.
#pragma once

#include "commands/ReservedSpace.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace VANTO {

struct ComputeKernelState {
    std::optional<ReservedSpace> descriptorBlock;   // 16 entries of 32 bytes
    std::uint32_t descriptorIndex = 0;              // the entry written last
    std::byte* lastCrossThreadData = nullptr;       // null when the last dispatch data had none
    std::uint64_t dispatchDataAddress = 0;
};

}  // namespace VANTO
