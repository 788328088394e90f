// The blit engine's precompiled pixel-shader kernels, by kernel id. 201 of the 362 ids have a
// record: 67 kernels, each built for 8-, 16- and 32-pixel dispatch. Sixteen records have no code.
#pragma once

#include "blit/SpaceBlock.h"

#include <array>
#include <cstdint>

namespace VANTO {

namespace BlitDispatch {
inline constexpr std::uint32_t Simd32 = 1;
inline constexpr std::uint32_t Simd16 = 2;
inline constexpr std::uint32_t Simd8 = 3;
}  // namespace BlitDispatch

struct BlitKernelRecord {
    std::uint32_t dispatchWidth;   // BlitDispatch
    const unsigned char* code;     // null for the records without code
    std::uint32_t codeSize;        // a multiple of 64, at most 8192
    std::uint32_t grfStart;        // first register of the constant and set-up payload (3DSTATE_PS DW7 22:16)
};
static_assert(sizeof(BlitKernelRecord) == 16);

using BlitKernelTableArray = std::array<const BlitKernelRecord*, kBlitKernelCount>;

// Null entries for the ids without a record.
const BlitKernelTableArray& BlitKernelTable();

// The record of an id; null for an id without one and for ids of kBlitKernelCount and above.
const BlitKernelRecord* FindBlitKernel(std::uint32_t kernelId);

// The kernel's code size; 0 for an id without a record or without code.
std::uint32_t BlitKernelCodeSize(std::uint32_t kernelId);

}  // namespace VANTO
