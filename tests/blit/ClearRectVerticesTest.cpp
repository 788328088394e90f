/*
 * Checks the vertex records that clears draw their rectangles from, for colour targets, buffers,
 * depth buffers and whole-surface clears. Each builder writes three vertices per rectangle, in the
 * order right-bottom, left-bottom, left-top, into memory the test has filled with a marker word.
 * The tests then read corners back from the first and third vertex, and look for the marker just
 * past the last expected record to prove that nothing more was written. Colour vertices take 8
 * dwords and depth vertices 4, so a record is 24 or 12 dwords long.
 */
#include "ClearSurfaces.h"

#include "blit/ClearRectVertices.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using namespace VANTO;
using test::AsFloat;
using test::Bits;

constexpr std::uint32_t kUnwritten = 0xCDCDCDCD;

// Room for `records` colour records, filled so an unwritten word shows.
std::vector<std::uint32_t> Records(std::size_t records) { return std::vector<std::uint32_t>(records * 24 + 8, kUnwritten); }

// Points into the vector's own storage, so the vector must not grow while a builder writes through
// it.
std::byte* Out(std::vector<std::uint32_t>& v) { return reinterpret_cast<std::byte*>(v.data()); }

// Record r's corners as left, top, right, bottom (from its left-top and right-bottom vertices).
BlitRect Corners(const std::vector<std::uint32_t>& v, std::size_t r, std::size_t recordDwords, std::size_t vertexDwords)
{
    // Vertex 2 holds left and top, vertex 0 right and bottom. The casts drop fractions, so this
    // reader suits whole-pixel corners.
    const std::uint32_t* rec = v.data() + r * recordDwords;
    return {static_cast<std::int32_t>(AsFloat(rec[2 * vertexDwords])),
            static_cast<std::int32_t>(AsFloat(rec[2 * vertexDwords + 1])), static_cast<std::int32_t>(AsFloat(rec[0])),
            static_cast<std::int32_t>(AsFloat(rec[1]))};
}

void ExpectRect(const BlitRect& got, const BlitRect& want, const char* what)
{
    EXPECT_EQ(got.left, want.left) << what;
    EXPECT_EQ(got.top, want.top) << what;
    EXPECT_EQ(got.right, want.right) << what;
    EXPECT_EQ(got.bottom, want.bottom) << what;
}

// The last word is a NaN pattern; it is compared as bytes, since a NaN never equals itself as a
// float.
const std::uint32_t kColour[4] = {0x11111111, 0x22222222, Bits(0.5f), 0x7FC00001};

TEST(ClearRectVertices, ColourRecordsAreClampedToTheMipLevel)
{
    // A 64 x 64 target at mip 2: a 16 x 16 level.
    const SurfaceState target = test::TextureSurface({.mip = 2});
    // In order: clamped to 0, 0, 16, 16; outside, as its left edge equals the width 16; fully
    // inside; zero width; bottom above top. Two survive.
    const BlitRect rects[] = {{-10, -10, 20, 20}, {16, 0, 30, 4}, {3, 5, 8, 9}, {5, 5, 5, 9}, {2, 2, 4, 1}};
    auto out = Records(5);
    EXPECT_EQ(BuildClearRectVertices(5, rects, kColour, Out(out), target), 2u);
    ExpectRect(Corners(out, 0, 24, 8), {0, 0, 16, 16}, "clamped");
    // Survivors are packed without gaps: the third input rectangle lands in record 1, not record
    // 2.
    ExpectRect(Corners(out, 1, 24, 8), {3, 5, 8, 9}, "inside");
    EXPECT_EQ(out[48], kUnwritten) << "the outside and empty rectangles wrote nothing";
    // Every vertex: (x, y, 1, 1) and the colour words as given, a NaN pattern included.
    for (unsigned v = 0; v < 3; ++v) {
        const std::uint32_t* vertex = out.data() + 24 + 8 * v;
        EXPECT_EQ(AsFloat(vertex[2]), 1.0f);
        EXPECT_EQ(AsFloat(vertex[3]), 1.0f);
        EXPECT_EQ(std::memcmp(vertex + 4, kColour, sizeof kColour), 0) << v;
    }
    // Right-bottom, left-bottom, left-top.
    EXPECT_EQ(AsFloat(out[24 + 8]), 3.0f);
    EXPECT_EQ(AsFloat(out[24 + 9]), 9.0f);
}

TEST(ClearRectVertices, WithoutRectanglesTheWholeLevelIsOneRecord)
{
    // Mip 1 halves and rounds down: 100 x 7 becomes 50 x 3.
    const SurfaceState target = test::TextureSurface({.width = 100, .height = 7, .mip = 1});
    const BlitRect rect{0, 0, 1, 1};
    // Either a null pointer with a count of 3 or a valid pointer with a count of 0 means no
    // rectangles, and both must clear the whole level.
    for (const BlitRect* rects : {static_cast<const BlitRect*>(nullptr), &rect}) {
        auto out = Records(3);
        EXPECT_EQ(BuildClearRectVertices(rects == nullptr ? 3 : 0, rects, kColour, Out(out), target), 1u);
        ExpectRect(Corners(out, 0, 24, 8), {0, 0, 50, 3}, "whole level");
        EXPECT_EQ(out[24], kUnwritten);
    }
    // A mip beyond the extent is 1 x 1.
    auto out = Records(1);
    // 4 >> 5 is 0, so each side has to be raised to 1 or the clear would cover nothing.
    BuildClearRectVertices(0, nullptr, kColour, Out(out), test::TextureSurface({.width = 4, .height = 4, .mip = 5}));
    ExpectRect(Corners(out, 0, 24, 8), {0, 0, 1, 1}, "tiny level");
}

