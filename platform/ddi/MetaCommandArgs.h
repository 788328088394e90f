// The records the metacommand enumerations write into the runtime's arrays, in the 32-bit layout.
#pragma once

#include "platform/ddi/DdiHandles.h"

#include <cstddef>
#include <cstdint>

namespace platform::ddi {

// One metacommand the driver offers. The dirty-state words are D3D12DDI_GRAPHICS_STATES bits: what
// running the metacommand overwrites.
struct D3D12DDI_META_COMMAND_DESC {
    GUID Id;
    const char16_t* Name;
    std::uint32_t InitializationDirtyState;
    std::uint32_t ExecutionDirtyState;
};
static_assert(sizeof(D3D12DDI_META_COMMAND_DESC) == 28 && offsetof(D3D12DDI_META_COMMAND_DESC, Name) == 16 &&
              offsetof(D3D12DDI_META_COMMAND_DESC, ExecutionDirtyState) == 24);

// D3D12DDI_META_COMMAND_PARAMETER_STAGE.
namespace MetaCommandStage {
inline constexpr std::uint32_t Creation = 0;
inline constexpr std::uint32_t Initialization = 1;
inline constexpr std::uint32_t Execution = 2;
}  // namespace MetaCommandStage

// One parameter of a stage: Type is D3D12DDI_META_COMMAND_PARAMETER_TYPE (0 FLOAT, 1 UINT64, 4 a GPU
// descriptor handle of a CBV/SRV/UAV heap), Flags 1 input, 2 output, 3 both, and the resource state
// a buffer parameter must be in.
struct D3D12DDI_META_COMMAND_PARAMETER_DESC {
    const char16_t* Name;
    std::uint32_t Type;
    std::uint32_t Flags;
    std::uint32_t RequiredResourceState;
};
static_assert(sizeof(D3D12DDI_META_COMMAND_PARAMETER_DESC) == 16 &&
              offsetof(D3D12DDI_META_COMMAND_PARAMETER_DESC, RequiredResourceState) == 12);

}  // namespace platform::ddi
