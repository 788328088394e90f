/*
 * Checks how clear colours turn from floats into the words a view's format stores. Three tests
 * take the single-value helpers one at a time; the other two run ConvertClearColor over whole
 * plans and PackClearColor on ready channel values. Results are compared as integers, so sign
 * bits, NaN patterns and packed fields must match exactly. ConvertClearColor works in place: float
 * bits go in through the colour array and packed words come out of it.
 */
#include "blit/ClearColor.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

namespace {

using namespace VANTO;

constexpr float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::nanf("");

// The bits are kept, not the numeric value: B(1.0f) is 0x3F800000, not 1.
std::uint32_t B(float v) { return std::bit_cast<std::uint32_t>(v); }

// Finite values beyond the half range stop at the largest finite half, so 1.0e6 gives 0x7BFF,
// while a true infinity stays 0x7C00. NaN of either sign becomes 0xFE00. Half denormals count in
// units of 2^-24: 2^-20 is 16 units, hence 0x0010.
TEST(ClearColor, FloatToHalfTruncatesAndNeverOverflowsToInfinity)
{
    const struct {
        float value;
        std::uint32_t half;
    } cases[] = {
        {1.0e6f, 0x7BFF},   {-1.0e6f, 0xFBFF}, {65504.0f, 0x7BFF}, {1.0f, 0x3C00},  {-2.0f, 0xC000},
        {1.5f, 0x3E00},     {0.0f, 0},         {-0.0f, 0x8000},    {kInf, 0x7C00},  {-kInf, 0xFC00},
        {kNaN, 0xFE00},     {-kNaN, 0xFE00},
        {std::ldexp(1.0f, -15), 0x0200},      // the largest half denormal power
        {std::ldexp(1.0f, -20), 0x0010},      // a denormal
        {-std::ldexp(1.0f, -24), 0x8001},     // the smallest, sign kept
        {std::ldexp(1.0f, -30), 0},           // too small: zero
        {1.0f + std::ldexp(3.0f, -12), 0x3C00},   // 3/4 of the half's last bit: cut, not rounded up
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FloatToHalf(c.value), c.half) << c.value;
    }
}

TEST(ClearColor, FloatToUnorm8RoundsAndSaturates)
{
    const struct {
        float value;
        std::uint32_t unorm;
    } cases[] = {
        {0.5f, 128}, {1.5f, 255}, {kNaN, 0}, {kInf, 255}, {-kInf, 0}, {-0.25f, 0}, {1.0f, 255}, {0.0f, 0},
        {0.0019f, 0}, {0.002f, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FloatToUnorm8(c.value), c.unorm) << c.value;
    }
}

// The classifier takes raw bits, so patterns such as the signalling NaN 0xFF800001 arrive without
// passing through a float. The cases sit at the class edges: 0x007FFFFF is the largest denormal,
// and 0xFF800000 is infinity while one more bit makes it NaN.
TEST(ClearColor, ClassifyFloat)
{
    using namespace FloatClass;
    const struct {
        std::uint32_t bits;
        std::uint32_t cls;
    } cases[] = {
        {0x7F800000, PositiveInfinity}, {0xFF800000, NegativeInfinity}, {0x80000000, NegativeZero},
        {0, PositiveZero},              {0x7FC00000, NaN},              {0xFF800001, NaN},
        {B(-1.0f), NegativeNormal},     {B(3.0f), PositiveNormal},      {0x80000001, NegativeDenormal},
        {0x007FFFFF, PositiveDenormal},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ClassifyFloat(c.bits), c.cls) << std::hex << c.bits;
    }
}

// Sets just these three fields; a test that depends on another field of the plan must set it
// itself.
UavClearPlan Plan(std::uint32_t format, std::uint32_t components, std::uint32_t writeFormat)
{
    UavClearPlan plan;
    plan.format = format;
    plan.componentCount = components;
    plan.writeFormat = writeFormat;
    return plan;
}

struct ConvertCase {
    const char* what;
    std::uint32_t format;
    std::uint32_t components;
    std::uint32_t writeFormat;
    float in[4];
    std::uint32_t out[4];
};

