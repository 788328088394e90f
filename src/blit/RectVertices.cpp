// Rectangle-list vertex records: right-bottom, left-bottom, left-top; each vertex the position
// (x, y, 1, 1) and a second attribute of four values.
#include "blit/BlitRoutines.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace VANTO {

namespace {

float U(std::uint32_t v) { return static_cast<float>(v); }

// The low 32 bits of a value taken to a 64-bit integer, as a float of that unsigned value; a value
// the 64-bit integer cannot hold gives the indefinite integer, whose low bits are 0.
float Low32(float v)
{
    constexpr float kTwo63 = 9223372036854775808.0f;
    if (!(v >= -kTwo63 && v < kTwo63)) {
        return 0.0f;
    }
    return U(static_cast<std::uint32_t>(static_cast<std::uint64_t>(static_cast<std::int64_t>(v))));
}

float CeilLow32(float v) { return Low32(std::ceil(v)); }

struct Corners {
    float x0, y0, x1, y1;   // position: left, top, right, bottom
    float u0, v0, u1, v1;   // second attribute, same corners
    float w;                // third component of the second attribute
};

std::byte* Write(const Corners& c, std::byte* out)
{
    const CopyVertexData record{{
        {c.x1, c.y1, 1.0f, 1.0f, c.u1, c.v1, c.w, 0.0f},
        {c.x0, c.y1, 1.0f, 1.0f, c.u0, c.v1, c.w, 0.0f},
        {c.x0, c.y0, 1.0f, 1.0f, c.u0, c.v0, c.w, 0.0f},
    }};
    std::memcpy(out, &record, sizeof record);
    return out + sizeof record;
}

Corners ScaledCorners(const CopyRect& s, std::uint32_t dstX, std::uint32_t dstY, std::uint32_t srcOffsetX,
                      std::uint32_t srcOffsetY, std::uint32_t dstOffsetX, std::uint32_t dstOffsetY, float f)
{
    Corners c{};
    c.x1 = CeilLow32(U(s.right - s.left + dstX + dstOffsetX) * f);
    c.x0 = CeilLow32(U(dstX + dstOffsetX) * f);
    c.u1 = CeilLow32(U(s.right + srcOffsetX) * f);
    c.u0 = CeilLow32(U(s.left + srcOffsetX) * f);
    c.y1 = U(s.bottom - s.top + dstY + dstOffsetY);
    c.y0 = U(dstY + dstOffsetY);
    c.v1 = U(s.bottom + srcOffsetY);
    c.v0 = U(s.top + srcOffsetY);
    return c;
}

// Extents in whole blocks; block sizes of the descriptor are at least 1.
std::uint32_t Blocks(std::uint32_t extent, std::uint32_t block)
{
    const std::uint64_t e = extent != 0 ? extent : 1;
    return static_cast<std::uint32_t>((e + block - 1) / block);
}

}  // namespace

std::byte* BuildCopyRectVertices(const ResolveRegion& r, std::byte* out)
{
    Corners c{};
    c.x0 = U(r.dstX);
    c.y0 = U(r.dstY);
    c.x1 = U(r.dstX + r.width);
    c.y1 = U(r.dstY + r.height);
    c.u0 = U(r.srcX);
    c.v0 = U(r.srcY);
    c.u1 = U(r.srcX + r.width);
    c.v1 = U(r.srcY + r.height);
    return Write(c, out);
}

std::byte* BuildScaledCopyVertices(const CopyRect& source, std::uint32_t dstX, std::uint32_t dstY,
                                   std::uint32_t srcOffsetX, std::uint32_t srcOffsetY, std::uint32_t dstOffsetX,
                                   std::uint32_t dstOffsetY, float factor, std::byte* out)
{
    return Write(ScaledCorners(source, dstX, dstY, srcOffsetX, srcOffsetY, dstOffsetX, dstOffsetY, factor), out);
}

std::byte* BuildScaledSliceCopyVertices(const CopyRect& source, std::uint32_t dstX, std::uint32_t dstY,
                                        std::uint32_t srcOffsetX, std::uint32_t srcOffsetY, std::uint32_t dstOffsetX,
                                        std::uint32_t dstOffsetY, float factor, std::int32_t slice, std::byte* out)
{
    Corners c = ScaledCorners(source, dstX, dstY, srcOffsetX, srcOffsetY, dstOffsetX, dstOffsetY, factor);
    c.w = static_cast<float>(slice);
    return Write(c, out);
}

std::byte* BuildBlockExtentVertices(const FormatDescriptor& format, std::uint32_t width, std::uint32_t height,
                                    float factor, std::byte* out)
{
    const float x = Low32(std::trunc(U(Blocks(width, format.BlockWidth())) * factor + 0.5f));
    const float h = U(Blocks(height, format.BlockHeight()));
    return Write({0.0f, 0.0f, x, h, 0.0f, 0.0f, x, h, 0.0f}, out);
}

std::byte* BuildConstantRectVertices(std::uint32_t width, std::uint32_t height, std::uint32_t value, std::byte* out)
{
    // The value goes in as raw bits, never through a float register.
    const std::uint32_t one = std::bit_cast<std::uint32_t>(1.0f);
    const std::uint32_t x = std::bit_cast<std::uint32_t>(U(width));
    const std::uint32_t y = std::bit_cast<std::uint32_t>(U(height));
    const std::uint32_t record[3][8] = {
        {x, y, one, one, value, value, value, value},
        {0, y, one, one, value, value, value, value},
        {0, 0, one, one, value, value, value, value},
    };
    static_assert(sizeof record == sizeof(CopyVertexData));
    std::memcpy(out, record, sizeof record);
    return out + sizeof record;
}

}  // namespace VANTO
