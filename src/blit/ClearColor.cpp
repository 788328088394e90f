/*
 * Turns a UAV clear colour of four floats into the raw integer words that a clear stores.
 * ConvertClearColor looks up the view's format in a constant table, which gives one conversion for
 * red, green and blue and one for alpha; PackClearColor then joins the converted channels into one
 * texel and spreads it over the words of the write format. The half and 8-bit unorm conversions
 * look at the float's bits, so NaN and infinity get defined results. No state is kept between
 * calls.
 */
#include "blit/ClearColor.h"

#include "blit/BlitRoutines.h"

#include <bit>

namespace VANTO {

namespace {

enum class Conversion : std::uint8_t {
    Zero,
    Clamp,        // clamped to [low, high], times scale, truncated, masked to the channel
    Half,
    Unorm8,
    A8,           // red from the third input value (not alpha), the others 0
};

// A default rule yields 0. The four values after the kind are read only for Clamp; the other kinds
// ignore them.
struct ChannelRule {
    Conversion kind = Conversion::Zero;
    float low = 0.0f;
    float high = 0.0f;
    float scale = 1.0f;
    std::uint32_t mask = 0xFFFFFFFF;
};

constexpr ChannelRule Clamp(float low, float high, float scale = 1.0f, std::uint32_t mask = 0xFFFFFFFF)
{
    return {Conversion::Clamp, low, high, scale, mask};
}

constexpr ChannelRule kUnorm16 = Clamp(0.0f, 1.0f, 65535.0f);
// A negative result has sign bits above its channel, and the mask cuts them off; otherwise they
// would overwrite the neighbouring channel when the channels are ORed together. Here -1.0 becomes
// -32767, kept as 0x8001.
constexpr ChannelRule kSnorm16 = Clamp(-1.0f, 1.0f, 32767.0f, 0xFFFF);
constexpr ChannelRule kSint16 = Clamp(-32768.0f, 32767.0f, 1.0f, 0xFFFF);
// With a lower bound of 0 the clamp alone keeps the result within 16 bits, so the default mask is
// enough.
constexpr ChannelRule kUint16 = Clamp(0.0f, 65535.0f);
constexpr ChannelRule kHalf{Conversion::Half};
constexpr ChannelRule kUnorm8{Conversion::Unorm8};
constexpr ChannelRule kSnorm8 = Clamp(-1.0f, 1.0f, 127.0f, 0xFF);
constexpr ChannelRule kSint8 = Clamp(-128.0f, 127.0f, 1.0f, 0xFF);
constexpr ChannelRule kUint8 = Clamp(0.0f, 255.0f);
constexpr ChannelRule kA8{Conversion::A8};

// The rule of red, green and blue, then of alpha, by hardware surface format.
struct FormatRule {
    std::uint16_t format;
    ChannelRule colour;
    ChannelRule alpha;
};

// Each format has one row. Only the two ten-bit rows have an alpha rule of their own, because 2
// bits hold at most 3. A new ten-bit row must also be added to IsTenBitFormat, or its channels are
// packed at 8-bit distances.
constexpr FormatRule kFormatRules[] = {
    {0x080, kUnorm16, kUnorm16}, {0x0CC, kUnorm16, kUnorm16}, {0x10A, kUnorm16, kUnorm16},
    {0x081, kSnorm16, kSnorm16}, {0x0CD, kSnorm16, kSnorm16}, {0x10B, kSnorm16, kSnorm16},
    {0x082, kSint16, kSint16},   {0x0CE, kSint16, kSint16},   {0x10C, kSint16, kSint16},
    {0x083, kUint16, kUint16},   {0x0CF, kUint16, kUint16},   {0x10D, kUint16, kUint16},
    {0x084, kHalf, kHalf},       {0x0D0, kHalf, kHalf},       {0x10E, kHalf, kHalf},
    // The B8G8R8 formats keep the channels in R, G, B, A order.
    {0x0C0, kUnorm8, kUnorm8},   {0x0C7, kUnorm8, kUnorm8},   {0x0E9, kUnorm8, kUnorm8},
    {0x106, kUnorm8, kUnorm8},   {0x140, kUnorm8, kUnorm8},
    {0x0C2, Clamp(0.0f, 1.0f, 1023.0f), Clamp(0.0f, 1.0f, 3.0f)},   // R10G10B10A2_UNORM
    {0x0C4, Clamp(0.0f, 1023.0f), Clamp(0.0f, 3.0f)},               // R10G10B10A2_UINT
    {0x0C9, kSnorm8, kSnorm8},   {0x107, kSnorm8, kSnorm8},   {0x141, kSnorm8, kSnorm8},
    {0x0CA, kSint8, kSint8},     {0x108, kSint8, kSint8},     {0x142, kSint8, kSint8},
    {0x0CB, kUint8, kUint8},     {0x109, kUint8, kUint8},     {0x143, kUint8, kUint8},
    {0x144, kA8, kA8},
};

// Packed with 10-bit channels and a 2-bit alpha.
constexpr bool IsTenBitFormat(std::uint32_t format) { return format == 0x0C2 || format == 0x0C4; }

// Null means the format has no row; ConvertClearColor then packs four zero channels.
const FormatRule* FindRule(std::uint32_t format)
{
    for (const FormatRule& rule : kFormatRules) {
        if (rule.format == format) {
            return &rule;
        }
    }
    return nullptr;
}

// A8 gives 0 here because it takes its value from another channel, which a single value cannot
// show; ConvertClearColor handles it before calling this.
std::uint32_t Convert(const ChannelRule& rule, float value)
{
    switch (rule.kind) {
    case Conversion::Clamp:
        return static_cast<std::uint32_t>(ClampFloatToRangeScaled(value, rule.low, rule.high, rule.scale)) & rule.mask;
    case Conversion::Half:
        return FloatToHalf(value);
    case Conversion::Unorm8:
        return FloatToUnorm8(value);
    case Conversion::Zero:
    case Conversion::A8:
        break;
    }
    return 0;
}

constexpr std::uint32_t kExponentMask = 0x7F800000;
constexpr std::uint32_t kFractionMask = 0x007FFFFF;

}  // namespace

std::uint32_t ClassifyFloat(std::uint32_t bits)
{
    using namespace FloatClass;
    // The four patterns with a class of their own go first. After them, an all-ones exponent can
    // only be NaN and a zero exponent only a denormal.
    switch (bits) {
    case 0x7F800000:
        return PositiveInfinity;
    case 0xFF800000:
        return NegativeInfinity;
    case 0x80000000:
        return NegativeZero;
    case 0:
        return PositiveZero;
    default:
        break;
    }
    const bool negative = (bits & 0x80000000) != 0;
    const std::uint32_t exponent = bits & kExponentMask;
    if (exponent == kExponentMask) {
        return NaN;
    }
    if (exponent != 0) {
        return negative ? NegativeNormal : PositiveNormal;
    }
    return negative ? NegativeDenormal : PositiveDenormal;
}

std::uint32_t FloatToHalf(float value)
{
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
    const std::uint32_t sign = (bits >> 16) & 0x8000;
    const std::uint32_t e = (bits >> 23) & 0xFF;
    const std::uint32_t fraction = bits & kFractionMask;
    if (e == 255) {
        // NaN loses its sign and payload, while an infinite input stays infinite with its sign.
        return fraction != 0 ? 0xFE00 : sign | 0x7C00;
    }
    // Exponent 102 means a magnitude below 2^-24, the smallest half denormal, so only the sign is
    // left.
    if (e <= 102) {
        return sign;
    }
    // Half denormals: the implicit leading 1 is made explicit and shifted down to units of 2^-24.
    // 2^-15 has e = 112 and gives 0x800000 >> 14 = 0x200; 2^-24 has e = 103 and gives 1.
    if (e <= 112) {
        return sign | ((((fraction | 0x800000) >> 1) >> (112 - e)) >> 13);
    }
    // Normal halves: the exponent bias changes from 127 to 15, hence the 112. 1.0 has e = 127 and
    // gives 15 << 10 = 0x3C00.
    if (e <= 142) {
        return sign | (e - 112) << 10 | fraction >> 13;
    }
    // Finite values from 65536 up end at 65504, the largest half, with their sign.
    return sign | 0x7BFF;
}

std::uint32_t FloatToUnorm8(float value)
{
    float x = value;
    // NaN has to leave before the comparisons below: they are all false for it, and converting it
    // to an integer is undefined.
    switch (ClassifyFloat(std::bit_cast<std::uint32_t>(value))) {
    case FloatClass::NaN:
    case FloatClass::NegativeInfinity:
        return 0;
    case FloatClass::PositiveInfinity:
        x = 1.0f;
        break;
    default:
        break;
    }
    if (x > 1.0f) {
        x = 1.0f;
    } else if (x < 0.0f) {
        x = 0.0f;
    }
    // Adding 0.5 before the truncation rounds to nearest: 0.5 gives 128.0 and so 128, 1.0 gives
    // 255.5 and so 255.
    const std::uint32_t result = static_cast<std::uint32_t>(x * 255.0f + 0.5f);
    return result > 255 ? 255 : result;
}

void ConvertClearColor(const UavClearPlan& plan, std::uint32_t (&colour)[4])
{
    // The inputs are copied out first because the packed result overwrites the same four words.
    float in[4];
    for (unsigned i = 0; i < 4; ++i) {
        in[i] = std::bit_cast<float>(colour[i]);
    }
    std::uint32_t channels[4] = {};
    if (const FormatRule* rule = FindRule(plan.format)) {
        // The table's A8 row is told by its colour rule; its alpha rule is not read.
        if (rule->colour.kind == Conversion::A8) {
            channels[0] = FloatToUnorm8(in[2]);
        } else {
            for (unsigned i = 0; i < 3; ++i) {
                channels[i] = Convert(rule->colour, in[i]);
            }
            channels[3] = Convert(rule->alpha, in[3]);
        }
    }
    PackClearColor(plan, colour, channels);
}

void PackClearColor(const UavClearPlan& plan, std::uint32_t (&colour)[4], const std::uint32_t (&c)[4])
{
    // All three are computed from the channels whatever the write format is; the format picks
    // between them at the end.
    std::uint32_t whole = 0;   // every word of R32G32B32A32_UINT
    std::uint32_t low = 0;     // words 0 and 2 of R16G16B16A16_UINT
    std::uint32_t high = 0;    // words 1 and 3
    switch (plan.componentCount) {
    case 4:
        // Unorm8 channels 255, 128, 0, 255 give 0xFF0080FF, so low is 0x80FF and high 0xFF00.
        // Ten-bit channels at their maxima 1023, 1023, 1023, 3 fill all 32 bits.
        whole = IsTenBitFormat(plan.format) ? c[0] | c[1] << 10 | c[2] << 20 | c[3] << 30
                                            : c[0] | c[1] << 8 | c[2] << 16 | c[3] << 24;
        low = whole & 0xFFFF;
        high = whole >> 16;
        break;
    case 2:
        // Channel 0 must fit in 16 bits, or it would run into channel 1. Halves of 1.0 and 0.0
        // give 0x00003C00.
        whole = c[1] << 16 | c[0];
        low = c[0];
        high = c[1];
        break;
    case 1:
        // A single channel may use all 32 bits; a narrower one leaves the upper bits 0.
        whole = c[0];
        low = c[0] & 0xFFFF;
        high = c[0] >> 16;
        break;
    default:
        return;
    }
    if (plan.writeFormat == UavClearFormat::R32G32B32A32Uint) {
        colour[0] = colour[1] = colour[2] = colour[3] = whole;
    } else if (plan.writeFormat == UavClearFormat::R16G16B16A16Uint) {
        colour[0] = colour[2] = low;
        colour[1] = colour[3] = high;
    }
}

}  // namespace VANTO
