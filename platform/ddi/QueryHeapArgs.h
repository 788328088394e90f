// The runtime's query-heap creation arguments, in the 32-bit layout.
#pragma once

#include "platform/ddi/DdiTypes.h"

#include <cstdint>

namespace platform::ddi {

// D3D12DDI_QUERY_HEAP_TYPE: 0 occlusion, 1 timestamp, 2 pipeline statistics, 3 stream output,
// 4 video decode statistics, 5 copy-queue timestamp, 6 (unused), 7 pipeline statistics with more stages.
struct D3D12DDIARG_CREATE_QUERY_HEAP {
    std::uint32_t Type;
    std::uint32_t Count;
    std::uint32_t NodeMask;
};
static_assert(sizeof(D3D12DDIARG_CREATE_QUERY_HEAP) == 12);

}  // namespace platform::ddi
