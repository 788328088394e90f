/*
 * Runs the blitter's small helper routines over tables of inputs and exact expected results:
 * rectangle sizes for scale-down passes, element sizes, float clamping, vertex records and code
 * mappings. Questions about a layout are answered by a fake from test::MakeLayout whose mip
 * vectors the test fills before the call, or by a SurfaceState packed field by field. The vertex
 * builders run through Built, which hands them a prefilled buffer and returns the 24 floats they
 * wrote. Floats are compared for equality, so the rounding direction is part of what the tests
 * fix.
 */
#include "BlitDoubles.h"

#include "blit/BlitRoutines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

using namespace VANTO;
namespace F = SurfaceFields;

constexpr float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::nanf("");

// With one sample the size rounds up to an even number of units, a unit being 2048 / bits texels
// wide and 32 rows high: 100 rows are 3.1 units and become 4, and 1 row becomes 2. With more
// samples odd results stand: the width is divided by 8 for 2 and 4 samples, by 2 for 8 and by 1
// for 16, the height by 2, both rounded up.
TEST(ScaleDownRect, WidthAndHeightOfAMipLevel)
{
    struct Case {
        std::uint32_t samples, bits, width, height;
        float w, h;
    };
    const Case cases[] = {
        {1, 32, 1000, 100, 16.0f, 4.0f},
        {1, 32, 1, 1, 2.0f, 2.0f},
        {1, 8, 1000, 64, 4.0f, 2.0f},     // 1024 / 256
        {1, 128, 1000, 65, 64.0f, 4.0f},   // 1024 / 16; 128 / 32
        {2, 32, 17, 17, 3.0f, 9.0f},
        {4, 32, 17, 16, 3.0f, 8.0f},
        {8, 32, 17, 3, 9.0f, 2.0f},
        {16, 32, 17, 1, 17.0f, 1.0f},
        {1, 32, 0, 0, 2.0f, 2.0f},        // a mip answered as 0 counts as 1
        {1, 0, 100, 1, 0.0f, 2.0f},       // no element size: no width
    };
    for (const Case& c : cases) {
        const auto layout = test::MakeLayout({.bitsPerElement = c.bits, .sampleCount = c.samples});
        // Mip 0 is 0 on purpose: a lookup that ignored the mip argument would miss the larger
        // sizes expected for mip 1.
        layout->mipWidths = {0, c.width};
        layout->mipHeights = {0, c.height};
        EXPECT_EQ(ScaleDownRectWidth(*layout, 1), c.w) << c.samples << " " << c.width;
        EXPECT_EQ(ScaleDownRectHeight(*layout, 1), c.h) << c.samples << " " << c.height;
    }
}

// The width and height fields hold the size less one, so both arguments must be at least 1. The
// mip to scale travels in MipCount, and the sample count as a power of two: code 3 means 8
// samples.
SurfaceState Surface(std::uint32_t width, std::uint32_t height, std::uint32_t mip, std::uint32_t samplesCode,
                     std::uint32_t format)
{
    SurfaceState s{};
    SetSurfaceField(s, F::Width, width - 1);
    SetSurfaceField(s, F::Height, height - 1);
    SetSurfaceField(s, F::MipCount, mip);
    SetSurfaceField(s, F::SampleCountCode, samplesCode);
    SetSurfaceField(s, F::Format, format);
    return s;
}

