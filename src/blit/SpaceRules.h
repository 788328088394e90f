// How size calculators finish their blocks. Byte counts are worked out in 64 bits (per-draw sizes
// times counts taken from the caller's records), so no product can wrap; the finishing routine that
// ends every calculator stores them, or zeroes the whole block, so that nothing is reserved or
// recorded, when
// - their sum with the kernel code does not fit 32 bits, or
// - the operation needs a kernel and the chosen id has no record or no code (the ids without code,
//   or a selector that left the caller's id): drawing with no pixel shader would record a clear or
//   copy that does nothing.
#pragma once

#include "blit/SpaceBlock.h"

#include <cstdint>

namespace VANTO {

struct SpaceNeeds {
    std::uint64_t stateCommandBytes = 0;
    std::uint64_t pixelCommandBytes = 0;
    std::uint64_t drawCommandBytes = 0;
    std::uint64_t tailCommandBytes = 0;
    std::uint64_t bindingTableBytes = 0;
    std::uint64_t dynamicStateBytes = 0;
    std::uint64_t surfaceStateBytes = 0;
    std::uint64_t vertexDataBytes = 0;
};

enum class BlitKernelUse : std::uint8_t { None, Required };

// kernelId (and dispatchWidth) as the calculator left them; kernelCodeBytes becomes the record's
// code size, or stays as the caller zeroed it without a kernel.
void FinishSpaceBlock(CopySpaceBlock& block, const SpaceNeeds& needs, BlitKernelUse kernel);
void FinishSpaceBlock(CopySpaceBlock& block, const SpaceNeeds& needs) = delete;   // say whether it has a kernel
// The short forms store (and count) only the fields they have.
void FinishSpaceBlock(DepthClearSpaceBlock& block, const SpaceNeeds& needs);
void FinishSpaceBlock(CommandSpaceBlock& block, const SpaceNeeds& needs);

// The calculator of an operation that is not built yet: its block stays all zero, so the caller
// reserves and records nothing.
template <typename Block>
std::uint32_t RecordNothing(Block& block)
{
    block = Block{};
    return 0;
}

}  // namespace VANTO
