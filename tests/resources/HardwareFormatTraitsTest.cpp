/*
 * Checks three lookups by hardware format code: the compression trait, the default channel
 * selection and the conversion of a clear colour component into its 32-bit word. The tables mix
 * listed codes with unlisted ones and with codes past 0x1FF, because each lookup must give a
 * neutral answer for a code it does not know. That answer is no traits, the identity selection or
 * the float's own bits.
 */
#include "resources/views/HardwareFormatTraits.h"
#include "resources/views/SurfaceFormatTable.h"

#include <gtest/gtest.h>

#include <bit>
#include <limits>

namespace VANTO {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(HardwareFormatTraits, SurfaceCompressibleTraitOnlyForListedCodes)
{
    for (std::uint32_t code : {0x000u, 0x002u, 0x006u, 0x080u, 0x083u, 0x085u, 0x087u, 0x08Fu, 0x0C9u, 0x0D0u, 0x0EBu}) {
        EXPECT_EQ(GetFormatTraits(code), kSurfaceCompressibleTrait) << std::hex << code;
    }
    // Several of these sit right beside accepted codes, such as 0x084 after 0x083, 0x088 after
    // 0x087 and 0x0D1 after 0x0D0, so a lookup that tested a range would fail.
    for (std::uint32_t code : {0x003u, 0x084u, 0x088u, 0x0C0u, 0x0C7u, 0x0C8u, 0x0D1u, 0x1FFu, 0x200u, 0xFFFFFFFFu}) {
        EXPECT_EQ(GetFormatTraits(code), 0u) << std::hex << code;
    }
    // Through the resource code, as planning asks: R16G16B16A16_UNORM may be compressed, B8G8R8A8 not.
    EXPECT_NE(GetFormatTraits(GetSurfaceFormatCode(11)) & kSurfaceCompressibleTrait, 0u);
    EXPECT_EQ(GetFormatTraits(GetSurfaceFormatCode(87)) & kSurfaceCompressibleTrait, 0u);
}

TEST(HardwareFormatTraits, ChannelDefaultsFillMissingChannels)
{
    using S = ChannelSelect;
    struct Case {
        std::uint32_t code;
        ChannelSelects selects;
    };
    // A missing colour channel reads as zero and a missing alpha as one, so a red-only format
    // gives red, 0, 0, 1. Alpha-only formats keep their alpha and read zero for the colours.
    // Formats with nothing to fill in, and unknown codes, keep the identity.
    const Case cases[] = {
        {0x040, {S::Red, S::Green, S::Blue, S::One}},     {0x0EE, {S::Red, S::Green, S::Blue, S::One}},
        {0x1C9, {S::Red, S::Green, S::Blue, S::One}},     {0x085, {S::Red, S::Green, S::Zero, S::One}},
        {0x0D0, {S::Red, S::Green, S::Zero, S::One}},     {0x1AE, {S::Red, S::Green, S::Zero, S::One}},
        {0x0D8, {S::Red, S::Zero, S::Zero, S::One}},      {0x143, {S::Red, S::Zero, S::Zero, S::One}},
        {0x089, {S::Zero, S::Green, S::Zero, S::One}},    {0x0DA, {S::Zero, S::Green, S::Zero, S::One}},
        {0x144, {S::Zero, S::Zero, S::Zero, S::Alpha}},   {0x090, {S::Zero, S::Zero, S::Zero, S::Alpha}},
        {0x0C7, kIdentityChannelSelects},                 {0x000, kIdentityChannelSelects},
        {0x1FF, kIdentityChannelSelects},                 {0x200, kIdentityChannelSelects},
        {0xFFFFFFFF, kIdentityChannelSelects},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetFormatChannelDefaults(c.code), c.selects) << std::hex << c.code;
    }
}

TEST(HardwareFormatTraits, ClearColorConversion)
{
    struct Case {
        std::uint32_t code;
        float value;
        std::uint32_t expected;
    };
    // For the unsigned code 1e10 is 0x2540BE400, whose low half is 0x540BE400, while 4294967296 is
    // 0x100000000 and leaves 0. Large finite values therefore do not saturate as infinity does.
    // For the signed code -3.9 becomes -3, which is 0xFFFFFFFD. A float code keeps the pattern, so
    // 0.5 stays 0x3F000000.
    const Case cases[] = {
        // R32_UINT: truncated to 64 bits, low half kept; infinities saturate, NaN and negatives give 0
        {0x0D7, 1e10f, 0x540BE400u},
        {0x0D7, 3.9f, 3},
        {0x0D7, 4294967296.0f, 0},
        {0x0D7, 1e30f, 0},
        {0x0D7, 3.4e38f, 0},
        {0x0D7, kInf, 0xFFFFFFFFu},
        {0x0D7, -kInf, 0},
        {0x0D7, -1.0f, 0},
        {0x0D7, -0.5f, 0},
        {0x0D7, kNaN, 0},
        {0x143, 255.5f, 255},
        // R32_SINT: saturated at both ends, truncated toward zero inside
        {0x0D6, 1e10f, 0x7FFFFFFFu},
        {0x0D6, 2147483648.0f, 0x7FFFFFFFu},
        {0x0D6, -2147483648.0f, 0x80000000u},
        {0x0D6, -1e10f, 0x80000000u},
        {0x0D6, -3.9f, 0xFFFFFFFDu},
        {0x0D6, 7.9f, 7},
        {0x0D6, kInf, 0x7FFFFFFFu},
        {0x0D6, -kInf, 0x80000000u},
        {0x0D6, kNaN, 0},
        {0x001, -1.0f, 0xFFFFFFFFu},
        // everything else: the float's bits
        {0x0D8, 1e10f, std::bit_cast<std::uint32_t>(1e10f)},
        {0x0C7, 0.5f, 0x3F000000u},
        {0x0C7, -kInf, 0xFF800000u},
        {0x1FF, 2.0f, 0x40000000u},
        {0x200, 2.0f, 0x40000000u},
        {0xFFFFFFFF, 2.0f, 0x40000000u},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ConvertClearColorComponent(c.code, c.value), c.expected)
            << "code 0x" << std::hex << c.code << " value " << c.value;
    }
}

}  // namespace
}  // namespace VANTO
