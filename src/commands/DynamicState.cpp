/*
 * Reserves 64-byte aligned space in the buffer the caller passes; the blend-state variant also
 * fills it from source, which must hold 68 readable bytes.
 */
#include "commands/DynamicState.h"

#include <cstring>

namespace VANTO {

ReservedSpace AllocateDynamicStateSpace(StateBuffer& buffer, std::uint32_t n)
{
    return buffer.ReserveAligned(n, kDynamicStateAlignment);
}

ReservedSpace CopyBlendState(StateBuffer& buffer, const void* source)
{
    const ReservedSpace space = buffer.ReserveAligned(kBlendStateBytes, kDynamicStateAlignment);
    std::memcpy(space.cpuAddress, source, kBlendStateBytes);
    return space;
}

}  // namespace VANTO
