/*
 * Checks how a D3D12 sampler description turns into a four-dword sampler state, calling the
 * encoder directly without a device. Desc supplies a wrapping baseline with the other fields zero,
 * a test changes what it is about, Encode runs the encoder with the given switches, and Bits cuts
 * out the field to compare. Filters and levels of detail run as parameterised tables. The border
 * colour address is a separate step: it is patched into a state that has already been encoded.
 */
#include "resources/views/ViewEncoders.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace {

namespace ddi = platform::ddi;
using VANTO::SamplerState;

// Address modes as the API numbers them. The encoded codes differ: wrap becomes 0, mirror 1, clamp
// 2, border 4 and mirror-once 5.
constexpr std::uint32_t kWrap = 1, kMirror = 2, kClamp = 3, kBorder = 4, kMirrorOnce = 5;

ddi::D3D12DDI_SAMPLER_DESC Desc(std::uint32_t filter)
{
    ddi::D3D12DDI_SAMPLER_DESC d{};
    d.Filter = filter;
    d.AddressU = d.AddressV = d.AddressW = kWrap;
    return d;
}

SamplerState Encode(const ddi::D3D12DDI_SAMPLER_DESC& d, VANTO::ViewSwitches switches = {})
{
    SamplerState s;
    VANTO::EncodeSamplerState(switches, d, s);
    return s;
}

// Both ends are inclusive: Bits(w, 3, 1) builds the mask (2 << 2) - 1 = 7. Starting from 2u keeps
// the full range 31..0 defined, since 2u << 31 wraps to 0 and the mask becomes all ones, whereas
// 1u << 32 would be undefined.
std::uint32_t Bits(std::uint32_t word, unsigned high, unsigned low) { return (word >> low) & ((2u << (high - low)) - 1); }

TEST(SamplerState, ATrilinearWrappingSamplerWithoutBias)
{
    const SamplerState s = Encode(Desc(0x15));
    // Three filter fields make up this value: mip 3 in bits 21..20, magnification 1 in bits 19..17
    // and minification 1 in bits 16..14. The bias in bits 13..1 is 0.
    EXPECT_EQ(s.dw[0], 0x00324000u);
    EXPECT_EQ(Bits(s.dw[1], 3, 0), 3u);
    EXPECT_EQ(s.dw[2], 1u);
    EXPECT_EQ(s.dw[3], 0x0007E000u);
}

// One row of the filter table. A forced value of 0 leaves the description's own anisotropy in
// charge.
struct FilterCase {
    std::string name;
    std::uint32_t filter;
    std::uint32_t maxAnisotropy;
    std::uint32_t forced;
    std::uint32_t filterBits;   // dword 0 bits 21..14 and 0
    std::uint32_t anisotropyCode;
    std::uint32_t reduction;
};

class SamplerFilters : public testing::TestWithParam<FilterCase> {};

TEST_P(SamplerFilters, FilterAnisotropyAndReduction)
{
    const FilterCase& c = GetParam();
    auto d = Desc(c.filter);
    d.MaxAnisotropy = c.maxAnisotropy;
    VANTO::ViewSwitches switches;
    switches.forcedAnisotropy = c.forced;
    const SamplerState s = Encode(d, switches);
    EXPECT_EQ(s.dw[0] & 0x3FC001, c.filterBits) << std::hex << s.dw[0];
    // The expected codes follow (ratio - 1) / 2 in integers after limiting the ratio to 16: 3
    // gives 1, 8 gives 3, and both 16 and 40 give 7. Ratios 0 and 2 both give 0.
    EXPECT_EQ(Bits(s.dw[3], 21, 19), c.anisotropyCode);
    EXPECT_EQ(Bits(s.dw[3], 23, 22), c.reduction);
    EXPECT_EQ(Bits(s.dw[3], 9, 9), c.reduction >= 2 ? 1u : 0u);
}

// Anisotropic filtering sets both filter fields to 2 (0x348000), and bit 0 follows the API filter.
// A ratio of 1 falls back to the linear fields but keeps bit 0. Forcing turns a plain trilinear
// filter anisotropic without bit 0, and leaves comparison filters and point-mip filters as they
// were.
INSTANTIATE_TEST_SUITE_P(
    Cases, SamplerFilters,
    testing::Values(FilterCase{"Point", 0x00, 16, 0, 0x100000, 0, 0},
                    FilterCase{"LinearMinPointMagMip", 0x10, 16, 0, 0x104000, 0, 0},
                    FilterCase{"Anisotropic16", 0x55, 16, 0, 0x348001, 7, 0},
                    FilterCase{"AnisotropicOneIsTrilinearWithTheAlgorithmBit", 0x55, 1, 0, 0x324001, 0, 0},
                    FilterCase{"Anisotropic3", 0x55, 3, 0, 0x348001, 1, 0},
                    FilterCase{"Anisotropic0", 0x55, 0, 0, 0x348001, 0, 0},
                    FilterCase{"AnisotropicAbove16", 0x55, 40, 0, 0x348001, 7, 0},
                    FilterCase{"ForcedOnTrilinear", 0x15, 0, 8, 0x348000, 3, 0},
                    FilterCase{"ForcedReplacesTheRatio", 0x55, 16, 2, 0x348001, 0, 0},
                    FilterCase{"ForcedSkipsComparison", 0x95, 0, 16, 0x324000, 0, 1},
                    FilterCase{"ForcedSkipsBilinear", 0x14, 0, 16, 0x124000, 0, 0},
                    FilterCase{"Minimum", 0x115, 0, 0, 0x324000, 0, 2},
                    FilterCase{"Maximum", 0x195, 0, 0, 0x324000, 0, 3}),
    [](const auto& info) { return info.param.name; });

