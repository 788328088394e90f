// What the draw path keeps on a command list beside the fixed-function and recording state: the
// topology the application set, applied again after internal work.
#pragma once

#include <cstdint>

namespace VANTO {

struct DrawState {
    std::uint32_t topology = 0;   // the D3D primitive topology, outside replay
};

}  // namespace VANTO
