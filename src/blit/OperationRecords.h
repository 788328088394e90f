// The argument records of the blit operations. The command list zeroes a record, fills the common
// head and the operation's fields, and hands it to both calls of the operation's pair. Pointers the
// operation does not need stay null.
#pragma once

#include "blit/FormatDescriptor.h"

#include <cstdint>

namespace VANTO {

class Adapter;
class ResourceInfo;
struct SurfaceState;

// What every operation record opens with.
struct BlitOpHead {
    std::uint32_t predicate = 0;             // bit 0: the draws obey the list's predication
    const Adapter* adapter = nullptr;
    std::uint64_t postSyncAddress = 0;       // the device's scratch address, target of post-sync writes
    std::uint64_t instructionHeapBase = 0;   // GPU base of the device's kernel heap
};

// A clear rectangle, in pixels.
struct BlitRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
};

// A region in texels: left, top, front, right, bottom, back.
struct CopyBox {
    std::uint32_t left = 0;
    std::uint32_t top = 0;
    std::uint32_t front = 0;
    std::uint32_t right = 0;
    std::uint32_t bottom = 0;
    std::uint32_t back = 0;
};

// The placed footprint of a buffer side of a copy (its array size is 1).
struct CopyFootprint {
    const FormatDescriptor* format = nullptr;
    std::uint32_t bitsPerElement = 0;
    std::uint32_t width = 0;        // texels
    std::uint32_t height = 0;       // rows
    std::uint32_t depth = 0;        // slices
    std::uint32_t rowPitch = 0;     // bytes
    std::uint32_t slicePitch = 0;   // bytes
    std::uint32_t offset = 0;       // of the footprint in the buffer
};
static_assert(sizeof(CopyFootprint) == 32);

// The vertex record of one rectangle-list draw: right-bottom, left-bottom and left-top corners, each
// the position x, y, 1, 1 and a second attribute of four values.
struct CopyVertexData {
    float vertex[3][8];
};
static_assert(sizeof(CopyVertexData) == 96);

// UAV clears.
struct UavClearDescription : BlitOpHead {
    std::uint32_t rasterModeIndex = 0;   // index into {0, 0, 0, 1, 2, 2} for 3DSTATE_RASTER DW1 23:22
    const BlitRect* rects = nullptr;
    std::uint32_t rectCount = 0;
    const SurfaceState* surfaceState = nullptr;   // the view's, as encoded at view creation
};

// The HiZ operation (depth-buffer or hierarchical-depth resolve).
struct HizOpDescription : BlitOpHead {
    const ResourceInfo* hizLayout = nullptr;
    const ResourceInfo* depthLayout = nullptr;
    std::uint64_t depthAddress = 0;
    std::uint64_t hizAddress = 0;
    std::uint32_t operation = 0;     // 1 depth-buffer resolve, 2 hierarchical-depth resolve
    std::uint32_t clearDepth = 0;    // float bits
    std::uint32_t depthFormat = 0;   // 3DSTATE_DEPTH_BUFFER format: 1, 3 or 5
    std::uint32_t hasRange = 0;      // 0: every subresource
    std::uint32_t firstMip = 0;
    std::uint32_t mipCount = 0;
    std::uint32_t firstSlice = 0;
    std::uint32_t sliceCount = 0;
};

// The auxiliary-surface resolve of a render target.
struct AuxResolveDescription : BlitOpHead {
    std::uint32_t rasterModeIndex = 0;
    const ResourceInfo* layout = nullptr;
    std::uint64_t address = 0;
    const FormatDescriptor* format = nullptr;
    const ResourceInfo* auxLayout = nullptr;
    std::uint64_t auxAddress = 0;
    std::uint32_t auxMode = 0;
    std::uint64_t clearColorAddress = 0;   // the resource's clear-colour record, or 0
    std::uint64_t surfaceStateBase = 0;    // GPU address of the surface-state heap
    std::uint32_t hasRange = 0;
    std::uint32_t firstMip = 0;
    std::uint32_t mipCount = 0;
    std::uint32_t firstSlice = 0;
    std::uint32_t sliceCount = 0;
    std::uint32_t clearColor[4] = {};
    std::uint32_t fullResolve = 0;       // 0: partial resolve (a command list's full flag, not its partial one)
    std::uint32_t storeClearColor = 0;   // also write clearColor to its record (a discard with a record)
};

