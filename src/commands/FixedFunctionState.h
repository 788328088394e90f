// Fixed-function state on a command list: vertex, index and stream-output buffers, viewports, scissor
// rectangles, blend factor, stencil reference, render targets and depth-stencil target, sample
// positions and the view-instance mask. Most calls write their packets into the 3D mode's command
// buffer at once; scissors wait for the next draw unless the list replays its saved state. Viewports,
// scissors, the blend constants and the binding table live in dynamic state, pointed at by small
// pointer packets.
//
// The list keeps copies of what the application set, so that it can apply them again after internal
// work overwrote the state; while it does (the replay flag), the copies stay as they are.
//
// Counts beyond the list's storage (more than 16 viewports or rectangles, more than 8 render targets,
// a stream-output slot past 3) are refused with E_INVALIDARG and nothing is written.
#pragma once

#include "commands/CommandBuffer.h"
#include "commands/CommandListFwd.h"
#include "commands/ReservedSpace.h"
#include "platform/ddi/DdiHandles.h"
#include "platform/ddi/FixedFunctionArgs.h"
#include "resources/views/ViewDescriptors.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace VANTO {

inline constexpr std::uint32_t kMaxViewports = 16;
inline constexpr std::uint32_t kMaxStreamOutputSlots = 4;
inline constexpr std::uint32_t kRenderTargetBindingSlots = 8;

// Bits of stateRestoreMask: state to apply again before the next draw.
namespace restore_bit {
inline constexpr std::uint32_t kRenderTargets = 0x03;
inline constexpr std::uint32_t kScissors = 0x04;
inline constexpr std::uint32_t kViewports = 0x08;
inline constexpr std::uint32_t kTopology = 0x10;
inline constexpr std::uint32_t kBlendFactor = 0x20;
inline constexpr std::uint32_t kVertexBuffer0 = 0x40;
}  // namespace restore_bit

// DW1-8 of the sample-pattern packet with the standard positions.
inline constexpr std::uint32_t kStandardSamplePattern[8] = {0xC75A7599, 0xB3DBAD36, 0x2C42816E, 0x10EFF408,
                                                            0xF1BF173D, 0x53D97B95, 0xAE2AE662, 0x008844CC};

// A memory-copy packet the next draw writes (a render target's clear colour into its surface state).
using DeferredPacket = std::array<std::uint32_t, 5>;

struct FixedFunctionState {
    std::uint8_t replaying = 0;
    std::uint32_t stateRestoreMask = 0;

    std::uint32_t viewportCount = 0;
    std::array<platform::ddi::D3D12DDI_VIEWPORT, kMaxViewports> viewports{};
    std::uint32_t scissorCount = 0;
    std::array<platform::ddi::D3D12DDI_RECT, kMaxViewports> scissors{};
    std::int32_t scissorExtent[2] = {};     // largest right and bottom of the saved rectangles
    std::uint8_t scissorsClamped = 0;       // last written limited to the render-target extent
    std::uint32_t viewportExtent[2] = {};   // largest x + width and y + height (settings word 46 bit 6)
    float blendFactor[4] = {};

    std::optional<ReservedSpace> lastIndexBuffer;
    platform::ddi::D3D12DDI_VERTEX_BUFFER_VIEW vertexBuffer0{};
    std::array<std::optional<ReservedSpace>, kMaxStreamOutputSlots> streamOutputPackets{};
    std::uint8_t streamOutputMask = 0;

    // The saved render targets, contiguous as in a render-target heap, so one handle with the
    // single-range flag names them all; and the depth-stencil record.
    std::uint32_t renderTargetCount = 0;
    std::array<std::byte, kRenderTargetBindingSlots * kRenderTargetRecordBytes> renderTargets{};
    DepthStencilDescriptor depthStencil{};
    std::uint8_t depthStencilPresent = 0;

    std::array<std::optional<ReservedSpace>, kRenderTargetBindingSlots> renderTargetSurfaceStates{};
    std::optional<ReservedSpace> bindingTable;   // its entry 8 holds the sample-count field
    std::vector<DeferredPacket> deferredPackets;
    std::uint8_t deferredPacketsPending = 0;
};

// The bound depth buffer's extent from its saved packet (DW4: width - 1 at bits 17:4, height - 1 at
// bits 31:18), zero without one.
struct SurfaceExtent {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};
SurfaceExtent DepthBufferExtent(const FixedFunctionState& fixed);

// Command-list slots 25-28, 45-48, 53 and 57.
void DdiRsSetViewports(CommandListRyl9& list, std::uint32_t count, const void* viewports);
void DdiRsSetScissorRects(CommandListRyl9& list, std::uint32_t count, const void* rects);
void DdiOmSetBlendFactor(CommandListRyl9& list, const float* factor);
void DdiOmSetStencilRef(CommandListRyl9& list, std::uint32_t reference);
void DdiIaSetIndexBuffer(CommandListRyl9& list, const void* view);
void DdiIaSetVertexBuffers(CommandListRyl9& list, std::uint32_t startSlot, std::uint32_t count, const void* views);
void DdiSoSetTargets(CommandListRyl9& list, std::uint32_t startSlot, std::uint32_t count, const void* views);
void DdiOmSetRenderTargets(CommandListRyl9& list, std::uint32_t count,
                           const platform::ddi::D3D12DDI_CPU_DESCRIPTOR_HANDLE* targets, std::uint32_t singleRange,
                           const platform::ddi::D3D12DDI_CPU_DESCRIPTOR_HANDLE* depthStencil);
void DdiSetSamplePositions(CommandListRyl9& list, std::uint32_t samplesPerPixel, std::uint32_t pixels,
                           const void* positions);
void DdiSetViewInstanceMask(CommandListRyl9& list, std::uint32_t mask);

// The clip-viewport and depth-range records in dynamic state and their two pointer packets; with
// clamp the viewports are fitted into a bound depth buffer that tests depth.
void EncodeViewports(CommandListRyl9& list, std::uint32_t count, const platform::ddi::D3D12DDI_VIEWPORT* viewports,
                     bool clamp);
// records clip-viewport records of 16 dwords; those from count on keep the open guard band.
void EncodeClipViewports(CommandListRyl9& list, std::uint32_t* records, std::uint32_t recordCount,
                         std::uint32_t count, const platform::ddi::D3D12DDI_VIEWPORT* viewports, bool clamp);
// The scissor records in dynamic state and their pointer packet.
void EncodeScissorRects(CommandListRyl9& list, std::uint32_t count, const platform::ddi::D3D12DDI_RECT* rects);
// While replaying: the saved scissors limited to the render-target extent, when that is smaller.
void ClampScissorsToRenderTarget(CommandListRyl9& list);
// A binding table of entries 4-byte entries and room for n surface states, moving the surface-state
// heap (and its base address) when the current chunk is short; flushes and the new base go into buffer.
ReservedSpace AllocateBindingTable(CommandListRyl9& list, CommandBuffer& buffer, std::uint32_t surfaceStates,
                                   std::uint32_t entries);

}  // namespace VANTO
