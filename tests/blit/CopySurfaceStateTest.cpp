// The surface states of one copy piece, by addressing path.
#include "CopyFixture.h"

#include "blit/BlitFieldWriters.h"
#include "blit/CopySurfaceState.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

namespace {

using namespace VANTO;
namespace F = SurfaceFields;
namespace Raw = CopySurfaceFormat;
using test::Field;

// Bit 27 of dword 0, checked apart from the format field by the keep-format test.
constexpr SurfaceField kFormatFlag{0, 27, 1};
// Both addresses need more than 32 bits, so a base address cut to its low dword fails the checks.
// They differ from each other, so swapped sides fail too.
constexpr std::uint64_t kDstAddress = 0x0000123400100000ull;
constexpr std::uint64_t kSrcAddress = 0x0000123400800000ull;

// The numbers are chosen so that encoded fields differ from their inputs: 160 rows of slice pitch
// are written as 40 units of 4 rows, alignments 16 and 8 as codes 3 and 2, and sizes as one less
// than their value.
test::LayoutShape Array2D()
{
    test::LayoutShape s;
    s.type = 2;
    s.bitsPerElement = 32;
    s.width = 256;
    s.height = 128;
    s.highestMip = 3;
    s.arraySize = 6;
    s.rowPitch = 1024;
    s.flags3 = 0x80;
    s.qpitchRows = 160;
    s.mipTailFirst = 2;
    s.hAlign = 16;
    s.vAlign = 8;
    s.standardTiling = true;
    return s;
}

// The inputs and results of one BuildCopySurfaceStates call. The tests fill in the sides and
// subresources, call Build, then read the states, where index 0 is the destination and 1 the
// source.
struct Piece {
    CopySurfaceSide dst;
    CopySubresource dstSub;
    CopySurfaceSide src;
    CopySubresource srcSub;
    CopyFormatChoice choice{Raw::R32Uint, 1.0f, 1};
    SurfaceState states[2]{};
    CopyPieceOffsets offsets;