TEST(SamplerState, ComparisonSamplersCarryTheComparisonCode)
{
    // Indexed by the API's comparison function. Functions 1 to 8 map to eight different codes,
    // while 0 and 9 lie outside the API's range and fall back to code 0.
    const std::uint32_t codes[] = {0, 0, 4, 6, 2, 7, 3, 5, 1, 0};
    for (std::uint32_t func = 0; func < std::size(codes); ++func) {
        auto d = Desc(0x95);
        d.ComparisonFunc = func;
        const SamplerState s = Encode(d);
        EXPECT_EQ(Bits(s.dw[1], 3, 1), codes[func]) << func;
        EXPECT_EQ(Bits(s.dw[1], 0, 0), 1u);
    }
    auto plain = Desc(0x15);
    // Function 2 would give code 4 on a comparison filter; here it is ignored and the field holds
    // the fixed code 1.
    plain.ComparisonFunc = 2;
    EXPECT_EQ(Bits(Encode(plain).dw[1], 3, 1), 1u) << "a non-comparison sampler";
}

TEST(SamplerState, AddressModes)
{
    auto d = Desc(0x15);
    d.AddressU = kMirror;
    d.AddressV = kClamp;
    d.AddressW = kMirrorOnce;
    // U sits in bits 8..6, V in bits 5..3 and W in bits 2..0.
    EXPECT_EQ(Encode(d).dw[3] & 0x1FF, 1u << 6 | 2u << 3 | 5u);
    d.AddressU = kBorder;
    // 0 and 9 are not address modes; both encode as 0, the same code as wrap. U alone asks for the
    // border, which is enough for the border-colour query to answer true.
    d.AddressV = 0;
    d.AddressW = 9;
    EXPECT_EQ(Encode(d).dw[3] & 0x1FF, 4u << 6);
    EXPECT_TRUE(VANTO::SamplerReadsBorderColor(d));
    EXPECT_FALSE(VANTO::SamplerReadsBorderColor(Desc(0x15)));
}

struct LodCase {
    std::string name;
    std::uint32_t filter;
    float minLod, maxLod, bias;
    std::uint32_t clampMode;
    std::uint32_t lo, hi, biasBits;
};

class SamplerLevels : public testing::TestWithParam<LodCase> {};

TEST_P(SamplerLevels, LevelsOfDetailInFixedPoint)
{
    const LodCase& c = GetParam();
    auto d = Desc(c.filter);
    d.MinLOD = c.minLod;
    d.MaxLOD = c.maxLod;
    d.MipLODBias = c.bias;
    VANTO::ViewSwitches switches;
    switches.lodBiasClampMode = c.clampMode;
    const SamplerState s = Encode(d, switches);
    EXPECT_EQ(Bits(s.dw[1], 31, 20), c.lo);
    EXPECT_EQ(Bits(s.dw[1], 19, 8), c.hi);
    // The bias is a 13-bit two's complement number with 8 fraction bits: -0.5 is -128, stored as
    // 0x2000 - 0x80 = 0x1F80, and -20 is limited to -16, stored as 0x1000.
    EXPECT_EQ(Bits(s.dw[0], 13, 1), c.biasBits);
}

// Every ordered comparison with NaN is false, so the order of operands in a clamp decides which
// limit wins. The NaN row pins that to the lower one.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kMax = std::numeric_limits<float>::max();

// Levels have 8 fraction bits and stop at 14 (0xE00). With a point mip filter 3.25 drops to 0x300
// but 3.5 stays 0x380; a linear one keeps 0x340. Clamp mode 1 raises a negative bias to 0 and lets
// 1.5 through as 0x180.
INSTANTIATE_TEST_SUITE_P(Cases, SamplerLevels,
                         testing::Values(LodCase{"PointMipDropsASmallFraction", 0x14, 0, 3.25f, 0, 0, 0, 0x300, 0},
                                         LodCase{"PointMipKeepsAHalf", 0x14, 0, 3.5f, 0, 0, 0, 0x380, 0},
                                         LodCase{"LinearMipKeepsTheFraction", 0x15, 0, 3.25f, 0, 0, 0, 0x340, 0},
                                         LodCase{"ClampedToFourteen", 0x15, 20, kMax, 20, 0, 0xE00, 0xE00, 0x1000},
                                         LodCase{"NegativeBias", 0x15, -1, -1, -20, 0, 0, 0, 0x1000},
                                         LodCase{"NegativeBiasRaisedToZero", 0x15, 0, 0, -20, 1, 0, 0, 0},
                                         LodCase{"PositiveBiasUnderTheClampMode", 0x15, 0, 0, 1.5f, 1, 0, 0, 0x180},
                                         LodCase{"SmallNegativeBias", 0x15, 1.0f, 2, -0.5f, 0, 0x100, 0x200, 0x1F80},
                                         LodCase{"NaNClampsLow", 0x15, kNaN, kNaN, kNaN, 0, 0, 0, 0x1000}),
                         [](const auto& info) { return info.param.name; });

TEST(SamplerState, TheBorderColourAddressFillsDwordTwoBits23To6)
{
    SamplerState s = Encode(Desc(0x15));
    // Address bits from 24 up and below 6 are dropped, leaving 0xFFFFC0, and the 1 that encoding
    // put in bit 0 survives. The second call shows that the old address is replaced rather than
    // combined with the new one.
    VANTO::SetSamplerBorderColorAddress(s, 0x0000000123FFFFFFull);
    EXPECT_EQ(s.dw[2], 0x00FFFFC1u);
    VANTO::SetSamplerBorderColorAddress(s, 0x40);
    EXPECT_EQ(s.dw[2], 0x00000041u);
}

}  // namespace