// Covers conversion and packing together. Sixteen-bit UNORM truncates (0.5 gives 32767) where
// eight-bit UNORM rounds (0.5 gives 128), so the two must not share one rounding rule.
TEST(ClearColor, ConvertsToTheViewsFormatAndPacks)
{
    // With W32 the packed word is repeated in all four words. With W16 it is split into a low and
    // a high half, and that pair is repeated: bytes 1, 2, 3, 4 pack to 0x04030201 and come out as
    // 0x0201, 0x0403, 0x0201, 0x0403.
    constexpr std::uint32_t W32 = 0x002, W16 = 0x083;
    // R10G10B10A2_UINT shows clamping per field: 2000 becomes 0x3FF, 1 goes to bit 10, 2 to bit
    // 20, and 7 is cut to 3 at bit 30, together 0xC02007FF.
    const ConvertCase cases[] = {
        {"R16G16B16A16_UNORM truncates", 0x080, 1, W32, {0.5f, 0, 0, 0}, {32767, 32767, 32767, 32767}},
        {"R16_UNORM saturates", 0x10A, 1, W32, {2.0f, 0, 0, 0}, {65535, 65535, 65535, 65535}},
        {"R16G16B16A16_SNORM -2", 0x081, 1, W32, {-2.0f, 0, 0, 0}, {0x8001, 0x8001, 0x8001, 0x8001}},
        {"R16G16_SNORM +inf", 0x0CD, 1, W32, {kInf, 0, 0, 0}, {0x7FFF, 0x7FFF, 0x7FFF, 0x7FFF}},
        {"R16_SINT masked", 0x10C, 1, W32, {-1.0f, 0, 0, 0}, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}},
        {"R16_UINT NaN", 0x10D, 1, W32, {kNaN, 0, 0, 0}, {0, 0, 0, 0}},
        {"R16_FLOAT", 0x10E, 1, W32, {1.0f, 0, 0, 0}, {0x3C00, 0x3C00, 0x3C00, 0x3C00}},
        {"R8G8B8A8_UNORM rounds", 0x0C7, 4, W32, {0.5f, 1.5f, kNaN, 0}, {0xFF80, 0xFF80, 0xFF80, 0xFF80}},
        {"B8G8R8A8_UNORM keeps R first", 0x0C0, 4, W32, {1.0f, 0, 0, 0}, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"R10G10B10A2_UNORM", 0x0C2, 4, W32, {1.0f, 0, 0, 1.0f}, {0xC00003FF, 0xC00003FF, 0xC00003FF, 0xC00003FF}},
        {"R10G10B10A2_UINT", 0x0C4, 4, W32, {2000.0f, 1, 2, 7}, {0xC02007FF, 0xC02007FF, 0xC02007FF, 0xC02007FF}},
        {"R8G8B8A8_SNORM", 0x0C9, 4, W32, {-1.0f, 1.0f, 0, 0}, {0x7F81, 0x7F81, 0x7F81, 0x7F81}},
        {"R8G8_SINT", 0x108, 4, W32, {-128.0f, 200.0f, 0, 0}, {0x7F80, 0x7F80, 0x7F80, 0x7F80}},
        {"R8G8B8A8_UINT halves", 0x0CB, 4, W16, {1, 2, 3, 4}, {0x0201, 0x0403, 0x0201, 0x0403}},
        {"A8_UNORM takes the third value", 0x144, 1, W32, {0, 0, 1.0f, 0.2f}, {255, 255, 255, 255}},
        {"R16G16_UNORM two channels", 0x0CC, 2, W32, {1.0f, 0.5f, 0, 0}, {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF}},
        {"R16G16_UINT two channels halves", 0x0CF, 2, W16, {7, 9, 0, 0}, {7, 9, 7, 9}},
        {"one channel halves", 0x10D, 1, W16, {65535.0f, 0, 0, 0}, {0xFFFF, 0, 0xFFFF, 0}},
        {"a format outside the table", 0x0D8, 4, W32, {1, 1, 1, 1}, {0, 0, 0, 0}},
    };
    for (const ConvertCase& c : cases) {
        // Refilled for each case, because the conversion overwrites its input.
        std::uint32_t colour[4];
        for (unsigned i = 0; i < 4; ++i) {
            colour[i] = B(c.in[i]);
        }
        ConvertClearColor(Plan(c.format, c.components, c.writeFormat), colour);
        for (unsigned i = 0; i < 4; ++i) {
            EXPECT_EQ(colour[i], c.out[i]) << c.what << ", word " << i;
        }
    }
}

TEST(ClearColor, PackLeavesTheColourForOtherCountsAndWriteFormats)
{
    const std::uint32_t channels[4] = {1, 2, 3, 4};
    // Component counts 3 and 0, and a write format that is neither of the two packed ones, must
    // leave the colour alone. The colour starts with values unlike the channels, so a stray write
    // shows.
    for (const UavClearPlan& plan : {Plan(0x0CB, 3, 0x002), Plan(0x0CB, 0, 0x002), Plan(0x0CB, 4, 0x0CB)}) {
        std::uint32_t colour[4] = {10, 11, 12, 13};
        PackClearColor(plan, colour, channels);
        EXPECT_EQ(colour[0], 10u);
        EXPECT_EQ(colour[3], 13u);
    }
    // One 32-bit channel through the widest format: the value in every word.
    std::uint32_t colour[4] = {};
    // The values after the first are decoys: with one component they must not reach the output.
    const std::uint32_t wide[4] = {0x12345678, 5, 6, 7};
    PackClearColor(Plan(0x1FF, 1, 0x002), colour, wide);
    EXPECT_EQ(colour[2], 0x12345678u);
    // The same channel split into halves, low half first; the words left by the previous call are
    // overwritten.
    PackClearColor(Plan(0x1FF, 1, 0x083), colour, wide);
    EXPECT_EQ(colour[0], 0x5678u);
    EXPECT_EQ(colour[1], 0x1234u);
}

}  // namespace
