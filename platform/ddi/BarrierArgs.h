// The resource barriers of the newer ResourceBarrier form (interface 0xC0014 on, 32 bytes in the 32-bit
// layout) and of the older one (24 bytes), and the resource-state bits the driver names.
#pragma once

#include "platform/ddi/DdiHandles.h"

#include <cstddef>
#include <cstdint>

namespace platform::ddi {

namespace BarrierType {
inline constexpr std::uint32_t Transition = 0;
inline constexpr std::uint32_t Aliasing = 1;
inline constexpr std::uint32_t UnorderedAccess = 2;
inline constexpr std::uint32_t Type3 = 3;   // newer form only: a resource named by its first field
}  // namespace BarrierType

namespace BarrierFlag {
inline constexpr std::uint32_t BeginOnly = 0x1;
inline constexpr std::uint32_t EndOnly = 0x2;
}  // namespace BarrierFlag

// D3D12DDI_RESOURCE_STATES.
namespace ResourceState {
inline constexpr std::uint32_t Common = 0;   // also the present state
inline constexpr std::uint32_t UnorderedAccess = 0x8;
inline constexpr std::uint32_t NonPixelShaderResource = 0x40;
}  // namespace ResourceState

inline constexpr std::uint32_t kAllSubresources = 0xFFFFFFFF;

struct D3D12DDI_RESOURCE_TRANSITION_BARRIER {
    D3D12DDI_HRESOURCE hResource;
    std::uint32_t Subresource;
    std::uint32_t StateBefore;
    std::uint32_t StateAfter;
};

struct D3D12DDI_RESOURCE_UAV_BARRIER {
    D3D12DDI_HRESOURCE hResource;
};

struct D3D12DDI_RESOURCE_BARRIER {
    std::uint32_t Type;
    std::uint32_t Flags;   // bit 0 begin-only, bit 1 end-only
    union {
        D3D12DDI_RESOURCE_TRANSITION_BARRIER Transition;
        D3D12DDI_RESOURCE_UAV_BARRIER UAV;
        std::uint32_t Words[6];
    };
};
static_assert(sizeof(D3D12DDI_RESOURCE_BARRIER) == 32);
static_assert(offsetof(D3D12DDI_RESOURCE_BARRIER, Transition.StateAfter) == 20);

// The older form: the same fields without the trailing words.
struct D3D12DDI_RESOURCE_BARRIER_LEGACY {
    std::uint32_t Type;
    std::uint32_t Flags;
    union {
        D3D12DDI_RESOURCE_TRANSITION_BARRIER Transition;
        D3D12DDI_RESOURCE_UAV_BARRIER UAV;
    };
};
static_assert(sizeof(D3D12DDI_RESOURCE_BARRIER_LEGACY) == 24);

}  // namespace platform::ddi
