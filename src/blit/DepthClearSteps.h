// What the two depth-stencil clears read of a view's prebuilt packets (its 3DSTATE_DEPTH_BUFFER,
// 3DSTATE_STENCIL_BUFFER and 3DSTATE_HIER_DEPTH_BUFFER), and the rules they share with the HiZ
// operation.
#pragma once

#include "blit/OperationRecords.h"
#include "resources/views/ViewDescriptors.h"

#include <cstdint>

namespace VANTO {

// The slices of a depth-stencil view: its render-target extent (DW7 31:21) + 1 from its first slice
// (DW5 20:10).
struct DepthViewSlices {
    std::uint32_t first = 0;
    std::uint32_t count = 0;
};
DepthViewSlices DepthViewSlicesOf(const std::uint32_t* depthBufferPacket);

// 3DSTATE_SAMPLE_MASK of the draw-based clear: 0x1, 0xF, 0xF, 0xFF and 0xFFFF for 1, 2, 4, 8 and 16
// samples, any other count 0.
std::uint32_t DepthClearSampleMask(std::uint32_t samples);

// 3DSTATE_WM_HZ_OP DW4: the mask of every sample, (1 << samples) - 1.
std::uint32_t HizSampleMask(std::uint32_t samples);

// Stencil is cleared only where asked and the view's stencil packet is enabled (DW1 bit 31).
bool StencilPacketEnabled(const std::uint32_t* stencilPacket);
bool ClearsStencil(std::uint32_t clearFlags, const std::uint32_t* stencilPacket);

// Rectangles were given (a null list or a count of 0 clears the whole mip level).
inline bool HasClearRects(const BlitRect* rects, std::uint32_t count) { return rects != nullptr && count != 0; }

// PIPE_CONTROL DW2-3 of the depth clears: the post-sync address sign-extended from bit 47, DW2
// keeping its bits 1:0.
void SetCanonicalPipeControlAddress(std::uint32_t* pipeControl, std::uint64_t address);

// Bits of the view's packets the clears set.
namespace DepthPacketBit {
inline constexpr std::uint32_t StencilEnable = 1u << 31;       // stencil packet DW1
inline constexpr std::uint32_t DepthWrite = 1u << 28;          // depth packet DW1
inline constexpr std::uint32_t StencilWrite = 1u << 27;        // depth packet DW1
inline constexpr std::uint32_t HierarchicalDepth = 1u << 22;   // depth packet DW1
}  // namespace DepthPacketBit

}  // namespace VANTO
