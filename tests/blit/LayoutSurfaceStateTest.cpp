/*
 * Checks how a surface state is filled from a layout and then adjusted for a view or a new element
 * width. The tests start from a null surface state, sometimes with marker values put in fields,
 * run one encoder on it in place, and read the fields back, so a field the encoder should leave
 * alone is as much a result as one it writes. EncodeLayoutSurfaceState supplies what follows from
 * the layout alone; SetViewSurfaceFields adds addresses, slices, extents and clear colours; the
 * rescale functions change width, pitch and alignment afterwards. Sizes, pitches and extents are
 * stored as the value minus one.
 */
#include "BlitDoubles.h"

#include "blit/BlitFieldWriters.h"
#include "blit/LayoutSurfaceState.h"

#include <gtest/gtest.h>

namespace {

using namespace VANTO;
namespace F = SurfaceFields;

std::uint32_t Field(const SurfaceState& s, SurfaceField f) { return GetSurfaceField(s, f); }

SurfaceState Template()
{
    SurfaceState s{};
    InitNullSurfaceState(s);
    return s;
}

// A layout in which nearly every property differs from its default, so that each encoded field can
// be traced to one input. The single-sampled test changes three of its values and keeps the rest.
test::LayoutShape ArrayOf2D()
{
    test::LayoutShape shape;
    shape.type = 2;
    shape.width = 100;
    shape.height = 50;
    shape.highestMip = 3;
    shape.arraySize = 6;
    shape.sampleCount = 4;
    shape.samplePattern = 1;
    shape.rowPitch = 512;
    shape.flags0 = 0x40;
    shape.flags3 = 0x80;
    shape.qpitchRows = 64;
    shape.mipTailFirst = 2;
    shape.cachePolicyLowBit = 1;
    shape.hAlign = 16;
    shape.vAlign = 8;
    shape.standardTiling = true;
    return shape;
}

TEST(LayoutSurfaceState, FieldsThatFollowFromTheLayout)
{
    const auto layout = test::MakeLayout(ArrayOf2D());
    test::BlitLayoutClient client;
    client.resourcePolicy = 0x2A;
    SurfaceState s = Template();
    // A marker in a dword the encoder must not touch; it is read back at the end.
    s.dw[7] = 0x12345678;   // not a layout field
    EncodeLayoutSurfaceState(*layout, 0x10D7, s, client);

    // The format word 0x10D7 is split: 0x0D7 goes to the format field, and the bit above it ends
    // up as bit 27 of the first dword.
    EXPECT_EQ(Field(s, F::Format), 0x0D7u);
    EXPECT_EQ(s.dw[0] >> 27 & 1, 1u);
    EXPECT_EQ(Field(s, F::Type), 1u);
    EXPECT_EQ(Field(s, F::Array), 1u);
    EXPECT_EQ(Field(s, F::TileMode), 3u);
    // Alignments are stored as codes: 16 elements across give 3 and 8 rows down give 2. The slice
    // pitch is stored in units of four rows, so 64 rows give 16.
    EXPECT_EQ(Field(s, F::HorizontalAlignment), 3u);
    EXPECT_EQ(Field(s, F::VerticalAlignment), 2u);
    EXPECT_EQ(Field(s, F::SlicePitch), 16u);
    EXPECT_EQ(Field(s, F::CachePolicy), 0x2Bu);   // bit 0 from the layout's low-bit word
    EXPECT_EQ(client.layoutsAsked, (std::vector<const ResourceInfo*>{layout.get()}));
    EXPECT_EQ(Field(s, F::Width), 99u);
    EXPECT_EQ(Field(s, F::Height), 49u);
    // The six slices do not show in the extents at this stage. SetViewSurfaceFields writes them
    // later, as 5 for a six-slice layout.
    EXPECT_EQ(Field(s, F::Depth), 0u);
    EXPECT_EQ(Field(s, F::Pitch), 511u);
    EXPECT_EQ(Field(s, F::ViewExtent), 0u);
    // The sample count is stored as its power of two, so 4 samples give 2.
    EXPECT_EQ(Field(s, F::SampleCountCode), 2u);
    EXPECT_EQ(Field(s, F::MultisampleStorage), 1u);
    EXPECT_EQ(Field(s, F::SampleLayout), 2u);
    EXPECT_EQ(Field(s, F::MipCount), 3u);
    // Standard tiling is on, but flags3 holds neither 0x100 nor 0x200, so the mode stays 0.
    EXPECT_EQ(Field(s, F::TiledResourceMode), 0u);
    EXPECT_EQ(Field(s, F::MipTailFirstLevel), 2u);
    EXPECT_EQ(s.dw[7], 0x12345678u);
    EXPECT_EQ(s.dw[8], 0u);   // no preset base address
}

TEST(LayoutSurfaceState, SingleSampledLeavesTheSampleArrangementAsTheTemplateHadIt)
{
    test::LayoutShape shape = ArrayOf2D();
    shape.sampleCount = 1;
    shape.arraySize = 1;
    shape.cachePolicyLowBit = 0;
    const auto layout = test::MakeLayout(shape);
    test::BlitLayoutClient client;
    client.resourcePolicy = 0x2B;
    SurfaceState s = Template();
    // Marker values: with one sample the encoder must skip both fields, so 1 and 5 have to
    // survive.
    SetSurfaceField(s, F::MultisampleStorage, 1);
    SetSurfaceField(s, F::SampleLayout, 5);
    EncodeLayoutSurfaceState(*layout, 0x0D7, s, client);
    EXPECT_EQ(Field(s, F::MultisampleStorage), 1u);
    EXPECT_EQ(Field(s, F::SampleLayout), 5u);
    EXPECT_EQ(Field(s, F::SampleCountCode), 0u);
    EXPECT_EQ(Field(s, F::Array), 0u);
    // Bit 0 of the cache policy is replaced, not merged: the client answers 0x2B, the layout's low
    // bit is 0, and 0x2A is stored.
    EXPECT_EQ(Field(s, F::CachePolicy), 0x2Au);
}

TEST(LayoutSurfaceState, TileModeSurfaceTypeAndTiledResourceModeTables)
{
    test::BlitLayoutClient client;
    struct Tile {
        std::uint32_t flags3, mode;
    };
    // The last three cases combine flags to fix their order of precedence: 0x20 and 0x40 each win
    // over 0x80, and 0x08 wins over 0x10.
    for (const Tile t : {Tile{0, 0}, Tile{0x20, 1}, Tile{0x40, 2}, Tile{0x80, 3}, Tile{0x08, 3}, Tile{0x10, 1},
                         Tile{0xA0, 1}, Tile{0xC0, 2}, Tile{0x18, 3}}) {
        const auto layout = test::MakeLayout({.flags3 = t.flags3});
        SurfaceState s = Template();
        EncodeLayoutSurfaceState(*layout, 0, s, client);
        EXPECT_EQ(Field(s, F::TileMode), t.mode) << std::hex << t.flags3;
    }
    // Pairs of layout type and expected surface type. Several types share an answer: 7 goes with 0
    // and 1, 25 goes with 2, and 5, 6, 8 and 30 give 4.
    const std::uint32_t types[][2] = {{0, 0}, {1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, 4}, {6, 4}, {7, 0}, {25, 1}, {8, 4},
                                      {30, 4}};
    for (const auto& t : types) {
        const auto layout = test::MakeLayout({.type = t[0]});
        SurfaceState s = Template();
        EncodeLayoutSurfaceState(*layout, 0, s, client);
        EXPECT_EQ(Field(s, F::Type), t[1]) << t[0];
    }
    struct Tiled {
        std::uint32_t flags3;
        bool platform;
        std::uint32_t mode;
    };
    // When both bits are set 0x100 wins, so 0x300 gives mode 1. Without standard tiling the bits
    // have no effect.
    for (const Tiled t : {Tiled{0x100, true, 1}, Tiled{0x200, true, 2}, Tiled{0x300, true, 1},
                          Tiled{0x100, false, 0}, Tiled{0x200, false, 0}, Tiled{0, true, 0}}) {
        const auto layout = test::MakeLayout({.flags3 = t.flags3, .standardTiling = t.platform});
        SurfaceState s = Template();
        EncodeLayoutSurfaceState(*layout, 0, s, client);
        EXPECT_EQ(Field(s, F::TiledResourceMode), t.mode) << std::hex << t.flags3 << " " << t.platform;
    }
}

TEST(LayoutSurfaceState, PresetBaseAddressIsSignExtended)
{
    // Bit 47 of this address is set, so the sixteen bits above it are filled with ones and the
    // high dword becomes 0xFFFF8123.
    const auto layout = test::MakeLayout({.presetAddress = 0x0000812345678000ull});
    test::BlitLayoutClient client;
    SurfaceState s = Template();
    EncodeLayoutSurfaceState(*layout, 0, s, client);
    EXPECT_EQ(s.dw[8], 0x45678000u);
    EXPECT_EQ(s.dw[9], 0xFFFF8123u);
}

TEST(ViewSurfaceFields, DestinationAndSourceViews)
{
    const auto array = test::MakeLayout({.arraySize = 6});
    const auto single = test::MakeLayout({});
    auto aux = test::MakeLayout({.rowPitch = 4096});
    aux->Flags(1, 0x20);   // the pitch in tiles and slice pitch come from its own description
    aux->TileWidth(0, 128);
    // These values go into the auxiliary surface's own description inside the layout: a row pitch
    // of 4096 with 128-wide tiles gives 32 tiles, stored as 31, and 256 slice rows in units of
    // four give 64.
    aux->Set(VANTO::ResourceInfo::kAuxSurface + VANTO::ResourceInfo::kOffRowPitch, std::uint64_t{4096});
    aux->Set(VANTO::ResourceInfo::kAuxSurface + VANTO::ResourceInfo::kOffSliceRows, std::uint32_t{256});

    SurfaceView destination{array.get(), 0x0000800000001000ull, 3, aux.get(), 0x0000123456789000ull, 5,
                            {1, 2, 3, 4}};
    SurfaceView source{single.get(), 0x2000, 1, nullptr, 0, 0, {5, 6, 7, 8}};
    SurfaceState d = Template();
    SurfaceState s = Template();
    // Old values in the source state show what the call resets and what it leaves: the most
    // detailed mip must return to 0, while the extents must keep their 9.
    SetSurfaceField(s, F::MostDetailedMip, 7);
    SetSurfaceField(s, F::Depth, 9);
    SetSurfaceField(s, F::ViewExtent, 9);
    s.dw[6] = 0xFFFFFFFF;

    SetViewSurfaceFields(d, destination, 2, s, source);

    // The level passed to the call, 2, ends up in the destination's mip count field; the source
    // has no level of its own here.
    EXPECT_EQ(Field(d, F::MipCount), 2u);
    EXPECT_EQ(Field(d, F::FirstArraySlice), 3u);
    EXPECT_EQ(d.dw[8], 0x00001000u);
    EXPECT_EQ(d.dw[9], 0xFFFF8000u);
    // Both extents come from the layout's array size, 6 - 1. The view's first slice, 3, is not
    // subtracted.
    EXPECT_EQ(Field(d, F::Depth), 5u);
    EXPECT_EQ(Field(d, F::ViewExtent), 5u);
    EXPECT_EQ(Field(d, F::AuxMode), 5u);
    EXPECT_EQ(Field(d, F::AuxPitch), 4096u / 128 - 1);
    EXPECT_EQ(Field(d, F::AuxSlicePitch), 64u);
    EXPECT_EQ(d.dw[10], 0x56789000u);
    EXPECT_EQ(d.dw[11] & 0xFFFF, 0x1234u);
    EXPECT_EQ(d.dw[12], 1u);
    EXPECT_EQ(d.dw[15], 4u);

    EXPECT_EQ(Field(s, F::MostDetailedMip), 0u);
    EXPECT_EQ(Field(s, F::FirstArraySlice), 1u);
    EXPECT_EQ(s.dw[8], 0x2000u);
    EXPECT_EQ(Field(s, F::Depth), 9u);   // an array size of 1 leaves the extents
    EXPECT_EQ(Field(s, F::ViewExtent), 9u);
    // Bits 3 to 11 and 16 to 30 are the ones cleared.
    EXPECT_EQ(s.dw[6], 0x8000F007u);     // no auxiliary surface: its pitches cleared, the rest kept
    EXPECT_EQ(s.dw[12], 5u);
    EXPECT_EQ(s.dw[15], 8u);
}

// Builds a state to be rescaled. The width must be at least 1, since it is stored minus one, and
// the alignment code starts at 3 so that a later change can be seen.
SurfaceState Sized(SurfaceType type, std::uint32_t width, std::uint32_t format)
{
    SurfaceState s = Template();
    SetSurfaceField(s, F::Type, static_cast<std::uint32_t>(type));
    SetSurfaceField(s, F::Width, width - 1);
    SetSurfaceField(s, F::Format, format);
    SetSurfaceField(s, F::HorizontalAlignment, 3);
    return s;
}

TEST(RescaleSurfaceWidth, WidthsRoundUpToWholeElements)
{
    const auto layout = test::MakeLayout({});
    struct Case {
        std::uint32_t width;
        float factor;
        std::uint32_t expected;
    };
    // A result with any fraction is rounded up: 3 x 0.5 = 1.5 gives 2, and 100 x 0.3f gives 31
    // because 0.3f is slightly more than 0.3. A factor of 0 still leaves a width of 1.
    for (const Case c : {Case{100, 0.5f, 50}, Case{100, 0.3f, 31}, Case{3, 0.5f, 2}, Case{1, 0.1f, 1},
                         Case{100, 2.0f, 200}, Case{100, 1.0f, 100}, Case{100, 0.0f, 1}}) {
        SurfaceState s = Sized(SurfaceType::TwoD, c.width, 0x0D7);
        RescaleSurfaceWidth(s, *layout, c.factor, 1);
        EXPECT_EQ(Field(s, F::Width) + 1, c.expected) << c.width << " x " << c.factor;
    }
}

TEST(RescaleSurfaceWidth, BufferElementCountAndSize)
{
    const auto layout = test::MakeLayout({.type = 6});
    SurfaceState s = Sized(SurfaceType::Buffer, 1, 323);
    SetBufferSurfaceSize(s, 64);
    SetSurfaceField(s, F::Pitch, 3);
    RescaleSurfaceWidth(s, *layout, 0.25f, 1);
    EXPECT_EQ(GetBufferSurfaceSize(s), 16u);
    EXPECT_EQ(Field(s, F::Pitch), 0u);   // 1-byte elements

    struct Case {
        std::uint32_t format, pitch;
    };
    // The pitch becomes the element size of the format minus one, whatever the factor is: 215 has
    // 4-byte elements and 2 has 16-byte ones. Format 0x0C7 keeps the 9 set beforehand.
    for (const Case c : {Case{215, 3}, Case{2, 15}, Case{135, 7}, Case{269, 1}, Case{0x0C7, 9}}) {
        SurfaceState t = Sized(SurfaceType::Buffer, 1, c.format);
        SetBufferSurfaceSize(t, 8);
        SetSurfaceField(t, F::Pitch, 9);
        RescaleSurfaceWidth(t, *layout, 2.0f, 1);
        EXPECT_EQ(GetBufferSurfaceSize(t), 16u) << c.format;
        EXPECT_EQ(Field(t, F::Pitch), c.pitch) << c.format;
    }
}

// A count that rounds down to 0 would encode the largest buffer there is: it keeps one element.
TEST(RescaleSurfaceWidth, BufferKeepsAtLeastOneElement)
{
    const auto layout = test::MakeLayout({.type = 6});
    SurfaceState s = Sized(SurfaceType::Buffer, 1, 323);
    // 3 x 0.25 is 0.75. Element counts round down, where surface widths round up.
    SetBufferSurfaceSize(s, 3);
    RescaleSurfaceWidth(s, *layout, 0.25f, 1);
    EXPECT_EQ(GetBufferSurfaceSize(s), 1u);
}

TEST(RescaleSurfaceWidth, AlignmentCodeForTheNewElementSize)
{
    const auto aligned16 = test::MakeLayout({.hAlign = 16, .standardTiling = true});
    const auto aligned8 = test::MakeLayout({.hAlign = 8, .standardTiling = true});
    struct ByFactor {
        std::uint32_t factor, code;
    };
    // The code falls as the element factor grows: 2 lowers it from 3 to 2, and 3 and 8 both end at
    // 1. A factor of 0 acts like 1, and the width factor of 0.5 plays no part.
    for (const ByFactor c : {ByFactor{0, 3}, ByFactor{1, 3}, ByFactor{2, 2}, ByFactor{3, 1}, ByFactor{8, 1}}) {
        SurfaceState s = Sized(SurfaceType::TwoD, 64, 0x0D7);
        RescaleSurfaceWidth(s, *aligned16, 0.5f, c.factor);
        EXPECT_EQ(Field(s, F::HorizontalAlignment), c.code) << c.factor;
    }
    struct ByFormat {
        std::uint32_t format, code;
    };
    // Here the factor is derived from the format's element size: 4 bytes (215) keep code 3, 8
    // bytes (135) give 2 and 16 bytes (2) give 1.
    for (const ByFormat c : {ByFormat{2, 1}, ByFormat{135, 2}, ByFormat{215, 3}}) {
        SurfaceState s = Sized(SurfaceType::TwoD, 64, c.format);
        RescaleSurfaceWidthByFormat(s, *aligned16, 4.0f);
        EXPECT_EQ(Field(s, F::HorizontalAlignment), c.code) << c.format;
        EXPECT_EQ(Field(s, F::Width) + 1, 256u);
    }
    // A layout aligned to fewer elements keeps the surface's code.
    SurfaceState s = Sized(SurfaceType::TwoD, 64, 2);
    // With the layout aligned to 16 this format would give code 1, as in the table above.
    RescaleSurfaceWidthByFormat(s, *aligned8, 4.0f);
    EXPECT_EQ(Field(s, F::HorizontalAlignment), 3u);
}

TEST(RescaleSurfaceWidth, OneDimensionalArraySlicePitch)
{
    const auto layout = test::MakeLayout({.type = 0});
    // The slice pitch is scaled with the width, 16 x 0.5 = 8, only when the view starts past slice
    // 0.
    for (const std::uint32_t firstSlice : {0u, 2u}) {
        SurfaceState s = Sized(SurfaceType::OneD, 64, 0x0D7);
        SetSurfaceField(s, F::SlicePitch, 16);
        SetSurfaceField(s, F::FirstArraySlice, firstSlice);
        RescaleSurfaceWidth(s, *layout, 0.5f, 1);
        EXPECT_EQ(Field(s, F::SlicePitch), firstSlice != 0 ? 8u : 16u) << firstSlice;
    }
}

}  // namespace