TEST(ScaleDownRect, FromASurfaceState)
{
    struct Case {
        SurfaceState state;
        float w, h;
    };
    // 2000 x 200 at mip 1 is 1000 x 100 and so matches the first row. An unknown sample code or a
    // format without an element size zeroes the width but leaves the height as computed.
    const Case cases[] = {
        {Surface(1000, 100, 0, 0, 0x0D7), 16.0f, 4.0f},   // 32-bit elements
        {Surface(2000, 200, 1, 0, 0x0D7), 16.0f, 4.0f},   // mip 1 of twice the size
        {Surface(1000, 100, 0, 0, 0x002), 64.0f, 4.0f},   // 128-bit elements
        {Surface(4, 4, 5, 0, 0x143), 2.0f, 2.0f},         // beyond the last mip: 1 x 1
        {Surface(17, 17, 0, 1, 0x0D7), 3.0f, 9.0f},
        {Surface(17, 17, 0, 3, 0x0D7), 9.0f, 9.0f},
        {Surface(17, 17, 0, 4, 0x0D7), 17.0f, 9.0f},
        {Surface(17, 17, 0, 5, 0x0D7), 0.0f, 9.0f},       // no such sample count
        {Surface(1000, 100, 0, 0, 510), 0.0f, 4.0f},      // a format without an element size
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ScaleDownSurfaceWidth(c.state), c.w) << c.state.dw[2];
        EXPECT_EQ(ScaleDownSurfaceHeight(c.state), c.h) << c.state.dw[2];
    }
}

TEST(SurfaceFormatElementBits, TableSpans)
{
    struct Case {
        std::uint32_t format, bits;
    };
    // Several codes sit on the edge of a span: 8 has 128 bits while 9 has none. Code 511 still
    // answers 8 and 512 answers 0, so a code past the last entry must be caught before the lookup.
    for (const Case c : {Case{0, 128}, Case{8, 128}, Case{9, 0}, Case{64, 96}, Case{151, 64}, Case{198, 0},
                         Case{0x0D7, 32}, Case{266, 16}, Case{323, 8}, Case{385, 1}, Case{388, 2}, Case{403, 24},
                         Case{407, 256}, Case{408, 192}, Case{411, 48}, Case{511, 8}, Case{512, 0}}) {
        EXPECT_EQ(SurfaceFormatElementBits(c.format), c.bits) << c.format;
    }
}