    // Build may change choice as well as read it, so a test that builds twice has to set choice
    // again if the first run could have replaced it.
    void Build(test::BlitLayoutClient& client, bool depthCopy = false)
    {
        offsets = BuildCopySurfaceStates(states, dst, dstSub, src, srcSub, choice, depthCopy, client);
    }
    const SurfaceState& Dst() const { return states[0]; }
    const SurfaceState& Src() const { return states[1]; }
};

// Both sides take the path that describes the layout from mip 0 and lets the surface fields pick
// the mip and slice, so the extents stay 256 x 128 although mips 2 and 1 are copied.
TEST(CopySurfaceState, TwoDimensionalSidesAreTheWholeLayoutAtTheirMipAndSlice)
{
    test::BlitLayoutClient client;
    test::LayoutShape shape = Array2D();
    shape.presetAddress = 0x777000;   // every path writes the copy's own address
    const auto dstLayout = test::MakeLayout(shape);
    const auto srcLayout = test::MakeLayout(Array2D());
    const FormatDescriptor format = test::Format({.code = 28, .bits = 32});
    Piece p;
    p.dst = {dstLayout.get(), nullptr, &format, kDstAddress};
    // A subresource is mip, array slice, plane and depth slice, in that order. The two sides
    // differ in mip and slice so that mixing them up shows.
    p.dstSub = {2, 4, 0, 0};
    p.src = {srcLayout.get(), nullptr, &format, kSrcAddress};
    p.srcSub = {1, 3, 0, 0};
    p.Build(client);

    for (const SurfaceState* s : {&p.Dst(), &p.Src()}) {
        EXPECT_EQ(Field(*s, F::Type), static_cast<std::uint32_t>(SurfaceType::TwoD));
        EXPECT_EQ(Field(*s, F::Format), Raw::R32Uint);
        EXPECT_EQ(Field(*s, F::Width), 255u);
        EXPECT_EQ(Field(*s, F::Height), 127u);
        EXPECT_EQ(Field(*s, F::Pitch), 1023u);
        EXPECT_EQ(Field(*s, F::TileMode), 3u);
        EXPECT_EQ(Field(*s, F::HorizontalAlignment), 3u);
        EXPECT_EQ(Field(*s, F::VerticalAlignment), 2u);
        EXPECT_EQ(Field(*s, F::SlicePitch), 40u);
        // The policy comes from the client with its lowest bit cleared.
        EXPECT_EQ(Field(*s, F::CachePolicy), client.resourcePolicy & ~1u);
        EXPECT_EQ(Field(*s, F::MipTailFirstLevel), 2u);
        EXPECT_EQ(Field(*s, F::Array), 1u);
    }
    // The source samples from its mip, the destination renders to its own.
    EXPECT_EQ(Field(p.Src(), F::MostDetailedMip), 1u);
    // For the source the field holds the layout's highest mip, 3. For the destination it holds the
    // mip rendered to, 2, while its most detailed mip stays 0.
    EXPECT_EQ(Field(p.Src(), F::MipCount), 3u);
    EXPECT_EQ(Field(p.Dst(), F::MipCount), 2u);
    EXPECT_EQ(Field(p.Dst(), F::MostDetailedMip), 0u);
    EXPECT_EQ(Field(p.Dst(), F::FirstArraySlice), 4u);
    EXPECT_EQ(Field(p.Src(), F::FirstArraySlice), 3u);
    // Depth holds the slices from the first one to the end of the array, minus one. Of 6 slices,
    // starting at 4 leaves 2 and gives 1; the source starts at 3, leaves 3 and gives 2.
    EXPECT_EQ(Field(p.Dst(), F::Depth), 1u);
    EXPECT_EQ(Field(p.Dst(), F::ViewExtent), 1u);
    EXPECT_EQ(Field(p.Src(), F::Depth), 2u);
    EXPECT_EQ(GetSurfaceBaseAddress(p.Dst()), kDstAddress);
    EXPECT_EQ(GetSurfaceBaseAddress(p.Src()), kSrcAddress);
    // On this path nothing is left for the vertices to correct, because the surface fields already
    // select the mip and slice.
    EXPECT_EQ(p.offsets.destination.x + p.offsets.destination.y + p.offsets.source.x + p.offsets.source.y, 0u);

    // The last slice of the array: a single slice, no array.
    p.dstSub.arraySlice = 5;
    p.Build(client);
    EXPECT_EQ(Field(p.Dst(), F::Depth), 0u);
    EXPECT_EQ(Field(p.Dst(), F::Array), 0u);
}

TEST(CopySurfaceState, MergedElementsNarrowTheSurfaceAndItsAlignment)
{
    test::BlitLayoutClient client;
    test::LayoutShape shape = Array2D();
    shape.width = 100;
    shape.arraySize = 1;
    const auto layout = test::MakeLayout(shape);
    const FormatDescriptor format = test::Format({.code = 28, .bits = 32});
    Piece p;
    p.dst = {layout.get(), nullptr, &format, kDstAddress};
    p.src = {layout.get(), nullptr, &format, kSrcAddress};
    p.choice = {Raw::R32G32B32A32Uint, 0.25f, 4};
    p.Build(client);
    for (const SurfaceState* s : {&p.Dst(), &p.Src()}) {
        // Width 100 times 0.25 is 25 elements, stored as 24. The alignment shrinks by the same
        // factor, from 16 texels to 4 elements, and its code drops from 3 to 1.
        EXPECT_EQ(Field(*s, F::Width), 24u);
        EXPECT_EQ(Field(*s, F::HorizontalAlignment), 1u);
        EXPECT_EQ(Field(*s, F::Format), Raw::R32G32B32A32Uint);
    }
    // Without a multiplier the surface stays as wide as the layout.
    p.choice = {Raw::R32Uint, 1.0f, 1};
    p.Build(client);
    EXPECT_EQ(Field(p.Dst(), F::Width), 99u);
    EXPECT_EQ(Field(p.Dst(), F::HorizontalAlignment), 3u);
}

TEST(CopySurfaceState, KeepFormatBitKeepsTheViewFormat)
{
    test::BlitLayoutClient client;
    // The client's value for view format 28 has a bit above the format field. It has to be split:
    // 0x0C7 goes to the format field and the remaining 0x1000 becomes the single flag bit, while
    // the raw R32Uint of the choice is not used.
    client.surfaceFormats = {{28, 0x10C7}};
    const auto layout = test::MakeLayout(Array2D());
    const FormatDescriptor format = test::Format({.code = 28, .bits = 32, .keepFormat = true});
    Piece p;
    p.dst = {layout.get(), nullptr, &format, kDstAddress};
    p.src = {layout.get(), nullptr, &format, kSrcAddress};
    p.Build(client);
    EXPECT_EQ(Field(p.Dst(), F::Format), 0x0C7u);
    EXPECT_EQ(Field(p.Dst(), kFormatFlag), 1u);
}

// The second plane is a separate surface inside the layout, reached through the offsets the layout
// reports, and its format spreads from the source to the copy choice and the destination.
TEST(CopySurfaceState, SecondPlaneOfAFourTwoZeroLayoutIsBoundAtHalfSize)
{
    test::BlitLayoutClient client;
    client.planar = {349};
    test::LayoutShape shape = Array2D();
    shape.format = 349;
    shape.bitsPerElement = 8;
    shape.arraySize = 1;
    const auto planar = test::MakeLayout(shape);
    // The render offset is added to the base address. The X and Y offsets go into surface fields
    // that count in fours, so 64 becomes 16 and 8 becomes 2.
    planar->offsets.renderOffset = 0x8000;
    planar->offsets.xOffset = 64;
    planar->offsets.yOffset = 8;
    const auto other = test::MakeLayout(Array2D());
    const FormatDescriptor nv12 = test::Format({.code = 349, .bits = 8, .planes = 2});
    const FormatDescriptor r8g8 = test::Format({.code = 50, .bits = 16});
    Piece p;
    p.src = {planar.get(), nullptr, &nv12, kSrcAddress};
    p.srcSub = {0, 0, 2, 0};
    p.dst = {other.get(), nullptr, &r8g8, kDstAddress};
    p.choice = {Raw::R8Uint, 1.0f, 1};
    p.Build(client);

    // The choice asked for 8-bit elements, but an element of this plane is 16 bits wide. The
    // extent is halved each way: 256 x 128 becomes 128 x 64, stored as 127 and 63.
    EXPECT_EQ(Field(p.Src(), F::Format), Raw::R16Uint);
    EXPECT_EQ(Field(p.Src(), F::Width), 127u);
    EXPECT_EQ(Field(p.Src(), F::Height), 63u);
    EXPECT_EQ(Field(p.Src(), F::XOffset), 16u);
    EXPECT_EQ(Field(p.Src(), F::YOffset), 2u);
    EXPECT_EQ(GetSurfaceBaseAddress(p.Src()), kSrcAddress + 0x8000);
    EXPECT_EQ(planar->lastRequest.plane, 2u);
    EXPECT_EQ(planar->lastRequest.cubeFace, 7u);
    // The offsets stay in the surface, and the destination takes the plane's format.
    EXPECT_EQ(p.offsets.source.x + p.offsets.source.y, 0u);
    EXPECT_EQ(Field(p.Dst(), F::Format), Raw::R16Uint);
    // The choice is updated in place, so a caller that goes on using it sees the plane's format.
    // Without this the two sides would disagree on the element size.
    EXPECT_EQ(p.choice.format, Raw::R16Uint);

    // The first plane keeps the layout's extent and the copy format.
    p.srcSub.plane = 1;
    // The first Build left R16Uint in the choice, so it is set back before the first plane is
    // tried.
    p.choice = {Raw::R8Uint, 1.0f, 1};
    p.Build(client);
    EXPECT_EQ(Field(p.Src(), F::Format), Raw::R8Uint);
    EXPECT_EQ(Field(p.Src(), F::Width), 255u);
}

// Here the surface starts at the tile that holds the mip's slice, and what remains of the position
// within that tile is returned as offsets for the vertices instead of going into surface fields.
TEST(CopySurfaceState, VolumeMipIsAddressedAtItsSliceOffsetWithTheTileOffsetsInTheVertices)
{
    test::BlitLayoutClient client;
    test::LayoutShape shape;
    shape.type = 3;
    shape.width = 64;
    shape.height = 32;
    shape.depth = 8;
    shape.highestMip = 2;
    shape.rowPitch = 512;
    shape.flags3 = 0x80;
    shape.standardTiling = true;
    const auto volume = test::MakeLayout(shape);
    // The fake layout reports these same offsets for both sides, so both base addresses move by
    // 0x3000 even though slices 3 and 5 are asked for. The logged requests are what tells the
    // slices apart.
    volume->offsets.renderOffset = 0x3000;
    volume->offsets.xOffset = 32;   // bytes: 8 elements
    volume->offsets.yOffset = 4;
    const FormatDescriptor format = test::Format({.code = 28, .bits = 32});
    Piece p;
    p.dst = {volume.get(), nullptr, &format, kDstAddress};
    p.dstSub = {1, 0, 0, 3};
    p.src = {volume.get(), nullptr, &format, kSrcAddress};
    p.srcSub = {1, 0, 0, 5};
    p.Build(client);

    EXPECT_EQ(Field(p.Dst(), F::Type), static_cast<std::uint32_t>(SurfaceType::ThreeD));
    // Depth covers all 8 slices, stored as 7.
    EXPECT_EQ(Field(p.Dst(), F::Depth), 7u);
    EXPECT_EQ(GetSurfaceBaseAddress(p.Dst()), kDstAddress + 0x3000);
    EXPECT_EQ(GetSurfaceBaseAddress(p.Src()), kSrcAddress + 0x3000);
    // The mip's 32 x 16, widened by the X offset and heightened by the Y offset.
    EXPECT_EQ(Field(p.Dst(), F::Width), 31u + 8);
    EXPECT_EQ(Field(p.Dst(), F::Height), 15u + 4);
    // The address already points into the mip, so the destination renders to level 0. The source
    // still carries the layout's highest mip, 2.
    EXPECT_EQ(Field(p.Dst(), F::MipCount), 0u);
    EXPECT_EQ(Field(p.Src(), F::MipCount), 2u);
    EXPECT_EQ(p.offsets.destination.x, 8u);
    EXPECT_EQ(p.offsets.destination.y, 4u);
    EXPECT_EQ(p.offsets.source.x, 8u);
    // Asked for the mip's slice; destination last.
    ASSERT_EQ(volume->requests.size(), 2u);
    // The source is asked for first, then the destination, which is why index 0 holds slice 5 and
    // index 1 slice 3.
    EXPECT_EQ(volume->requests[0].depthSlice, 5u);
    EXPECT_EQ(volume->requests[1].depthSlice, 3u);
    EXPECT_EQ(volume->requests[1].mipLevel, 1u);
    EXPECT_EQ(volume->requests[1].cubeFace, 7u);
    EXPECT_EQ(volume->requests[1].requestBits, 1u);
    // A mip tail starting at mip 0 reads as none.
    EXPECT_EQ(Field(p.Dst(), F::MipTailFirstLevel), 15u);
}

// Raw elements stand for whole blocks, so extents are divided by the block size after the mip is
// taken. The sides use different mips of one layout to show both results.
TEST(CopySurfaceState, BlockCompressedLayoutIsTwoDimensionalRawElementsOneABlock)
{
    test::BlitLayoutClient client;
    client.blockCompressed = {71};
    test::LayoutShape shape = Array2D();
    shape.bitsPerElement = 128;
    shape.width = 64;
    shape.height = 40;
    shape.arraySize = 1;
    const auto layout = test::MakeLayout(shape);
    const FormatDescriptor bc = test::Format(
        {.code = 71, .bits = 128, .blockCompressed = true, .blockWidth = 4, .blockHeight = 4});
    Piece p;
    p.dst = {layout.get(), nullptr, &bc, kDstAddress};
    p.src = {layout.get(), nullptr, &bc, kSrcAddress};
    p.srcSub = {1, 0, 0, 0};
    // A 128-bit block is exactly one 128-bit element, so nothing merges or splits and the
    // multiplier stays 1.
    p.choice = {Raw::R32G32B32A32Uint, 1.0f, 1};
    p.Build(client);
    // Offset path at mip 1: 32 x 20 texels are 8 x 5 blocks.
    EXPECT_EQ(Field(p.Src(), F::Type), static_cast<std::uint32_t>(SurfaceType::TwoD));
    EXPECT_EQ(Field(p.Src(), F::Format), Raw::R32G32B32A32Uint);
    EXPECT_EQ(Field(p.Src(), F::Width), 7u);
    EXPECT_EQ(Field(p.Src(), F::Height), 4u);
    // The destination is at mip 0, where 64 x 40 texels are 16 x 10 blocks.
    EXPECT_EQ(Field(p.Dst(), F::Width), 15u);
    EXPECT_EQ(Field(p.Dst(), F::Height), 9u);
    // One request per side shows that both asked the layout for offsets, mip 0 included.
    EXPECT_EQ(layout->requests.size(), 2u);
}

TEST(CopySurfaceState, NinetySixBitLayoutTakesTheOffsetPathThreeElementsATexel)
{
    test::BlitLayoutClient client;
    test::LayoutShape shape = Array2D();
    shape.bitsPerElement = 96;
    shape.width = 100;
    shape.arraySize = 1;
    shape.flags3 = 0;
    const auto layout = test::MakeLayout(shape);
    const FormatDescriptor rgb32 = test::Format({.code = 6, .bits = 96});
    Piece p;
    p.dst = {layout.get(), nullptr, &rgb32, kDstAddress};
    p.src = {layout.get(), nullptr, &rgb32, kSrcAddress};
    p.choice = {Raw::R32Uint, 3.0f, 1};
    p.Build(client);
    EXPECT_EQ(Field(p.Src(), F::Format), Raw::R32Uint);
    // 100 texels times 3 elements is 300, stored as 299.
    EXPECT_EQ(Field(p.Src(), F::Width), 299u);
    EXPECT_EQ(layout->requests.size(), 2u);
}

// The buffer's layout knows nothing of rows or slices, so the extent, pitch and depth come from
// the footprint, and its 1 << 20 width must not appear in the surface.
TEST(CopySurfaceState, FootprintSideIsItsOwnExtentAndSlices)
{
    test::BlitLayoutClient client;
    test::LayoutShape bufferShape;
    bufferShape.type = 6;
    bufferShape.width = 1 << 20;
    bufferShape.bitsPerElement = 8;
    const auto buffer = test::MakeLayout(bufferShape);
    test::LayoutShape volumeShape = Array2D();
    volumeShape.type = 3;
    volumeShape.depth = 4;
    volumeShape.arraySize = 1;
    const auto volume = test::MakeLayout(volumeShape);
    const FormatDescriptor format = test::Format({.code = 28, .bits = 32});
    // 100 x 30 x 4 texels, rows of 512 bytes, slices of 40 rows.
    const CopyFootprint footprint{&format, 32, 100, 30, 4, 512, 512 * 40, 0x200};
    Piece p;
    // The side's address already includes the footprint's offset of 0x200. The expected base below
    // counts it once, so the builder must not add it again.
    p.src = {buffer.get(), &footprint, &format, kSrcAddress + 0x200};
    p.srcSub = {0, 0, 0, 2};
    p.dst = {volume.get(), nullptr, &format, kDstAddress};
    p.dstSub = {0, 0, 0, 2};
    p.Build(client);
    const SurfaceState& s = p.Src();
    EXPECT_EQ(Field(s, F::Type), static_cast<std::uint32_t>(SurfaceType::ThreeD));
    EXPECT_EQ(Field(s, F::Width), 99u);
    EXPECT_EQ(Field(s, F::Height), 29u);
    EXPECT_EQ(Field(s, F::Pitch), 511u);
    EXPECT_EQ(Field(s, F::Depth), 3u);
    // Offset path: the slice is reached through the address, not the surface.
    EXPECT_EQ(GetSurfaceBaseAddress(s), kSrcAddress + 0x200 + 2 * 512 * 40);
}

// The footprint gives its slice pitch in bytes. Dividing by the row pitch gives rows, which are
// rounded up to the layout's vertical alignment and written in fours.
TEST(CopySurfaceState, VolumeFootprintRowsBetweenSlicesFollowTheVerticalAlignment)
{
    struct Case {
        std::uint32_t vAlign;
        std::uint32_t slicePitch;
    };
    // 41 rows between slices: aligned to 4, 8 and 16 rows, in units of 4 rows.
    for (const Case c : {Case{4, 11}, Case{8, 12}, Case{16, 12}}) {
        test::BlitLayoutClient client;
        test::LayoutShape bufferShape;
        bufferShape.type = 6;
        bufferShape.width = 1 << 20;
        bufferShape.vAlign = c.vAlign;
        bufferShape.standardTiling = true;
        const auto buffer = test::MakeLayout(bufferShape);
        const FormatDescriptor format = test::Format({.code = 1, .bits = 32});
        const CopyFootprint footprint{&format, 32, 16, 40, 3, 64, 64 * 41, 0};
        Piece p;
        p.src = {buffer.get(), &footprint, &format, kSrcAddress};
        // Both sides share one description, since only the source's slice pitch is checked.
        p.dst = p.src;
        p.Build(client);
        EXPECT_EQ(Field(p.Src(), F::SlicePitch), c.slicePitch) << c.vAlign;
    }
}

// The mode decides how the clear colour reaches dwords 12 to 15: converted to integers, as one raw
// dword, or not at all. The auxiliary address and slice pitch are written in all four modes.
TEST(CopySurfaceState, AuxiliarySurfaceAndClearColourByMode)
{
    const auto layout = test::MakeLayout(Array2D());
    test::LayoutShape auxShape;
    auxShape.type = 2;
    auxShape.qpitchRows = 64;
    const auto aux = test::MakeLayout(auxShape);
    const FormatDescriptor format = test::Format({.code = 28, .bits = 32});
    // Each value tests one rule of the float to integer conversion. 1.75 becomes 1, so it
    // truncates instead of rounding; NaN becomes 0; and the two values beyond the signed 32-bit
    // range clamp to its ends.
    const std::uint32_t clear[4] = {std::bit_cast<std::uint32_t>(1.75f), std::bit_cast<std::uint32_t>(NAN),
                                    std::bit_cast<std::uint32_t>(3.0e9f), std::bit_cast<std::uint32_t>(-3.0e9f)};
    constexpr std::uint64_t kAux = 0x0000ABCD12345000ull;
    struct Case {
        std::uint32_t mode;
        std::uint32_t dw12to15[4];
    };
    // Modes 5 and 1 convert all four channels. Mode 3 copies the bits of the first channel
    // unconverted and leaves the rest zero, and mode 2 writes no colour.
    for (const Case& c : {Case{5, {1, 0, 0x7FFFFFFF, 0x80000000}}, Case{1, {1, 0, 0x7FFFFFFF, 0x80000000}},
                          Case{3, {clear[0], 0, 0, 0}}, Case{2, {0, 0, 0, 0}}}) {
        test::BlitLayoutClient client;
        Piece p;
        p.dst = {layout.get(), nullptr, &format, kDstAddress, aux.get(), kAux, c.mode, clear};
        p.src = {layout.get(), nullptr, &format, kSrcAddress};
        p.Build(client);
        const SurfaceState& s = p.Dst();
        EXPECT_EQ(Field(s, F::AuxMode), c.mode);
        // The auxiliary layout's 64 rows in units of 4.
        EXPECT_EQ(Field(s, F::AuxSlicePitch), 16u);
        // Only the upper 20 bits of dword 10 belong to the address, so the low 12 are masked off.
        // The test address is 4096-byte aligned and loses nothing by it.
        EXPECT_EQ(s.dw[10] & 0xFFFFF000u, 0x12345000u);
        EXPECT_EQ(s.dw[11], 0xABCDu);
        for (unsigned i = 0; i < 4; ++i) {
            EXPECT_EQ(s.dw[12 + i], c.dw12to15[i]) << "mode " << c.mode << " dword " << 12 + i;
        }
        // The source has no auxiliary layout, so the destination's must not leak into its state.
        EXPECT_EQ(p.Src().dw[6], 0u);
    }
}

TEST(CopySurfaceState, DepthCopyLeavesNoColourTarget)
{
    test::BlitLayoutClient client;
    const auto layout = test::MakeLayout(Array2D());
    const auto aux = test::MakeLayout({});
    const FormatDescriptor format = test::Format({.code = 28, .bits = 32});
    const std::uint32_t clear[4] = {0x3F800000, 0, 0, 0};
    Piece p;
    // The destination gets an address, an auxiliary surface and a clear colour, so the zeros below
    // prove that the depth copy drops them, not that they were never given.
    p.dst = {layout.get(), nullptr, &format, kDstAddress, aux.get(), 0x0000123456789000ull, 3, clear};
    p.src = {layout.get(), nullptr, &format, kSrcAddress};
    p.Build(client, true);
    const SurfaceState& s = p.Dst();
    EXPECT_EQ(Field(s, F::Type), static_cast<std::uint32_t>(SurfaceType::Null));
    EXPECT_EQ(Field(s, F::AuxMode), 0u);
    EXPECT_EQ(s.dw[8] | s.dw[9] | s.dw[11] | (s.dw[10] & 0xFFFFF000u), 0u);
    // Only the destination is nulled; the source must still be readable.
    EXPECT_EQ(GetSurfaceBaseAddress(p.Src()), kSrcAddress);
}

// This layout picks the slice through the first-slice field instead of the address, so one base
// address serves all slices of the mip.
TEST(CopySurfaceState, StandardTiledVolumeAddressesTheMipFromItsStartingSlice)
{
    test::BlitLayoutClient client;
    test::LayoutShape shape;
    shape.type = 3;
    shape.width = 64;
    shape.height = 64;
    shape.depth = 16;
    shape.highestMip = 1;
    shape.flags3 = 0x80 | 0x100;
    shape.qpitchRows = 64;
    shape.standardTiling = true;
    const auto volume = test::MakeLayout(shape);
    volume->mipWidths = {64, 32};
    volume->mipHeights = {64, 32};
    volume->offsets.renderOffset = 0x10000;
    // The mip begins at slice 8 of the surface that starts at the render offset.
    volume->offsets.zOffset = 8;
    const FormatDescriptor format = test::Format({.code = 28, .bits = 32});
    Piece p;
    p.dst = {volume.get(), nullptr, &format, kDstAddress};
    p.dstSub = {1, 0, 0, 3};
    p.src = {volume.get(), nullptr, &format, kSrcAddress};
    p.srcSub = {1, 0, 0, 3};
    p.Build(client);
    // The destination adds its depth slice to the start, 8 + 3 = 11. The source surface begins at
    // 8 although it asks for slice 3 too.
    EXPECT_EQ(Field(p.Src(), F::FirstArraySlice), 8u);
    EXPECT_EQ(Field(p.Dst(), F::FirstArraySlice), 11u);
    // The extent is that of mip 1 itself, 32 x 32, and the mip fields are zero to match, because
    // the base address already leads to that mip.
    EXPECT_EQ(Field(p.Dst(), F::Width), 31u);
    EXPECT_EQ(Field(p.Dst(), F::Height), 31u);
    EXPECT_EQ(Field(p.Dst(), F::SlicePitch), 16u);
    EXPECT_EQ(Field(p.Dst(), F::MipCount), 0u);
    EXPECT_EQ(Field(p.Src(), F::MostDetailedMip), 0u);
    EXPECT_EQ(Field(p.Dst(), F::TiledResourceMode), 1u);
    EXPECT_EQ(GetSurfaceBaseAddress(p.Dst()), kDstAddress + 0x10000);
    ASSERT_EQ(volume->requests.size(), 2u);
    EXPECT_EQ(volume->requests[0].mipLevel, 1u);
    // The layout is asked for the start of the mip, not for slice 3. Passing the slice here as
    // well would count it twice, once in the offsets and once in the first-slice field.
    EXPECT_EQ(volume->requests[0].depthSlice, 0u);
    EXPECT_EQ(volume->requests[0].cubeFace, 0u);
}

// Buffer pieces have no mips, slices or tiling, so width, height, pitch and format are taken from
// the piece and the rest of the shape stays flat.
TEST(CopySurfaceState, BufferPiecesAreLinearTwoDimensionalSurfaces)
{
    test::BlitLayoutClient client;
    test::LayoutShape shape;
    shape.type = 6;
    shape.width = 1 << 20;
    shape.bitsPerElement = 8;
    const auto dstLayout = test::MakeLayout(shape);
    const auto srcLayout = test::MakeLayout(shape);
    const FormatDescriptor format = test::Format({.code = 0, .bits = 8});
    const CopySurfaceSide dst{dstLayout.get(), nullptr, &format, kDstAddress + 4096};
    const CopySurfaceSide src{srcLayout.get(), nullptr, &format, kSrcAddress + 4096};
    SurfaceState states[2];
    // 64 elements of 16 bytes fill the 1024-byte pitch exactly, over 4 rows.
    BuildBufferPieceSurfaceStates(states, dst, src, {64, 4, 1024, Raw::R32G32B32A32Uint}, client);
    for (const SurfaceState& s : states) {
        EXPECT_EQ(Field(s, F::Type), static_cast<std::uint32_t>(SurfaceType::TwoD));
        EXPECT_EQ(Field(s, F::Format), Raw::R32G32B32A32Uint);
        EXPECT_EQ(Field(s, F::Width), 63u);
        EXPECT_EQ(Field(s, F::Height), 3u);
        EXPECT_EQ(Field(s, F::Pitch), 1023u);
        EXPECT_EQ(Field(s, F::Depth), 0u);
        EXPECT_EQ(Field(s, F::Array), 0u);
        EXPECT_EQ(Field(s, F::TileMode), 0u);
        EXPECT_EQ(Field(s, F::SampleCountCode), 0u);
        EXPECT_EQ(s.dw[5] & 0xFF, 0u);
    }
    // The 4096 bytes in each side's address pass through unchanged, so the caller places the piece
    // by moving the address.
    EXPECT_EQ(GetSurfaceBaseAddress(states[0]), kDstAddress + 4096);
    EXPECT_EQ(GetSurfaceBaseAddress(states[1]), kSrcAddress + 4096);

    const FormatDescriptor kept = test::Format({.code = 62, .bits = 8, .keepFormat = true});
    const CopySurfaceSide keptSrc{srcLayout.get(), nullptr, &kept, kSrcAddress};
    // The keep-format bit is looked at per side: the source keeps its own code 62 while the
    // destination takes the piece's R8Uint.
    BuildBufferPieceSurfaceStates(states, dst, keptSrc, {100, 1, 100, Raw::R8Uint}, client);
    EXPECT_EQ(Field(states[1], F::Format), 62u);
    EXPECT_EQ(Field(states[0], F::Format), Raw::R8Uint);
}

}  // namespace
