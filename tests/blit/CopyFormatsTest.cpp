// The raw formats texture copies run with.
#include "CopyFixture.h"

#include "blit/CopyFormats.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace VANTO;
namespace Raw = CopySurfaceFormat;

// A tiled 2D shape, 16 texels high with two mips. Every ChooseRawCopyFormat test starts from it
// and changes single fields, so a default altered here shifts all their cases.
test::LayoutShape Texture2D(std::uint32_t bits, std::uint32_t width)
{
    test::LayoutShape s;
    s.type = 2;
    s.bitsPerElement = bits;
    s.width = width;
    s.height = 16;
    s.highestMip = 1;
    s.flags3 = 0x80;   // Y tiled
    s.standardTiling = true;
    return s;
}

// Owns the layout and holds the format and footprint by value, so that View can hand out plain
// pointers to them.
struct Side {
    std::unique_ptr<test::FakeLayoutObject> layout;
    FormatDescriptor format;
    CopyFootprint footprint;
    bool hasFootprint = false;

    // The result points into this Side, which must stay alive and in place while the view is used.
    // Temporaries passed straight to Choose last until the full expression ends, which is enough.
    CopyFormatSide View(std::uint32_t mip = 0) const
    {
        return {layout.get(), &format, hasFootprint ? &footprint : nullptr, mip};
    }
};

// The bits go to the view's format, while the shape carries its own element size. The footprint
// test relies on the two being separate: an 8-bit buffer is read through a 32-bit format.
Side MakeSide(const test::LayoutShape& shape, std::uint32_t bits)
{
    Side s;
    s.layout = test::MakeLayout(shape);
    // Two widths to match highestMip 1: a 64-wide shape reports 64 and 32.
    s.layout->mipWidths = {shape.width, shape.width / 2};
    s.format = test::Format({.code = 30, .bits = bits});
    return s;
}

struct Choice {
    std::uint32_t format;
    float multiplier;
    std::uint32_t ratio;
};

// Both sides are viewed at mip 0 and share one x, so a case cannot tell a limit set by the
// destination coordinate from one set by the source coordinate.
Choice Choose(const Side& dst, const Side& src, std::uint32_t x, std::uint32_t width, test::BlitLayoutClient& client)
{
    // No case expects format 0x777 or multiplier 9, so a choice left unwritten fails. The ratio
    // starts at 1, so an expected ratio of 1 does not prove that it was written.
    CopyFormatChoice c{0x777, 9.0f, 1};
    ChooseRawCopyFormat(dst.View(), src.View(), x, x, width, c, client);
    return {c.format, c.multiplier, c.ratio};
}

TEST(ChooseRawCopyFormat, MergesTexelsAsFarAsCoordinatesWidthsAndAlignmentAllow)
{
    test::BlitLayoutClient client;
    struct Case {
        const char* what;
        std::uint32_t bits;
        std::uint32_t x;
        std::uint32_t width;
        Choice expected;
    };
    // The ratio is texels per element, and the multiplier turns texel units into element units.
    // Four 32-bit texels fill 128 bits, giving ratio 4 and 0.25. The 16-bit case stops at 64 bits
    // because x 4 is no multiple of the eight texels that 128 bits would take. A 96-bit texel goes
    // the other way, as three 32-bit elements.
    const Case cases[] = {
        {"32-bit at x 0, width 64", 32, 0, 64, {Raw::R32G32B32A32Uint, 0.25f, 4}},
        {"32-bit at x 2", 32, 2, 64, {Raw::R32G32Uint, 0.5f, 2}},
        {"32-bit at x 1", 32, 1, 64, {Raw::R32Uint, 1.0f, 1}},
        {"8-bit at x 16, width 16", 8, 16, 16, {Raw::R32G32B32A32Uint, 0.0625f, 16}},
        {"16-bit at x 4, width 8", 16, 4, 8, {Raw::R32G32Uint, 0.25f, 4}},
        {"96-bit", 96, 0, 64, {Raw::R32Uint, 3.0f, 1}},
    };
    for (const Case& c : cases) {
        const Side dst = MakeSide(Texture2D(c.bits, 64), c.bits);
        const Side src = MakeSide(Texture2D(c.bits, 64), c.bits);
        const Choice got = Choose(dst, src, c.x, c.width, client);
        EXPECT_EQ(got.format, c.expected.format) << c.what;
        EXPECT_EQ(got.multiplier, c.expected.multiplier) << c.what;
        EXPECT_EQ(got.ratio, c.expected.ratio) << c.what;
    }
}