// Texture-region, whole-resource and buffer copies.
struct CopyParams : BlitOpHead {
    std::uint32_t rasterModeIndex = 0;
    const ResourceInfo* dst = nullptr;
    std::uint64_t dstAddress = 0;
    const ResourceInfo* dstAux = nullptr;
    std::uint64_t dstAuxAddress = 0;
    std::uint32_t dstAuxMode = 0;          // 0 none; 1, 5 compression with a clear colour; 3 HiZ
    std::uint32_t dstClearColor[4] = {};   // float bits (dword 0 the depth clear value for mode 3)
    std::uint32_t dstSubresource = 0;      // mip + slice x mips + plane x mips x slices
    const CopyFootprint* dstFootprint = nullptr;   // the destination is a buffer seen as a texture
    const FormatDescriptor* dstFormat = nullptr;
    std::uint32_t dstX = 0;
    std::uint32_t dstY = 0;
    std::uint32_t dstZ = 0;
    const ResourceInfo* src = nullptr;
    std::uint64_t srcAddress = 0;
    const ResourceInfo* srcAux = nullptr;
    std::uint64_t srcAuxAddress = 0;
    std::uint32_t srcAuxMode = 0;
    std::uint32_t srcClearColor[4] = {};
    std::uint32_t srcSubresource = 0;
    const CopyFootprint* srcFootprint = nullptr;
    const FormatDescriptor* srcFormat = nullptr;
    const CopyBox* srcBox = nullptr;       // null: the whole subresource
    std::uint32_t copyFlags = 0;           // CopyFlag bits
    std::uint32_t firstSlice = 0;          // array range of a whole-resource copy
    std::uint32_t endSlice = 0;
    bool singleSampleKernel = false;       // a multisampled destination still takes the single-sample kernel
};

namespace CopyFlag {
inline constexpr std::uint32_t WholeResource = 0x1;
inline constexpr std::uint32_t Region = 0x2;
inline constexpr std::uint32_t BufferRegion = 0x4;
inline constexpr std::uint32_t Depth = 0x1000;
}  // namespace CopyFlag

// The tile copy: the region record the caller refills before each tile, and the argument block.
struct TileCopyBox {
    std::uint32_t x0 = 0, y0 = 0, z0 = 0;
    std::uint32_t x1 = 0, y1 = 0, z1 = 0;
};

struct TileCopyRegion {
    std::uint32_t tileX = 0;
    std::uint32_t tileY = 0;
    std::uint32_t tileZ = 0;
    std::uint32_t subresource = 0;
    std::uint32_t tileCount = 0;                // rectangles per draw, one per tile along X
    std::uint32_t useBox = 0;
    std::uint32_t widthInTiles = 0;
    std::uint32_t heightAndDepthInTiles = 0;    // height in bits 15:0, depth in 31:16
    std::uint32_t tileWidth = 0;                // the resource's tile shape in texels
    std::uint32_t tileHeight = 0;
    std::uint32_t tileDepth = 0;
    std::uint32_t mipLevel = 0;
    std::uint32_t arraySlice = 0;
    std::uint32_t callerWord = 0;
    TileCopyBox* box = nullptr;                 // the tile in texels; its z range is converted in place
    const ResourceInfo* linearLayout = nullptr;   // the linear view of the buffer side
};
static_assert(sizeof(TileCopyRegion) == 64);

struct TileCopyParams : BlitOpHead {
    std::uint32_t rasterModeIndex = 0;
    const ResourceInfo* tiledLayout = nullptr;
    const FormatDescriptor* tiledFormat = nullptr;
    std::uint64_t tiledAddress = 0;
    const ResourceInfo* bufferLayout = nullptr;
    std::uint64_t bufferAddress = 0;   // where the current tile's data lies
    TileCopyRegion* region = nullptr;
    std::uint32_t tileCopyFlags = 0;   // TileCopyFlag bits
};

namespace TileCopyFlag {
inline constexpr std::uint32_t BufferToResource = 0x2;
inline constexpr std::uint32_t ResourceToBuffer = 0x4;
}  // namespace TileCopyFlag

// The kernel-based resolve.
struct ResolveRegion {
    std::uint32_t srcArrayIndex = 0;
    std::uint32_t sliceCount = 0;
    std::uint32_t srcX = 0;
    std::uint32_t srcY = 0;
    std::uint32_t srcZ = 0;
    std::uint32_t dstMip = 0;
    std::uint32_t dstArrayIndex = 0;
    std::uint32_t dstSliceCount = 0;
    std::uint32_t dstX = 0;
    std::uint32_t dstY = 0;
    std::uint32_t dstZ = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t depth = 0;
};
static_assert(sizeof(ResolveRegion) == 56);

