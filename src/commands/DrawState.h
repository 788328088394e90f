// What the draw path keeps on a command list beside the fixed-function state: the topology the
// application set (applied again after internal work), where the last primitive went, and whether
// the render targets' sample-count field still waits for the bound pipeline's sample count.
#pragma once

#include "commands/ReservedSpace.h"

#include <cstdint>
#include <optional>

namespace VANTO {

struct DrawState {
    std::uint32_t topology = 0;                       // the D3D primitive topology, outside replay
    std::optional<ReservedSpace> primitiveLocation;   // the last primitive packet
    std::uint8_t sampleCountPending = 0;              // set by binding a pipeline with more than one sample
};

}  // namespace VANTO