TEST(ClearRectVertices, ABufferIsClearedAlongAllItsEntries)
{
    const BlitRect wide{0, 0, 1000, 1};
    auto out = Records(1);
    // A buffer counts as one row: the 1000-wide rectangle is cut to its 100 entries and the height
    // stays 1.
    EXPECT_EQ(BuildClearRectVertices(1, &wide, kColour, Out(out), test::BufferSurface(0x0C7, 100, 4, 0)), 1u);
    ExpectRect(Corners(out, 0, 24, 8), {0, 0, 100, 1}, "100 entries");

    // The width field of a buffer holds only the low bits of its size: a 1000-entry buffer is still
    // cleared over all 1000 entries, with or without a rectangle.
    const SurfaceState large = test::BufferSurface(0x0C7, 1000, 4, 0);
    for (const BlitRect* rects : {static_cast<const BlitRect*>(nullptr), &wide}) {
        BuildClearRectVertices(rects != nullptr ? 1 : 0, rects, kColour, Out(out), large);
        ExpectRect(Corners(out, 0, 24, 8), {0, 0, 1000, 1}, "1000 entries");
    }
}

TEST(ClearRectVertices, DepthRecordsCarryTheClearDepth)
{
    // 3DSTATE_DEPTH_BUFFER DW4: mip 1 of 64 x 32.
    std::uint32_t packet[8] = {0x78050006};
    // Height minus one starts at bit 18, width minus one at bit 4, and the mip is in the low bits.
    // Mip 1 therefore measures 32 x 16, which is why the rectangle starting at x 40 is dropped.
    packet[4] = (31u << 18) | (63u << 4) | 1;
    const BlitRect rects[] = {{-5, 2, 100, 10}, {40, 0, 50, 16}, {1, 1, 2, 2}};
    const std::uint32_t depth = 0x7FA00001;   // a signalling NaN pattern goes in unchanged
    std::vector<std::uint32_t> out(3 * 12 + 4, kUnwritten);
    EXPECT_EQ(BuildDepthClearRectVertices(3, rects, Out(out), packet, depth), 2u);
    ExpectRect(Corners(out, 0, 12, 4), {0, 2, 32, 10}, "clamped");
    ExpectRect(Corners(out, 1, 12, 4), {1, 1, 2, 2}, "inside");
    // Six vertices are the two surviving records. Depth is the third dword of each and is compared
    // as bits, so a conversion that quiets the NaN would fail here.
    for (unsigned v = 0; v < 6; ++v) {
        EXPECT_EQ(out[4 * v + 2], depth) << v;
        EXPECT_EQ(AsFloat(out[4 * v + 3]), 1.0f) << v;
    }
    EXPECT_EQ(out[24], kUnwritten);

    EXPECT_EQ(BuildDepthClearRectVertices(2, nullptr, Out(out), packet, Bits(1.0f)), 1u);
    ExpectRect(Corners(out, 0, 12, 4), {0, 0, 32, 16}, "whole level");
}

// Without multisampling, a level of 125 x 12 and one of 1 x 1 both give 2 x 2. With sample codes 1
// to 4 the height is halved and the width divided by 8, 8, 2 and 1; code 5 gives width 0.
TEST(ClearRectVertices, SurfaceClearRectangleScalesTheLevelDown)
{
    const struct {
        std::uint32_t format, width, height, mip, samplesCode;
        float w, h;
    } cases[] = {
        {192, 1000, 100, 0, 0, 16.0f, 4.0f},
        {192, 1000, 100, 3, 0, 2.0f, 2.0f},
        {192, 1000, 100, 12, 0, 2.0f, 2.0f},   // beyond the extent: 1 x 1
        {192, 1000, 100, 0, 1, 125.0f, 50.0f},
        {192, 1000, 100, 0, 2, 125.0f, 50.0f},
        {192, 1000, 100, 0, 3, 500.0f, 50.0f},
        {192, 1000, 100, 0, 4, 1000.0f, 50.0f},
        {192, 1000, 100, 0, 5, 0.0f, 50.0f},
        {450, 1000, 100, 0, 0, 0.0f, 4.0f},    // a format without an element size
    };
    for (const auto& c : cases) {
        const SurfaceState view = test::TextureSurface(
            {.format = c.format, .width = c.width, .height = c.height, .samplesCode = c.samplesCode, .mip = c.mip});
        std::vector<std::uint32_t> out(16, kUnwritten);
        // The builder returns the start of its record, not the position after it.
        EXPECT_EQ(BuildSurfaceClearRectVertices(view, Out(out)), Out(out));
        const float want[12] = {c.w, c.h, 1, 1, 0, c.h, 1, 1, 0, 0, 1, 1};
        for (unsigned i = 0; i < 12; ++i) {
            EXPECT_EQ(AsFloat(out[i]), want[i]) << c.format << " mip " << c.mip << " samples " << c.samplesCode << " [" << i << "]";
        }
        EXPECT_EQ(out[12], kUnwritten);
    }
}

}  // namespace
