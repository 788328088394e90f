#include "FakeLayoutObject.h"

#include <gtest/gtest.h>

namespace {

using RI = VANTO::ResourceInfo;
using test::FakeLayoutObject;

constexpr std::uint32_t kSharedAux = 1u << 5;   // flag word 1

TEST(ResourceInfoSize, AllocationSizeRoundsToTheLayoutsPageSize)
{
    struct Case {
        std::uint64_t main, aux, second;
        bool pages64K, pages2M;
        std::uint64_t expected;
    };
    const Case cases[] = {
        {0x10000, 0, 0, true, false, 0x10000},                 // exact multiple stays
        {0x10000, 1, 0, true, false, 0x20000},                 // one byte more: a whole 64 KB page
        {0x1000, 0x800, 0x801, false, false, 0x2001},           // no large pages: the plain sum
        {0x200000, 0, 1, true, true, 0x400000},                 // 2 MB pages win over 64 KB
        {0x200000, 0, 0, false, true, 0x200000},
    };
    for (const Case& c : cases) {
        FakeLayoutObject layout;
        layout.Size(c.main);
        layout.Size(c.aux, RI::kAuxSurface);
        layout.Size(c.second, RI::kSecondAuxSurface);
        layout.pages64K = c.pages64K;
        layout.pages2M = c.pages2M;
        EXPECT_EQ(layout.Info().GetSize(3), c.expected) << c.main << "+" << c.aux << "+" << c.second;
        EXPECT_EQ(layout.Info().GetSize(1), c.main);
    }
}

TEST(ResourceInfoPitch, MainPitchInTilesDividesBySampleFactor)
{
    struct Case {
        std::uint32_t samples, f0, f3, feature, bpe, tileWidth;
        std::uint64_t rowPitch;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {1, 0, 0, 0, 32, 0, 4096, 0},                  // linear: tile width 0
        {1, 0, 0, 0, 32, 128, 4096, 32},
        {4, 1u << 6, 0x100, 0, 32, 128, 4096, 16},     // 4-sample depth, 64 KB-type tiling: halved
        {4, 1u << 6, 0, 0, 32, 128, 4096, 32},         // same without tiling bits 0x310: not halved
        {4, 0, 0x100, 0, 32, 128, 4096, 32},           // colour surfaces keep their pitch
        {2, 1u << 29, 0x10, 0x100, 128, 128, 4096, 32},   // 2 samples of 128 bits with 0x100: factor 1
        {2, 1u << 29, 0x10, 0, 128, 128, 4096, 16},
        {8, 1u << 6, 0x200, 0x100, 32, 128, 4096, 16},     // factor 2
        {8, 1u << 6, 0x200, 0x100, 16, 128, 4096, 8},      // factor 4
        {8, 1u << 6, 0x200, 0, 16, 128, 4096, 16},         // no 0x80: factor 2
        {8, 1u << 6, 0x200, 0x80, 16, 128, 4096, 8},       // factor 4
        {16, 1u << 6, 0x200, 0x100, 64, 128, 4096, 4},     // factor 8
        {16, 1u << 6, 0x200, 0x100, 32, 128, 4096, 8},     // factor 4
        {16, 1u << 6, 0x200, 0, 32, 128, 4096, 16},        // factor 2
        {16, 1u << 6, 0x200, 0x80, 32, 128, 4096, 8},      // factor 4
    };
    for (const Case& c : cases) {
        FakeLayoutObject layout;
        layout.Set(RI::kOffSampleCount, c.samples);
        layout.Flags(0, c.f0);
        layout.Flags(3, c.f3);
        layout.Feature(c.feature);
        layout.Set(RI::kOffBitsPerElement, c.bpe);
        layout.Set(RI::kOffTileMode, 3u);
        layout.TileWidth(3, c.tileWidth);
        layout.Set(RI::kOffRowPitch, c.rowPitch);
        EXPECT_EQ(layout.Info().GetMainPitchInTiles(), c.expected)
            << "samples " << c.samples << " f3 " << c.f3 << " feature " << c.feature << " bpe " << c.bpe;
        // Without a shared auxiliary surface the auxiliary pitch is the main one.
        EXPECT_EQ(layout.Info().GetPitchInTiles(), c.expected);
    }
}

TEST(ResourceInfoPitch, SharedAuxiliaryPitchUsesTheAuxTileMode)
{
    FakeLayoutObject layout;
    layout.Flags(1, kSharedAux);
    layout.Set(RI::kAuxSurface + RI::kOffTileMode, 5u);
    layout.Set(RI::kAuxSurface + RI::kOffRowPitch, std::uint64_t{0x300000000});
    EXPECT_EQ(layout.Info().GetPitchInTiles(), 0u);   // no tile width: 0
    layout.TileWidth(5, 512);
    EXPECT_EQ(layout.Info().GetPitchInTiles(), 0x300000000ull / 512);   // 64-bit division
}

TEST(ResourceInfoAlignment, HorizontalAlignmentCodes)
{
    struct Case {
        std::uint32_t generation;
        bool newer;
        std::uint32_t f3, halign, bpe, elementWidth, expected;
    };
    const Case cases[] = {
        {9, false, 0, 4, 32, 1, 0},
        {9, false, 0, 8, 32, 1, 1},
        {9, false, 0, 16, 32, 1, 0},
        {11, false, 0x10, 4, 32, 1, 1},       // tiled-resource layouts: always 1
        {11, false, 0, 4, 32, 1, 0},          // 16 bytes
        {11, false, 0, 8, 32, 1, 1},          // 32 bytes
        {11, false, 0, 16, 32, 1, 2},         // 64 bytes
        {11, false, 0, 32, 32, 1, 3},         // 128 bytes
        {11, false, 0, 64, 32, 1, 3},         // 256 bytes
        {11, false, 0, 32, 96, 1, 1},         // 96-bit: the alignment in elements, not 384 bytes
        {11, false, 0, 64, 24, 1, 2},
        {11, true, 0, 4, 32, 1, 1},
        {11, true, 0, 8, 32, 1, 2},
        {11, true, 0, 16, 32, 1, 3},
        {11, true, 0, 32, 32, 1, 1},
        {12, true, 0, 64, 32, 4, 3},          // generation 12 divides by the element width: 16
        {12, true, 0x100, 64, 32, 4, 1},
    };
    for (const Case& c : cases) {
        FakeLayoutObject layout;
        layout.Generation(c.generation);
        layout.NewerTiling(c.newer);
        layout.Flags(3, c.f3);
        layout.Set(RI::kOffHAlign, c.halign);
        layout.Set(RI::kOffBitsPerElement, c.bpe);
        layout.Set(RI::kOffFormat, 2u);
        layout.FormatFactsTable({{1, 1}, {1, 1}, {c.elementWidth, 1}});
        EXPECT_EQ(layout.Info().GetHorizontalAlignmentCode(), c.expected)
            << "gen " << c.generation << " newer " << c.newer << " halign " << c.halign << " bpe " << c.bpe;
    }
}

TEST(ResourceInfoAlignment, VerticalAlignmentCodes)
{
    struct Case {
        std::uint32_t generation, f3, valign, elementHeight, expected;
    };
    const Case cases[] = {
        {10, 0, 4, 1, 1}, {10, 0, 8, 1, 0}, {11, 0x200, 16, 1, 1}, {11, 0, 4, 1, 1},
        {11, 0, 8, 1, 2}, {11, 0, 16, 1, 3}, {11, 0, 2, 1, 1}, {12, 0, 16, 4, 1}, {12, 0, 32, 4, 2},
    };
    for (const Case& c : cases) {
        FakeLayoutObject layout;
        layout.Generation(c.generation);
        layout.Flags(3, c.f3);
        layout.Set(RI::kOffVAlign, c.valign);
        layout.FormatFactsTable({{1, c.elementHeight}});
        EXPECT_EQ(layout.Info().GetVerticalAlignmentCode(), c.expected) << c.generation << "/" << c.valign;
    }
}

TEST(ResourceInfoTiling, TileModeCodesFollowFlagWordThree)
{
    struct Case {
        std::uint32_t f3;
        bool linear;
        std::uint32_t newerMode, olderMode, tiledResource, code;
    };
    const Case cases[] = {
        {0x00, false, 3, 0, 0, 3}, {0x20, false, 1, 0, 0, 2}, {0x40, false, 2, 2, 0, 0},
        {0x80, false, 3, 3, 0, 1}, {0x08, false, 3, 3, 0, 4}, {0x10, false, 3, 1, 0, 5},
        {0x100, false, 3, 0, 1, 3}, {0x200, false, 3, 1, 2, 3}, {0x60, true, 0, 2, 0, 2},
    };
    for (const Case& c : cases) {
        FakeLayoutObject layout;
        layout.Flags(3, c.f3);
        layout.Flags(2, c.linear ? 1u << 19 : 0);
        EXPECT_EQ(layout.Info().GetTileModeCode(), c.code) << c.f3;
        EXPECT_EQ(layout.Info().GetSurfaceTileMode(), c.olderMode) << c.f3;
        EXPECT_EQ(layout.Info().GetTiledResourceMode(), 0u);
        layout.NewerTiling(true);
        EXPECT_EQ(layout.Info().GetSurfaceTileMode(), c.newerMode) << c.f3;
        EXPECT_EQ(layout.Info().GetTiledResourceMode(), c.tiledResource) << c.f3;
    }
}

TEST(ResourceInfoAux, CompressionOffFeatureZeroesColourCompressionParts)
{
    FakeLayoutObject layout;
    layout.Size(0x10000);
    layout.Flags(0, (1u << 2) | (1u << 1));
    layout.Flags(1, kSharedAux);
    layout.Set(RI::kAuxSurface + RI::kOff296, std::uint64_t{0x400});
    EXPECT_EQ(layout.Info().GetAuxSurfaceOffset(1), 0x10000u);
    EXPECT_EQ(layout.Info().GetAuxSurfaceSize(1), 0x400u);
    layout.Feature(0x200);
    for (std::uint32_t kind : {1u, 2u, 3u, 8u}) {
        EXPECT_EQ(layout.Info().GetAuxSurfaceOffset(kind), 0u) << kind;
    }
    EXPECT_EQ(layout.Info().GetAuxSurfaceSize(1), 0u);
    EXPECT_EQ(layout.Info().GetAuxSurfaceOffset(6), 0x10000u);   // other kinds unaffected
    layout.Flags(0, (1u << 2) | (1u << 1) | (1u << 21));          // the layout keeps its compression
    EXPECT_EQ(layout.Info().GetAuxSurfaceOffset(1), 0x10000u);
}

TEST(ResourceInfoAux, ClearColourPartWithoutSharedAuxiliarySurface)
{
    FakeLayoutObject layout;
    layout.Size(0x8000);
    layout.Flags(0, 0x1400);
    EXPECT_EQ(layout.Info().GetAuxSurfaceOffset(4), 0x8000u - 8);
    EXPECT_EQ(layout.Info().GetAuxSurfaceSize(4), 8u);
    layout.Flags(0, 0x4);
    EXPECT_EQ(layout.Info().GetAuxSurfaceOffset(4), 0x8000u);
    EXPECT_EQ(layout.Info().GetAuxSurfaceOffset(1), 0u);
    layout.Flags(0, 0x6);
    EXPECT_EQ(layout.Info().GetAuxSurfaceOffset(4), 0u);
}

TEST(ResourceInfoAux, SharedAuxiliaryOffsetsAndSizesByKind)
{
    FakeLayoutObject layout;
    const std::uint64_t main = 0x20000;
    layout.Size(main);
    layout.Flags(1, kSharedAux);
    layout.Size(0x3000, RI::kAuxSurface);
    layout.Size(0x500, RI::kSecondAuxSurface);
    layout.Set(RI::kSecondAuxSurface + RI::kOffType, 2u);
    layout.Set(RI::kAuxSurface + RI::kOff288, std::uint64_t{0x40});
    layout.Set(RI::kAuxSurface + RI::kOff296, std::uint64_t{0x200});
    layout.Set(RI::kAuxSurface + RI::kOff328, std::uint64_t{0x100});
    layout.Set(RI::kAuxSurface + RI::kOff336, std::uint64_t{0x180});
    layout.Set(RI::kAuxSurface + RI::kOff368, std::uint64_t{3});
    layout.Set(RI::kAuxSurface + RI::kOffRowPitch, std::uint64_t{0x80});
    layout.Flags(0, (1u << 1) | (1u << 6) | (1u << 12));

    EXPECT_EQ(layout.Info().GetAuxSurfaceOffset(1), main + 0x3000);   // behind the auxiliary surface
    EXPECT_EQ(layout.Info().GetAuxSurfaceSize(1), 0x500u);            // the second surface's size
    EXPECT_EQ(layout.Info().GetAuxSurfaceOffset(3), main + 3 * 0x80);
    layout.Flags(1, 1u << 11, RI::kAuxSurface);
    EXPECT_EQ(layout.Info().GetAuxSurfaceOffset(3), main + 0x180);
    EXPECT_EQ(layout.Info().GetAuxSurfaceOffset(4), main + 0x200);
    EXPECT_EQ(layout.Info().GetAuxSurfaceSize(4), 0x40u);
    EXPECT_EQ(layout.Info().GetAuxSurfaceOffset(5), main + 0x180 + 0x100);
    EXPECT_EQ(layout.Info().GetAuxSurfaceSize(5), 64u);
    EXPECT_EQ(layout.Info().GetAuxSurfaceOffset(8), main + 0x3000);
    EXPECT_EQ(layout.Info().GetAuxSurfaceSize(8), 0x500u);
    EXPECT_EQ(layout.Info().GetAuxSurfaceSize(9), 0x3500u);
    EXPECT_EQ(layout.Info().GetAuxSurfaceOffset(10), 0u);

    // With multisample storage inside the surface, one sample has no clear-colour part.
    layout.Feature(0x400);
    EXPECT_EQ(layout.Info().GetAuxSurfaceSize(4), 0u);
    layout.Set(RI::kOffSampleCount, 4u);
    EXPECT_EQ(layout.Info().GetAuxSurfaceSize(4), 0x200u);
    EXPECT_EQ(layout.Info().GetAuxSurfaceOffset(4), main);
}

TEST(ResourceInfoAux, AuxSlicePitch)
{
    FakeLayoutObject layout;
    layout.sliceRows = 77;
    EXPECT_EQ(layout.Info().GetAuxSlicePitch(), 77u);   // no shared auxiliary surface: operation 11
    layout.Flags(1, kSharedAux);
    layout.Set(RI::kAuxSurface + RI::kOffSliceRows, 40u);
    EXPECT_EQ(layout.Info().GetAuxSlicePitch(), 40u);
    layout.Flags(0, 1u << 10, RI::kAuxSurface);
    layout.HizFactor(4);
    EXPECT_EQ(layout.Info().GetAuxSlicePitch(), 160u);
    layout.multiPlane = true;
    layout.Set(RI::kAuxSurface + RI::kOffPlaneOffset, std::uint64_t{0x1234});
    EXPECT_EQ(layout.Info().GetAuxSlicePitch(), 0x1234u);
}

TEST(ResourceInfoAddress, SystemMemoryAddressIsCanonical)
{
    FakeLayoutObject layout;
    layout.Set(RI::kOffSystemMemory, std::uint64_t{0x0000800012345000});
    EXPECT_EQ(layout.Info().GetSystemMemoryAddress(), 0xFFFF800012345000ull);
    layout.WideAddresses(true);
    EXPECT_EQ(layout.Info().GetSystemMemoryAddress(), 0x0000800012345000ull);
    layout.Set(RI::kOffSystemMemory, std::uint64_t{0x0100000000001000});
    EXPECT_EQ(layout.Info().GetSystemMemoryAddress(), 0xFF00000000001000ull);
}

TEST(ResourceInfoAddress, CachePolicyBits)
{
    FakeLayoutObject layout;
    layout.Set(RI::kOffUsage, 42u);
    layout.policyAnswer = 0x37;
    layout.Product(1271);
    EXPECT_EQ(layout.Info().GetCachePolicyBits(), 0u);
    layout.Product(1272);
    EXPECT_EQ(layout.Info().GetCachePolicyBits(), 7u);
    EXPECT_EQ(layout.policyUsageSeen, 42u);
    layout.Feature(0x400);
    EXPECT_EQ(layout.Info().GetCachePolicyBits(), 23u);
    layout.Flags(3, 1u << 19);
    EXPECT_EQ(layout.Info().GetCachePolicyBits(), 7u);
}

TEST(ResourceInfoAddress, StandardLayoutSizeAsksForTheWholeResource)
{
    FakeLayoutObject layout;
    layout.standardLayoutSize = 0x123000;
    EXPECT_EQ(layout.Info().GetStandardLayoutSize(), 0x123000u);
    EXPECT_EQ(layout.lastRequest.requestBits, 4u);
    EXPECT_EQ(layout.lastRequest.mipLevel, 0u);
}

}  // namespace
