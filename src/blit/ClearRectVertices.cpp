/*
 * Builds the vertex records of rectangle-list draws in caller memory, for colour, depth and
 * whole-surface clears. The colour and depth builders first derive the size of the mip level from
 * the surface state or depth packet, then clamp each rectangle to it and write one record per
 * rectangle that is left. Records lie back to back, and the count returned is the number to draw.
 * The whole-surface builder takes no rectangles and writes a single record.
 */
#include "blit/ClearRectVertices.h"

#include "blit/BlitFieldWriters.h"
#include "blit/BlitRoutines.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace VANTO {

namespace {

namespace F = SurfaceFields;

// A float holds whole numbers exactly up to 16777216; larger ones are rounded.
float U(std::uint32_t v) { return static_cast<float>(v); }
std::uint32_t Bits(float v) { return std::bit_cast<std::uint32_t>(v); }

// The hardware fields store the extent less 1, so 1 is added before the shift. Extents of 300 x 5
// at mip 3 give 37 x 0, and the lower bound makes that 37 x 1.
ClearLevel MipLevel(std::uint32_t widthMinusOne, std::uint32_t heightMinusOne, std::uint32_t mip)
{
    return {std::max((widthMinusOne + 1) >> mip, 1u), std::max((heightMinusOne + 1) >> mip, 1u)};
}

// A buffer's width and height fields hold pieces of its size, not a level: its level is one row
// of all its elements.
ClearLevel TargetLevel(const SurfaceState& target)
{
    if (GetSurfaceField(target, F::Type) == static_cast<std::uint32_t>(SurfaceType::Buffer)) {
        return {GetBufferSurfaceSize(target), 1};
    }
    // For a render target the MipCount field holds the level being written, so it serves directly
    // as the shift.
    return MipLevel(GetSurfaceField(target, F::Width), GetSurfaceField(target, F::Height),
                    GetSurfaceField(target, F::MipCount));
}

// Calls write(rect) for each rectangle clamped to the level, or once for the whole level without
// rectangles; answers how many it wrote.
template <typename Write>
std::uint32_t ForEachClampedRect(std::uint32_t count, const BlitRect* rects, ClearLevel level, Write write)
{
    // The whole level counts as one record, so the output needs room for at least one record even
    // when the count is 0.
    if (count == 0 || rects == nullptr) {
        write(ClampedRect{0, 0, level.width, level.height});
        return 1;
    }
    std::uint32_t written = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        // A dropped rectangle calls no writer, so it leaves no gap between records and is not
        // counted.
        if (const auto r = ClampClearRect(rects[i], level.width, level.height)) {
            write(*r);
            ++written;
        }
    }
    return written;
}

}  // namespace

std::optional<ClampedRect> ClampClearRect(const BlitRect& rect, std::uint32_t width, std::uint32_t height)
{
    // 64-bit signed values hold both a negative edge and any 32-bit extent, so the comparisons
    // cannot wrap. On a 300 x 200 level, left -5, top 10, right 400, bottom 20 becomes 0, 10, 300,
    // 20.
    const std::int64_t left = std::max<std::int64_t>(rect.left, 0);
    const std::int64_t top = std::max<std::int64_t>(rect.top, 0);
    const std::int64_t right = std::min<std::int64_t>(rect.right, width);
    const std::int64_t bottom = std::min<std::int64_t>(rect.bottom, height);
    // Drops inverted rectangles and those wholly outside the level as well as empty ones. Past
    // this test the edges lie within the level, so the narrowing below loses nothing.
    if (right <= left || bottom <= top) {
        return std::nullopt;
    }
    return ClampedRect{static_cast<std::uint32_t>(left), static_cast<std::uint32_t>(top),
                       static_cast<std::uint32_t>(right), static_cast<std::uint32_t>(bottom)};
}

std::byte* WriteColourRectVertices(std::byte* out, std::uint32_t x0, std::uint32_t y0, std::uint32_t width,
                                   std::uint32_t height, const std::uint32_t (&colour)[4])
{
    // Three corners suffice: the hardware derives the fourth of a rectangle list, here right-top.
    const float xs[3] = {U(x0 + width), U(x0), U(x0)};
    const float ys[3] = {U(y0 + height), U(y0 + height), U(y0)};
    std::uint32_t record[kColourVertexRecordBytes / 4];
    for (unsigned v = 0; v < 3; ++v) {
        std::uint32_t* vertex = record + 8 * v;
        vertex[0] = Bits(xs[v]);
        vertex[1] = Bits(ys[v]);
        vertex[2] = vertex[3] = Bits(1.0f);
        // Copied as words, so integer colours keep their bits.
        std::memcpy(vertex + 4, colour, sizeof colour);
    }
    std::memcpy(out, record, sizeof record);
    // The position after the record, where the next one goes.
    return out + sizeof record;
}

std::uint32_t BuildClearRectVertices(std::uint32_t rectCount, const BlitRect* rects, const std::uint32_t (&colour)[4],
                                     std::byte* out, const SurfaceState& target)
{
    // The lambda holds `out` by reference, so each record moves the position on for the next.
    return ForEachClampedRect(rectCount, rects, TargetLevel(target), [&](const ClampedRect& r) {
        out = WriteColourRectVertices(out, r.left, r.top, r.Width(), r.Height(), colour);
    });
}

ClearLevel DepthBufferLevel(const std::uint32_t* depthBufferPacket)
{
    // The shift by 18 leaves just the 14 height bits, so they need no mask. Fields of 1023 and 767
    // with mip 2 give a level of 256 x 192.
    const std::uint32_t dw4 = depthBufferPacket[4];
    return MipLevel((dw4 >> 4) & 0x3FFF, dw4 >> 18, dw4 & 0xF);
}

std::uint32_t BuildDepthClearRectVertices(std::uint32_t rectCount, const BlitRect* rects, std::byte* out,
                                          const std::uint32_t* depthBufferPacket, std::uint32_t clearDepth)
{
    const ClearLevel level = DepthBufferLevel(depthBufferPacket);
    // The depth goes in as the caller's bits, never through a float register.
    return ForEachClampedRect(rectCount, rects, level, [&](const ClampedRect& r) {
        const std::uint32_t one = Bits(1.0f);
        const std::uint32_t record[12] = {
            Bits(U(r.right)), Bits(U(r.bottom)), clearDepth, one,
            Bits(U(r.left)),  Bits(U(r.bottom)), clearDepth, one,
            Bits(U(r.left)),  Bits(U(r.top)),    clearDepth, one,
        };
        // Holds the twelve words to the 48-byte plain layout that the whole-surface clear also
        // writes.
        static_assert(sizeof record == sizeof(PlainVertexData));
        std::memcpy(out, record, sizeof record);
        out += sizeof record;
    });
}

std::byte* BuildSurfaceClearRectVertices(const SurfaceState& view, std::byte* out)
{
    const float w = ScaleDownSurfaceWidth(view);
    const float h = ScaleDownSurfaceHeight(view);
    const PlainVertexData record{{
        {w, h, 1.0f, 1.0f},
        {0.0f, h, 1.0f, 1.0f},
        {0.0f, 0.0f, 1.0f, 1.0f},
    }};
    std::memcpy(out, &record, sizeof record);
    // The start of the record, not its end as WriteColourRectVertices answers.
    return out;
}

}  // namespace VANTO
