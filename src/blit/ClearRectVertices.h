// The vertex data of the clears: one rectangle-list draw per clear rectangle, each rectangle clamped
// to the mip level cleared, empty ones dropped. Vertices run right-bottom, left-bottom, left-top.
#pragma once

#include "blit/OperationRecords.h"
#include "resources/views/SurfaceState.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace VANTO {

// The plain record: per vertex x, y, z, 1 (z is 1 for colour, the clear depth for depth clears).
struct PlainVertexData {
    float vertex[3][4];
};
static_assert(sizeof(PlainVertexData) == 48);

// The colour record (the CopyVertexData layout): per vertex x, y, 1, 1 and the four clear-colour
// words as given.
inline constexpr std::uint32_t kColourVertexRecordBytes = 96;

// A rectangle clamped to [0, width) x [0, height); nothing when it is empty there.
struct ClampedRect {
    std::uint32_t left = 0;
    std::uint32_t top = 0;
    std::uint32_t right = 0;
    std::uint32_t bottom = 0;

    std::uint32_t Width() const { return right - left; }
    std::uint32_t Height() const { return bottom - top; }
};
std::optional<ClampedRect> ClampClearRect(const BlitRect& rect, std::uint32_t width, std::uint32_t height);

// Writes one 96-byte colour record at x0, y0 of width x height.
std::byte* WriteColourRectVertices(std::byte* out, std::uint32_t x0, std::uint32_t y0, std::uint32_t width,
                                   std::uint32_t height, const std::uint32_t (&colour)[4]);

// The colour records of a render-target clear: the rectangles (or, with none, the whole level) on the
// target's mip level (DW5 3:0); a buffer's level is its elements in one row. Answers the records
// written.
std::uint32_t BuildClearRectVertices(std::uint32_t rectCount, const BlitRect* rects, const std::uint32_t (&colour)[4],
                                     std::byte* out, const SurfaceState& target);

// The extent of the mip level a clear writes.
struct ClearLevel {
    std::uint32_t width = 1;
    std::uint32_t height = 1;
};

// The mip level of a depth view's 3DSTATE_DEPTH_BUFFER packet: DW4 3:0, its level-0 extents in
// DW4 17:4 and 31:18 (less 1), each at least 1 at the level.
ClearLevel DepthBufferLevel(const std::uint32_t* depthBufferPacket);

// The depth records of a depth clear, on the mip level of the view's 3DSTATE_DEPTH_BUFFER packet
// (DW4 3:0, extents in DW4 17:4 and 31:18), at the clear depth (float bits).
std::uint32_t BuildDepthClearRectVertices(std::uint32_t rectCount, const BlitRect* rects, std::byte* out,
                                          const std::uint32_t* depthBufferPacket, std::uint32_t clearDepth);

// The one rectangle of a whole-surface fast clear, from the surface state alone: the mip level
// scaled down by the sample count (single-sampled: by the element size). Answers `out`.
std::byte* BuildSurfaceClearRectVertices(const SurfaceState& view, std::byte* out);

}  // namespace VANTO
