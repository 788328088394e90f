// What a list keeps of the metacommand kernels it launched: the media state the last one left (its
// front-end state, its descriptor load and its 8-entry descriptor array with the entry written last)
// and the count of dispatches the instrumentation tool saw. A run of compatible kernels shares them;
// entering the metacommand mode (the recording state's metaCommandEntered) starts a new setup.
#pragma once

#include "commands/ReservedSpace.h"

#include <cstdint>
#include <optional>

namespace VANTO {

struct MlDispatchCache {
    std::optional<ReservedSpace> lastFrontEndState;
    std::optional<ReservedSpace> lastDescriptorLoad;
    std::optional<ReservedSpace> descriptorArray;   // 8 entries of 32 bytes
    std::uint32_t descriptorIndex = 0;              // the entry written last
    std::uint64_t hookCalls = 0;                    // dispatches the tool's hook was called for
};

}  // namespace VANTO