struct ResolveParams : BlitOpHead {
    std::uint32_t kernelVariant = 0;     // the selectors' variant flag; 0 on every path
    std::uint32_t rasterModeIndex = 0;
    const ResourceInfo* dst = nullptr;
    std::uint64_t dstAddress = 0;
    std::uint32_t dstMip = 0;            // without regions
    const FormatDescriptor* dstFormat = nullptr;
    const ResourceInfo* src = nullptr;
    std::uint64_t srcAddress = 0;
    const FormatDescriptor* srcFormat = nullptr;
    const ResourceInfo* srcAux = nullptr;
    std::uint64_t srcAuxAddress = 0;
    std::uint32_t srcAuxMode = 0;        // 0 none, 1 or 5
    const ResourceInfo* dstAux = nullptr;
    std::uint64_t dstAuxAddress = 0;
    std::uint32_t dstAuxMode = 0;
    std::uint32_t srcClearColor[4] = {};   // raw dwords 12-15 of the source surface state
    std::uint32_t dstClearColor[4] = {};
    std::uint32_t hasRegions = 0;        // 0: the whole subresource
    std::uint32_t regionCount = 0;
    const ResolveRegion* regions = nullptr;
    std::uint32_t resolveMode = 0;       // ResolveMode
};

namespace ResolveMode {
inline constexpr std::uint32_t Average = 0;
inline constexpr std::uint32_t Minimum = 1;
inline constexpr std::uint32_t Maximum = 2;
}  // namespace ResolveMode

// The blitter-engine copies.
struct BltCopyParams : BlitOpHead {
    const ResourceInfo* dst = nullptr;
    std::uint64_t dstAddress = 0;
    std::uint32_t dstSubresource = 0;
    const CopyFootprint* dstFootprint = nullptr;   // read, never written: slices are offset in a copy
    const FormatDescriptor* dstFormat = nullptr;
    std::uint32_t dstX = 0;
    std::uint32_t dstY = 0;
    std::uint32_t dstZ = 0;
    const ResourceInfo* src = nullptr;
    std::uint64_t srcAddress = 0;
    std::uint32_t srcSubresource = 0;
    const CopyFootprint* srcFootprint = nullptr;
    const FormatDescriptor* srcFormat = nullptr;
    const CopyBox* srcBox = nullptr;
    std::uint64_t srcCopyAddress = 0;   // the buffer copy's address for its source-copy commands
};

// Render-target clears: the whole view without a kernel, or rectangles and partial views with one.
struct WholeRenderTargetClearOp : BlitOpHead {
    std::uint32_t rasterModeIndex = 0;
    const SurfaceState* surfaceState = nullptr;   // the view's
    std::uint64_t clearColorAddress = 0;          // 0: the resource keeps no clear colour in memory
    std::uint32_t clearColor[4] = {};             // converted to the view's format
};

struct RenderTargetClearOp : BlitOpHead {
    std::uint32_t rasterModeIndex = 0;
    std::uint32_t clearColor[4] = {};
    std::uint64_t clearColorAddress = 0;
    std::uint64_t surfaceStateBase = 0;   // GPU base of the surface-state heap
    std::uint32_t rectCount = 0;
    const BlitRect* rects = nullptr;
    const SurfaceState* surfaceState = nullptr;
};

// Depth-stencil clears: the hierarchical-depth fast clear and the draw-based clear. The packets are
// the view's prebuilt depth-buffer (8 dwords), hierarchical-depth (5) and stencil (5) packets.
struct FastDepthClearOp : BlitOpHead {
    std::uint32_t clearDepth = 0;          // float bits
    std::uint32_t stencilClearValue = 0;   // low byte
    std::uint32_t clearFlags = 0;          // DepthClearFlag bits
    std::uint32_t sampleCount = 0;
    std::uint32_t rectCount = 0;
    const BlitRect* rects = nullptr;
    const std::uint32_t* depthBufferPacket = nullptr;
    const std::uint32_t* hizPacket = nullptr;
    const std::uint32_t* stencilPacket = nullptr;
};

struct DepthStencilClearOp : BlitOpHead {
    std::uint32_t clearDepth = 0;
    std::uint32_t stencilClearValue = 0;
    std::uint32_t clearParamsDepth = 0;    // the clear depth too: the HiZ buffer's clear value
    std::uint32_t clearFlags = 0;
    std::uint32_t sampleCount = 0;
    std::uint32_t rectCount = 0;
    const BlitRect* rects = nullptr;
    const std::uint32_t* depthBufferPacket = nullptr;
    const std::uint32_t* hizPacket = nullptr;   // may be null
    const std::uint32_t* stencilPacket = nullptr;
};

namespace DepthClearFlag {
inline constexpr std::uint32_t Depth = 0x1;
inline constexpr std::uint32_t Stencil = 0x2;
}  // namespace DepthClearFlag

}  // namespace VANTO