TEST(ChooseRawCopyFormat, TwentyFourAndFortyEightBitTexelsAreThreeElementsWhateverTheLayouts)
{
    test::BlitLayoutClient client;
    for (const std::uint32_t bits : {24u, 48u}) {
        test::LayoutShape linear1D = Texture2D(bits, 64);
        linear1D.type = 1;
        linear1D.flags3 = 0;
        const Side dst = MakeSide(linear1D, bits);
        // The sides differ on purpose, linear 1D against tiled 2D, and x 3 and width 7 are both
        // odd. A 24-bit texel becomes three 8-bit elements and a 48-bit one three 16-bit elements
        // regardless.
        const Side src = MakeSide(Texture2D(bits, 64), bits);
        const Choice got = Choose(dst, src, 3, 7, client);
        EXPECT_EQ(got.format, bits == 24 ? Raw::R8Uint : Raw::R16Uint);
        EXPECT_EQ(got.multiplier, 3.0f);
        EXPECT_EQ(got.ratio, 1u);
    }
}

// A buffer seen through a footprint, 2D against a linear 2D texture: merged unless the offset
// or a row is only 4-byte aligned.
TEST(ChooseRawCopyFormat, FootprintOffsetCapsTheElement)
{
    test::BlitLayoutClient client;
    test::LayoutShape linear = Texture2D(32, 64);
    linear.flags3 = 0;
    const Side dst = MakeSide(linear, 32);
    test::LayoutShape buffer;
    buffer.type = 6;
    buffer.width = 4096;
    buffer.bitsPerElement = 8;
    Side src = MakeSide(buffer, 32);
    src.hasFootprint = true;
    // The footprint points at the format inside src itself, so it is filled in only once src is in
    // its final place. Its rows of 256 bytes are multiples of 16, which leaves the offset as the
    // only thing that limits merging below.
    src.footprint = {&src.format, 32, 64, 4, 1, 256, 1024, 0};
    EXPECT_EQ(Choose(dst, src, 0, 64, client).format, Raw::R32G32B32A32Uint);
    src.footprint.offset = 4;
    const Choice capped = Choose(dst, src, 0, 64, client);
    EXPECT_EQ(capped.format, Raw::R32Uint);
    EXPECT_EQ(capped.multiplier, 1.0f);
    // Offset 8 is a multiple of 8 but not of 16, so two 32-bit texels still merge where four do
    // not.
    src.footprint.offset = 8;
    EXPECT_EQ(Choose(dst, src, 0, 64, client).format, Raw::R32G32Uint);
}

TEST(ChooseRawCopyFormat, LayoutsThatKeepTheirElementSize)
{
    struct Case {
        const char* what;
        test::LayoutShape shape;
        std::uint32_t expected;
    };
    test::LayoutShape linear1D = Texture2D(32, 64);
    linear1D.type = 1;
    linear1D.flags3 = 0;
    test::LayoutShape tiledResource = Texture2D(32, 64);
    // Added to the Y tiled flag, whereas the W tiled shape below replaces it.
    tiledResource.flags3 |= 0x100;
    test::LayoutShape wTiled = Texture2D(32, 64);
    wTiled.flags3 = 0x20;
    test::LayoutShape preset = Texture2D(32, 64);
    preset.presetAddress = 0x100000;
    test::LayoutShape buffer = Texture2D(32, 4096);
    buffer.type = 6;
    buffer.flags3 = 0;
    const Case cases[] = {
        {"linear 1D", linear1D, Raw::R32Uint},
        {"tiled resource", tiledResource, Raw::R32Uint},
        {"W tiled", wTiled, Raw::R32Uint},
        {"preset address", preset, Raw::R32Uint},
        {"buffer without footprint: bytes", buffer, Raw::R8Uint},
    };
    for (const Case& c : cases) {
        test::BlitLayoutClient client;
        const Side dst = MakeSide(c.shape, 32);
        const Side src = MakeSide(c.shape, 32);
        const Choice got = Choose(dst, src, 0, 64, client);
        EXPECT_EQ(got.format, c.expected) << c.what;
        EXPECT_EQ(got.multiplier, 1.0f) << c.what;
        EXPECT_EQ(got.ratio, 1u) << c.what;
    }
    test::BlitLayoutClient client;
    // The planar case has its own client, since the code 30 registered here is also the view
    // format code that MakeSide gives to every side. Only the destination layout is planar, and
    // that alone stops merging.
    client.planar = {30};
    test::LayoutShape planar = Texture2D(32, 64);
    planar.format = 30;
    EXPECT_EQ(Choose(MakeSide(planar, 32), MakeSide(Texture2D(32, 64), 32), 0, 64, client).format, Raw::R32Uint);
}

