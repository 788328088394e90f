// State the GPU reads through pointers, written beside the commands: 64-byte aligned blocks of the
// dynamic-state buffer and 68-byte blend-state records. Nothing is chained; callers fill the space.
#pragma once

#include "commands/StateBuffer.h"

#include <cstdint>

namespace VANTO {

inline constexpr std::uint32_t kDynamicStateAlignment = 64;
inline constexpr std::uint32_t kBlendStateBytes = 68;

// n bytes at the next 64-byte boundary of the buffer's current chunk, moving to a new chunk (by the
// padding plus n) when they do not fit.
ReservedSpace AllocateDynamicStateSpace(StateBuffer& buffer, std::uint32_t n);

// Copies a 68-byte blend-state record to the next 64-byte boundary of the blend-state buffer.
ReservedSpace CopyBlendState(StateBuffer& buffer, const void* source);

}  // namespace VANTO
