// What a blit operation asks its caller to reserve (the space blocks, filled by a size calculator)
// and what the caller hands its encoder back (the memory records of the reserved areas).
#pragma once

#include <cstddef>
#include <cstdint>

namespace VANTO {

// Kernel ids index the blit kernel table; an id at or above this names no kernel.
inline constexpr std::uint32_t kBlitKernelCount = 362;

// The packet-only depth operations: the four command pieces alone.
struct CommandSpaceBlock {
    std::uint32_t stateCommandBytes = 0;   // piece 0: the pipeline template
    std::uint32_t pixelCommandBytes = 0;   // piece 1: the pixel-stage template
    std::uint32_t drawCommandBytes = 0;    // piece 2: per-draw bytes times the draws
    std::uint32_t tailCommandBytes = 0;    // piece 3: the closing packets
};
static_assert(sizeof(CommandSpaceBlock) == 16);

// The depth-stencil clear: the four pieces, then dynamic state and vertex data.
struct DepthClearSpaceBlock : CommandSpaceBlock {
    std::uint32_t dynamicStateBytes = 0;
    std::uint32_t vertexDataBytes = 0;
};
static_assert(sizeof(DepthClearSpaceBlock) == 24);

// Every other operation.
struct CopySpaceBlock : CommandSpaceBlock {
    std::uint32_t bindingTableBytes = 0;   // 32 per draw
    std::uint32_t dynamicStateBytes = 0;   // 256
    std::uint32_t surfaceStateBytes = 0;   // 64 per surface and draw
    std::uint32_t vertexDataBytes = 0;     // 96 per rectangle
    std::uint32_t kernelCodeBytes = 0;     // code size of the chosen kernel; 0 without one
    std::uint32_t kernelId = 0;            // the chosen kernel
    std::uint32_t dispatchWidth = 0;       // set by the caller: 0 automatic, 1 SIMD32, 2 SIMD16, 3 SIMD8
};
static_assert(sizeof(CopySpaceBlock) == 44);

// One reserved area: where the CPU writes it (null without a CPU mapping, or when nothing was
// reserved) and where the GPU finds it.
struct BlitArea {
    std::byte* cpu = nullptr;
    std::uint64_t address = 0;   // a GPU address, or an offset in the surface-state heap (see below)
};

// The four command pieces, in the command buffer one after another (null: not reserved).
struct CommandPieceMemory {
    std::byte* commandPieces[4] = {};
};

struct DepthClearMemory : CommandPieceMemory {
    BlitArea dynamicState;
    BlitArea vertexData;
};

struct BlitMemory : CommandPieceMemory {
    BlitArea surfaceStates;    // address: offset in the surface-state heap
    BlitArea dynamicState;     // GPU address
    BlitArea vertexData;       // GPU address
    BlitArea kernelCode;       // GPU address
    BlitArea bindingTables;    // address: offset in the surface-state heap
    std::uint32_t kernelId = 0;   // copied from the space block
};

}  // namespace VANTO