TEST(ChooseRawCopyFormat, MultisampledTargetsNeedWholeStepsOfMergedElements)
{
    // Width 8 in 128-bit elements is 2: a step of 2 elements passes for 4 samples, not for 8.
    for (const auto& [samples, expected] : {std::pair{4u, Raw::R32G32B32A32Uint}, std::pair{8u, Raw::R32G32Uint}}) {
        test::BlitLayoutClient client;
        test::LayoutShape ms = Texture2D(32, 8);
        ms.sampleCount = samples;
        // With 8 samples the choice falls back one size rather than giving up: width 8 is four
        // 64-bit elements, which passes.
        const Choice got = Choose(MakeSide(ms, 32), MakeSide(Texture2D(32, 8), 32), 0, 8, client);
        EXPECT_EQ(got.format, expected) << samples;
    }
}

TEST(ChooseRawCopyFormat, BlockCompressedSidesCountTheirMipWidthInBlocks)
{
    test::BlitLayoutClient client;
    // 16 texels are four 4-wide blocks: enough to merge; 8 texels are two, which is not.
    for (const auto& [width, merged] : {std::pair{64u, true}, std::pair{8u, false}}) {
        // Width 64 is 16 blocks and width 8 is 2. One 128-bit element takes four 32-bit blocks,
        // more than the narrow mip has.
        Side dst = MakeSide(Texture2D(32, width), 32);
        Side src = MakeSide(Texture2D(32, width), 32);
        for (Side* s : {&dst, &src}) {
            s->format = test::Format({.code = 30, .bits = 32, .blockCompressed = true, .blockWidth = 4, .blockHeight = 4});
        }
        const Choice got = Choose(dst, src, 0, 4, client);
        EXPECT_EQ(got.format == Raw::R32G32B32A32Uint, merged) << width;
    }
}

TEST(RemapCompressedCopyFormat, CompressedLayoutFormatsAndFormatsBeyondTheTable)
{
    struct Case {
        std::uint32_t layoutFormat;
        std::uint32_t format;
        std::uint32_t asked;   // 0: not asked, F stays
    };
    // With F at 7, the listed layout formats from 325 to 334 are looked up, some under another
    // code and 327 and 334 under their own. Layout format 100 is looked up only from F 512 on,
    // which 511 and 512 pin down. 359 likewise keeps F 200, but at 600 it asks for 180.
    const Case cases[] = {
        {325, 7, 106}, {326, 7, 147}, {327, 7, 327}, {328, 7, 180}, {330, 7, 188}, {331, 7, 196},
        {332, 7, 204}, {334, 7, 334}, {100, 511, 0},  {100, 512, 100}, {359, 600, 180}, {359, 200, 0},
    };
    for (const Case& c : cases) {
        test::BlitLayoutClient client;
        client.surfaceFormats = {{c.asked, 0x5A5}};
        std::uint32_t f = c.format;
        RemapCompressedCopyFormat(c.layoutFormat, f, client);
        const std::string what = std::to_string(c.layoutFormat) + " with F " + std::to_string(c.format);
        if (c.asked == 0) {
            EXPECT_EQ(f, c.format) << what;
            EXPECT_TRUE(client.surfaceFormatsAsked.empty()) << what;
        } else {
            EXPECT_EQ(f, 0x5A5u) << what;
            // Comparing the whole list also proves that the client was asked exactly once.
            EXPECT_EQ(client.surfaceFormatsAsked, std::vector<std::uint32_t>{c.asked}) << what;
        }
    }
}

TEST(RemapFormatToUint, SignedFloatAndNormalisedFormatsByElementSize)
{
    // 131 and 203 are results that map to themselves. 130 lies between two remapped codes and
    // stays, so the mapping goes by single codes, not by range.
    const std::pair<std::uint32_t, std::uint32_t> cases[] = {
        {129, 131}, {132, 131}, {201, 203}, {211, 203}, {233, 203}, {234, 203},
        {205, 207}, {208, 207}, {131, 131}, {203, 203}, {130, 130}, {0x0D7, 0x0D7},
    };
    for (const auto& [from, to] : cases) {
        std::uint32_t f = from;
        RemapFormatToUint(f);
        EXPECT_EQ(f, to) << from;
    }
}

}  // namespace
