// The descriptor records that render-target, depth-stencil and sampler heaps hold, as the command
// lists read them when the descriptors are bound.
#pragma once

#include "resources/views/SurfaceState.h"
#include "resources/views/ViewResource.h"

#include <cstddef>
#include <cstdint>

namespace VANTO {

// The render-target record. Render-target heaps step by 78 bytes, so a record in a heap may start at
// any even address: it is built aside and its first kRenderTargetRecordBytes copied in or out whole.
struct RenderTargetDescriptor {
    SurfaceState state;
    std::uint64_t clearColorBuffer;   // GPU address of the resource's 32-byte clear-colour buffer, or 0
    const void* resource;             // 0 for a null view
    std::uint8_t wholeResource;       // mip 0, slice 0 and every slice
    std::uint8_t compression;         // the resource has render-target compression
};
constexpr std::size_t kRenderTargetRecordBytes = 78;
static_assert(offsetof(RenderTargetDescriptor, clearColorBuffer) == 64);
static_assert(offsetof(RenderTargetDescriptor, resource) == 72);
static_assert(offsetof(RenderTargetDescriptor, wholeResource) == 76);
static_assert(offsetof(RenderTargetDescriptor, compression) == kRenderTargetRecordBytes - 1);
static_assert(sizeof(RenderTargetDescriptor) == 80);

constexpr std::uint32_t kDepthBufferPacketDwords = 8;
constexpr std::uint32_t kStencilBufferPacketDwords = 5;
constexpr std::uint32_t kHierarchicalDepthPacketDwords = 5;

// 184 bytes: the three packets a bound depth-stencil view emits, its stencil surface state and what
// the command lists read of the resource. Bytes 164..167 and 177..183 carry nothing and are never
// written.
struct DepthStencilDescriptor {
    std::uint32_t depthBuffer[kDepthBufferPacketDwords];
    std::uint32_t stencilBuffer[kStencilBufferPacketDwords];
    std::uint32_t hierarchicalDepth[kHierarchicalDepthPacketDwords];
    SurfaceState stencilState;
    const void* resource;
    ViewClearValue clearValue;
    std::uint32_t sampleCount;
    std::uint32_t unused164;
    std::uint32_t zero168[2];
    std::uint8_t wholeResource;       // one mip level, and the view covers mip 0, slice 0 and every slice
    std::uint8_t unused177[7];
};
static_assert(sizeof(DepthStencilDescriptor) == 184);
static_assert(offsetof(DepthStencilDescriptor, stencilBuffer) == 32);
static_assert(offsetof(DepthStencilDescriptor, hierarchicalDepth) == 52);
static_assert(offsetof(DepthStencilDescriptor, stencilState) == 72);
static_assert(offsetof(DepthStencilDescriptor, resource) == 136);
static_assert(offsetof(DepthStencilDescriptor, clearValue) == 140);
static_assert(offsetof(DepthStencilDescriptor, sampleCount) == 160);
static_assert(offsetof(DepthStencilDescriptor, zero168) == 168);
static_assert(offsetof(DepthStencilDescriptor, wholeResource) == 176);

// The bytes of a depth-stencil record that creating a view writes: [0, 164) and [168, 177).
constexpr std::size_t kDepthStencilWrittenHead = offsetof(DepthStencilDescriptor, unused164);
constexpr std::size_t kDepthStencilWrittenTail = offsetof(DepthStencilDescriptor, zero168);
constexpr std::size_t kDepthStencilWrittenTailEnd = offsetof(DepthStencilDescriptor, unused177);

// The 16-byte sampler state of a sampler heap slot.
struct SamplerState {
    std::uint32_t dw[4];
};
static_assert(sizeof(SamplerState) == 16);

}  // namespace VANTO
