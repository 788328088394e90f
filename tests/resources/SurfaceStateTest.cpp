#include "resources/views/SurfaceFormatTable.h"
#include "resources/views/SurfaceState.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <limits>

namespace VANTO {
namespace {

namespace F = SurfaceFields;

SurfaceState Filled(std::uint32_t pattern)
{
    SurfaceState s;
    for (std::uint32_t& w : s.dw) {
        w = pattern;
    }
    return s;
}

SurfaceState NullState()
{
    SurfaceState s = Filled(0xA5A5A5A5u);
    InitNullSurfaceState(s);
    return s;
}

TEST(SurfaceState, NullRecordOverwritesEveryDword)
{
    const SurfaceState s = NullState();
    for (int i = 0; i < 16; ++i) {
        const std::uint32_t expected = i == 0 ? 0xE31D4000u : i == 7 ? 0x09770000u : 0u;
        EXPECT_EQ(s.dw[i], expected) << "dword " << i;
    }
    EXPECT_EQ(GetSurfaceField(s, F::Type), static_cast<std::uint32_t>(SurfaceType::Null));
    EXPECT_EQ(GetSurfaceField(s, F::Format), 0x0C7u);
    EXPECT_EQ(GetChannelSelects(s), kIdentityChannelSelects);
    EXPECT_EQ(GetSurfaceBaseAddress(s), 0u);
}

TEST(SurfaceState, FieldWritesAreCutToTheirWidth)
{
    SurfaceState s = Filled(0);
    SetSurfaceField(s, F::Width, 0xFFFFFFFFu);
    SetSurfaceField(s, F::MinimumLod, 0xFFFFFFFFu);
    SetSurfaceField(s, F::Type, 0xFFFFFFFFu);
    EXPECT_EQ(s.dw[2], 0x3FFFu);
    EXPECT_EQ(s.dw[7], 0xFFFu);
    EXPECT_EQ(s.dw[0], 0xE0000000u);

    SetSurfaceField(s, F::Width, 0);   // clears only its own bits
    SetSurfaceField(s, F::Height, 0x2A);
    EXPECT_EQ(s.dw[2], 0x2Au << 16);
}

TEST(SurfaceState, BaseAddressesAreSignExtendedFromBit47)
{
    struct Case {
        std::uint64_t address;
        std::uint32_t low;
        std::uint32_t high;
    };
    for (const Case& c : {Case{0x0000123456789ABCull, 0x56789ABC, 0x00001234}, Case{0x0000800000001000ull, 0x1000, 0xFFFF8000},
                          Case{0xABCD7FFF00000040ull, 0x40, 0x00007FFF}, Case{0, 0, 0}}) {
        SurfaceState s = NullState();
        SetSurfaceBaseAddress(s, c.address);
        EXPECT_EQ(s.dw[8], c.low);
        EXPECT_EQ(s.dw[9], c.high);

        s.dw[10] = 0xFFFFFFFFu;
        SetAuxSurfaceBaseAddress(s, c.address);
        EXPECT_EQ(s.dw[10], (c.low & ~0xFFFu) | 0xFFFu) << "the low 12 bits of dword 10 stay";
        EXPECT_EQ(s.dw[11], c.high);
    }
}

TEST(SurfaceState, CachePolicyTakesSevenBits)
{
    SurfaceState s = Filled(0x80FFFFFFu);
    SetSurfaceCachePolicy(s, 0xFF);
    EXPECT_EQ(s.dw[1], 0xFFFFFFFFu);
    SetSurfaceCachePolicy(s, 0x05);
    EXPECT_EQ(s.dw[1], 0x85FFFFFFu);
    SetSurfaceField(s, F::ProtectedSession, 0);
    EXPECT_EQ(GetSurfaceField(s, F::CachePolicy), 0x04u);
}

TEST(SurfaceState, ChannelSelectsFromComponentMapping)
{
    auto mapping = [](std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a) {
        return r | g << 3 | b << 6 | a << 9 | 0x1000;   // bit 12 is always set by the runtime
    };
    using S = ChannelSelect;
    struct Case {
        std::uint32_t mapping;
        ChannelSelects selects;
    };
    const Case cases[] = {
        {mapping(0, 1, 2, 3), kIdentityChannelSelects},
        {mapping(2, 1, 0, 5), {S::Blue, S::Green, S::Red, S::One}},
        {mapping(4, 4, 4, 0), {S::Zero, S::Zero, S::Zero, S::Red}},
        {mapping(6, 7, 3, 3), {S::Zero, S::One, S::Alpha, S::Alpha}},
    };
    for (const Case& c : cases) {
        SurfaceState s = NullState();
        s.dw[7] = 0xF0000FFFu;   // bits outside the selects stay
        EncodeChannelSelects(s, c.mapping);
        EXPECT_EQ(GetChannelSelects(s), c.selects) << std::hex << c.mapping;
        EXPECT_EQ(s.dw[7] & 0xF0000FFFu, 0xF0000FFFu);
    }
    SurfaceState s = NullState();
    EncodeChannelSelects(s, mapping(0, 1, 2, 3));
    EXPECT_EQ(s.dw[7], 0x09770000u);
}

TEST(SurfaceState, MinimumLodFixedPoint)
{
    constexpr float kInf = std::numeric_limits<float>::infinity();
    struct Case {
        float lod;
        std::uint32_t encoded;
    };
    for (const Case& c : {Case{20.0f, 0xE00}, Case{-1.0f, 0}, Case{0.5f, 0x080}, Case{1.5f, 0x180}, Case{14.0f, 0xE00},
                          Case{13.996f, 0xDFF}, Case{0.0f, 0}, Case{1.0f / 256.0f, 1}, Case{kInf, 0xE00},
                          Case{-kInf, 0}, Case{std::numeric_limits<float>::quiet_NaN(), 0}}) {
        EXPECT_EQ(EncodeMinimumLod(c.lod), c.encoded) << c.lod;
    }
    SurfaceState s = NullState();
    SetSurfaceMinimumLod(s, 20.0f);
    EXPECT_EQ(s.dw[7], 0x09770E00u);
}

TEST(SurfaceState, SampleCountCodes)
{
    const std::uint32_t expected[33] = {0, 0, 1, 0, 2, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 4};
    for (std::uint32_t count = 0; count <= 32; ++count) {
        EXPECT_EQ(GetSampleCountCode(count), expected[count]) << count;
    }
    EXPECT_EQ(GetSampleCountCode(0xFFFFFFFFu), 0u);
}

TEST(SurfaceState, BufferSizeIsSpreadOverThreeFields)
{
    SurfaceState s = NullState();
    SetSurfaceField(s, F::Pitch, 3);
    SetBufferSizeFields(s, 99999);
    EXPECT_EQ(GetSurfaceField(s, F::Width), 31u);
    EXPECT_EQ(GetSurfaceField(s, F::Height), 781u);
    EXPECT_EQ(GetSurfaceField(s, F::Depth), 0u);
    EXPECT_EQ(GetSurfaceField(s, F::Pitch), 3u);

    SetBufferSizeFields(s, 0xFFFFFFFFu);
    EXPECT_EQ(s.dw[2], 0x3FFF007Fu);
    EXPECT_EQ(s.dw[3], 0xFFE00003u);

    SetBufferSizeFields(s, 63);
    EXPECT_EQ(s.dw[2], 0x3Fu);
    EXPECT_EQ(s.dw[3], 3u);
}

TEST(SurfaceState, TiledResourceFieldsKeepTheRestOfDwordFive)
{
    SurfaceState s = NullState();
    s.dw[5] = 0xFFF3F0FFu;
    EncodeSurfaceTiledResourceFields(s, {2, 9});
    EXPECT_EQ(s.dw[5], 0xFFF3F0FFu | (2u << 18) | (9u << 8));
    EncodeSurfaceTiledResourceFields(s, {0, 0});
    EXPECT_EQ(s.dw[5], 0xFFF3F0FFu);
}

TEST(SurfaceState, ClearColorFollowsTheFormatInDwordZero)
{
    const float rgba[4] = {1e10f, -1.0f, 5.7f, std::numeric_limits<float>::infinity()};
    SurfaceState s = NullState();
    EncodeSurfaceFormat(s, 42);   // R32_UINT
    SetSurfaceClearColor(s, rgba);
    EXPECT_EQ(s.dw[12], 0x540BE400u);
    EXPECT_EQ(s.dw[13], 0u);
    EXPECT_EQ(s.dw[14], 5u);
    EXPECT_EQ(s.dw[15], 0xFFFFFFFFu);

    EncodeSurfaceFormat(s, 41);   // R32_FLOAT
    SetSurfaceClearColor(s, rgba);
    EXPECT_EQ(s.dw[12], std::bit_cast<std::uint32_t>(1e10f));
    EXPECT_EQ(s.dw[13], std::bit_cast<std::uint32_t>(-1.0f));
}

}  // namespace
}  // namespace VANTO