TEST(FloatConversions, SaturateTruncateAndMapNaNToZero)
{
    // The input is clamped, then multiplied, then truncated toward zero: 0.999 * 255 = 254.745
    // gives 254, and -0.5 * 127 = -63.5 gives -63 further down.
    EXPECT_EQ(ClampFloatToRangeScaled(0.999f, 0.0f, 1.0f, 255.0f), 254);
    EXPECT_EQ(ClampFloatToRangeScaled(kInf, 0.0f, 1.0f, 255.0f), 255);
    EXPECT_EQ(ClampFloatToRangeScaled(kNaN, 0.0f, 1.0f, 255.0f), 0);
    EXPECT_EQ(ClampFloatToRangeScaled(-kInf, 0.0f, 1.0f, 255.0f), 0);
    EXPECT_EQ(ClampFloatToRangeScaled(2.0f, 0.0f, 1.0f, 255.0f), 255);
    EXPECT_EQ(ClampFloatToRangeScaled(-0.5f, -1.0f, 1.0f, 127.0f), -63);
    // The clamp bounds the input, not the product: 1.0 * 3.0e9 does not fit an int32 and comes out
    // as the smallest integer. A caller has to choose a scale whose product fits.
    EXPECT_EQ(ClampFloatToRangeScaled(1.0f, 0.0f, 1.0f, 3.0e9f), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(ClampFloatToRange(70000.5f, 0.0f, 65535.0f), 65535);
    EXPECT_EQ(ClampFloatToRange(-3.7f, -8.0f, 7.0f), -3);

    EXPECT_EQ(ClampFloatToInt(-1.5f), -1);
    EXPECT_EQ(ClampFloatToInt(3.0e9f), 0x7FFFFFFF);
    EXPECT_EQ(ClampFloatToInt(-3.0e9f), std::numeric_limits<std::int32_t>::min());
    // 2147483648 is the first float above the largest int32, because 0x7FFFFFFF has no exact
    // float. The upper bound must therefore catch this value itself.
    EXPECT_EQ(ClampFloatToInt(2147483648.0f), 0x7FFFFFFF);
    EXPECT_EQ(ClampFloatToInt(kNaN), 0);
    EXPECT_EQ(ClampFloatToInt(kInf), 0x7FFFFFFF);
    EXPECT_EQ(ClampFloatToInt(-kInf), std::numeric_limits<std::int32_t>::min());
}

using Record = std::array<float, 24>;

// Takes a plain function pointer, so the lambdas passed in cannot capture. A record is three
// vertices of eight floats, 96 bytes, and a builder must return the address just behind them.
Record Built(std::byte* (*build)(std::byte*))
{
    // The four spare bytes show an overrun: the first of them must still be 0xEE after the call.
    std::byte out[96 + 4];
    std::memset(out, 0xEE, sizeof out);
    EXPECT_EQ(build(out), out + 96);
    EXPECT_EQ(out[96], std::byte{0xEE});
    Record r;
    std::memcpy(r.data(), out, 96);
    return r;
}

TEST(RectVertices, ResolveRegionRecord)
{
    ResolveRegion region{};
    region.srcX = 4;
    region.srcY = 5;
    region.dstX = 10;
    region.dstY = 20;
    region.width = 30;
    region.height = 40;
    // Static storage lets the lambda below read the region without capturing it.
    static ResolveRegion r;
    r = region;
    const Record got = Built([](std::byte* out) { return BuildCopyRectVertices(r, out); });
    // The corners come as bottom right, bottom left, top left. The first is x 10 + 30 = 40 and y
    // 20 + 40 = 60, with source 4 + 30 = 34 and 5 + 40 = 45.
    EXPECT_EQ(got, (Record{40, 60, 1, 1, 34, 45, 0, 0, 10, 60, 1, 1, 4, 45, 0, 0, 10, 20, 1, 1, 4, 5, 0, 0}));
}

TEST(RectVertices, ScaledCopyRoundsScaledXUp)
{
    // The y values carry their offsets without scaling: the destination runs from 6 + 1 = 7 to 7 +
    // 5 = 12, the source from 2 + 2 = 4 to 7 + 2 = 9.
    const Record got = Built([](std::byte* out) {
        return BuildScaledCopyVertices({3, 2, 10, 7}, 5, 6, 1, 2, 0, 1, 0.5f, out);
    });
    // X1 = ceil((7 + 5) / 2), X0 = ceil(5 / 2), U1 = ceil(11 / 2), U0 = ceil(4 / 2); y not scaled.
    EXPECT_EQ(got, (Record{6, 12, 1, 1, 6, 9, 0, 0, 3, 12, 1, 1, 2, 9, 0, 0, 3, 7, 1, 1, 2, 4, 0, 0}));
    // The slice goes into the seventh float of each vertex, sign kept; the other floats equal the
    // plain scaled copy.
    const Record slice = Built([](std::byte* out) {
        return BuildScaledSliceCopyVertices({3, 2, 10, 7}, 5, 6, 1, 2, 0, 1, 0.5f, -2, out);
    });
    EXPECT_EQ(slice, (Record{6, 12, 1, 1, 6, 9, -2, 0, 3, 12, 1, 1, 2, 9, -2, 0, 3, 7, 1, 1, 2, 4, -2, 0}));
}

TEST(RectVertices, BlockExtentCountsBlocksAndZeroAsOne)
{
    // Block-compressed 4 x 4 blocks; the rest of the flags do not matter here.
    static constexpr FormatDescriptor kBlocks{320, 1u << 14 | 4u << 18 | 4u << 22};
    // Ten texels touch 3 blocks of 4, and the x scale of 2 makes that 6. Nine rows also touch 3
    // blocks, and the scale leaves y alone.
    const Record got = Built([](std::byte* out) { return BuildBlockExtentVertices(kBlocks, 10, 9, 2.0f, out); });
    EXPECT_EQ(got, (Record{6, 3, 1, 1, 6, 3, 0, 0, 0, 3, 1, 1, 0, 3, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0}));
    const Record zero = Built([](std::byte* out) { return BuildBlockExtentVertices({}, 0, 0, 1.0f, out); });
    EXPECT_EQ(zero, (Record{1, 1, 1, 1, 1, 1, 0, 0, 0, 1, 1, 1, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0}));
}

TEST(CodeMaps, FixedCodes)
{
    EXPECT_EQ(DepthFormatOfSurfaceFormat(216), 1u);
    EXPECT_EQ(DepthFormatOfSurfaceFormat(217), 3u);
    EXPECT_EQ(DepthFormatOfSurfaceFormat(266), 5u);
    EXPECT_EQ(DepthFormatOfSurfaceFormat(0x0D7), 0u);

    const std::uint32_t types[][2] = {{0, 0}, {1, 0}, {2, 1}, {25, 1}, {3, 2}, {4, 4}, {6, 4}, {7, 4}, {99, 4}};
    for (const auto& t : types) {
        EXPECT_EQ(SurfaceTypeOfLayoutType(t[0]), t[1]) << t[0];
    }

    // Depth is looked at before height: depth 2 with height 1 is still three-dimensional. A zeroed
    // footprint counts as one-dimensional.
    CopyFootprint fp{};
    EXPECT_EQ(FootprintDimension(fp), 1u);
    fp.height = 2;
    EXPECT_EQ(FootprintDimension(fp), 2u);
    fp.depth = 2;
    fp.height = 1;
    EXPECT_EQ(FootprintDimension(fp), 3u);

    // In these rows the answer is n - 1 when (n - 1) * size is a multiple of 16, and 0 otherwise:
    // 5 x 4 gives 4 because 4 * 4 = 16, while 7 x 2 gives 0 because 6 * 2 = 12. A size of 0 also
    // answers 0.
    const std::uint32_t trailing[][3] = {{3, 4, 0}, {4, 4, 0}, {5, 4, 4}, {7, 2, 0}, {9, 2, 8}, {1, 16, 0},
                                         {2, 16, 1}, {3, 0, 0}};
    for (const auto& t : trailing) {
        EXPECT_EQ(CountTrailingElements(t[0], t[1]), t[2]) << t[0] << " x " << t[1];
    }
}

TEST(CodeMaps, SubstituteSurfaceFormatAsksTheClientForOneFormat)
{
    test::BlitLayoutClient client;
    client.surfaceFormats[138] = 0x1234;
    // 7 is a marker: a format without a substitute must leave it alone and must not reach the
    // client.
    std::uint32_t surface = 7;
    SubstituteSurfaceFormat(100, surface, client);
    EXPECT_EQ(surface, 7u);
    EXPECT_TRUE(client.surfaceFormatsAsked.empty());
    SubstituteSurfaceFormat(359, surface, client);
    EXPECT_EQ(surface, 0x1234u);
    EXPECT_EQ(client.surfaceFormatsAsked, (std::vector<std::uint32_t>{138}));
}

TEST(CodeMaps, StandardTiledLayouts)
{
    struct Case {
        std::uint32_t flags3;
        bool platform, is4K, is64K;
    };
    // Bit 0x80 is required, together with 0x100 for 4K or 0x200 for 64K; with both set 4K wins.
    // Bits 0x40 and 0x20 rule standard tiling out, as does a platform without it.
    for (const Case c : {Case{0x180, true, true, false}, Case{0x280, true, false, true}, Case{0x380, true, true, false},
                         Case{0x180, false, false, false}, Case{0x1C0, true, false, false},
                         Case{0x2A0, true, false, false}, Case{0x100, true, false, false},
                         Case{0x080, true, false, false}}) {
        const auto layout = test::MakeLayout({.flags3 = c.flags3, .standardTiling = c.platform});
        EXPECT_EQ(IsStandardTiled4KLayout(*layout), c.is4K) << std::hex << c.flags3 << " " << c.platform;
        EXPECT_EQ(IsStandardTiled64KLayout(*layout), c.is64K) << std::hex << c.flags3 << " " << c.platform;
    }
}

}  // namespace
