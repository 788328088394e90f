/*
 * Answers questions about a surface-format code from a 512-row table that is built at compile time
 * out of short lists of code ranges. The builder merges the lists into one row of flag bits and a
 * channel-default index per code, and a static_assert stops the build when the lists contradict
 * each other. The public functions read the table through one bounds-checked lookup, so a code
 * outside it acts like a code in no list: no trait, identity selects, clear values as raw float
 * bits. Nothing changes at run time, so calls need no order.
 */
#include "resources/views/HardwareFormatTraits.h"

#include <array>
#include <bit>
#include <cmath>
#include <span>

namespace VANTO {

namespace {

constexpr std::uint32_t kHardwareCodeCount = 512;   // the format field is 9 bits wide

// Both ends are inclusive; a single code is written with first equal to last.
struct CodeRange {
    std::uint16_t first;
    std::uint16_t last;
};

constexpr CodeRange kCompressibleCodes[] = {
    {0x000, 0x002}, {0x006, 0x006}, {0x080, 0x083}, {0x085, 0x087}, {0x08F, 0x08F}, {0x0C9, 0x0D0}, {0x0EB, 0x0EB},
};

constexpr CodeRange kUnsignedIntegerCodes[] = {
    {0x002, 0x002}, {0x042, 0x042}, {0x083, 0x083}, {0x087, 0x087}, {0x0C4, 0x0C4}, {0x0CB, 0x0CB},
    {0x0CF, 0x0CF}, {0x0D7, 0x0D7}, {0x109, 0x109}, {0x10D, 0x10D}, {0x143, 0x143},
};

constexpr CodeRange kSignedIntegerCodes[] = {
    {0x001, 0x001}, {0x041, 0x041}, {0x082, 0x082}, {0x086, 0x086}, {0x0CA, 0x0CA},
    {0x0CE, 0x0CE}, {0x0D6, 0x0D6}, {0x108, 0x108}, {0x10C, 0x10C}, {0x142, 0x142},
};

// Channel defaults: formats without blue and alpha, without alpha, and so on. Index 0 is identity.
constexpr ChannelSelect Z = ChannelSelect::Zero, O = ChannelSelect::One, R = ChannelSelect::Red,
                        G = ChannelSelect::Green, B = ChannelSelect::Blue, A = ChannelSelect::Alpha;
// The position of each entry is the index that BuildHardwareFormatTable passes to Defaults, so
// reordering entries here means changing those numbers too.
constexpr ChannelSelects kDefaultSelects[] = {
    {R, G, B, A}, {R, G, B, O}, {R, G, Z, O}, {R, Z, Z, O}, {Z, G, Z, O}, {Z, Z, Z, A},
};

constexpr CodeRange kRgbOneCodes[] = {
    {0x006, 0x006}, {0x040, 0x042}, {0x08E, 0x08F}, {0x091, 0x091}, {0x0D3, 0x0D3}, {0x0DD, 0x0DD},
    {0x0E1, 0x0E1}, {0x0E4, 0x0E4}, {0x0E9, 0x0EE}, {0x100, 0x101}, {0x112, 0x112}, {0x116, 0x116},
    {0x119, 0x11B}, {0x146, 0x146}, {0x14C, 0x14C}, {0x150, 0x150}, {0x152, 0x153}, {0x180, 0x180},
    {0x182, 0x183}, {0x18F, 0x191}, {0x193, 0x194}, {0x19B, 0x19D}, {0x1A1, 0x1A1}, {0x1A4, 0x1A5},
    {0x1A8, 0x1AA}, {0x1AF, 0x1B1}, {0x1C8, 0x1C9},
};
constexpr CodeRange kRgZeroOneCodes[] = {
    {0x085, 0x087}, {0x0CC, 0x0D0}, {0x106, 0x109}, {0x18A, 0x18A}, {0x19A, 0x19A}, {0x1AC, 0x1AC}, {0x1AE, 0x1AE},
};
constexpr CodeRange kRedZeroZeroOneCodes[] = {
    {0x088, 0x088}, {0x0D6, 0x0D9}, {0x10A, 0x10E}, {0x140, 0x143}, {0x181, 0x181},
    {0x189, 0x189}, {0x199, 0x199}, {0x1AB, 0x1AB}, {0x1AD, 0x1AD},
};
constexpr CodeRange kGreenOnlyCodes[] = {{0x089, 0x089}, {0x0DA, 0x0DA}};
constexpr CodeRange kAlphaOnlyCodes[] = {
    {0x090, 0x090}, {0x0DE, 0x0DE}, {0x0E2, 0x0E2}, {0x0E5, 0x0E5}, {0x113, 0x113}, {0x117, 0x117}, {0x144, 0x144},
};

// Separate bits, because one code can be in several lists: 0x083 is both compressible and
// unsigned, which gives flags 3.
enum : std::uint8_t {
    kCompressible = 1,
    kUnsignedInteger = 2,
    kSignedInteger = 4,
};

struct HardwareFormatRow {
    std::uint8_t flags;
    std::uint8_t defaults;   // index into kDefaultSelects
};

struct HardwareFormatTable {
    std::array<HardwareFormatRow, kHardwareCodeCount> rows{};
    bool consistent = true;   // no code listed twice for one column, no code both signed and unsigned

    // The test comes before the bit is set, so a code met twice for the same flag clears
    // consistent, and the && keeps it cleared. A code above 511 would index past the array, which
    // constant evaluation rejects.
    constexpr void Flag(std::span<const CodeRange> ranges, std::uint8_t flag)
    {
        for (const CodeRange& r : ranges) {
            for (std::uint32_t c = r.first; c <= r.last; ++c) {
                consistent = consistent && (rows[c].flags & flag) == 0;
                rows[c].flags |= flag;
            }
        }
    }

    // Index 0 doubles as "not set yet", so the duplicate check works only for lists with an index
    // of 1 or more.
    constexpr void Defaults(std::span<const CodeRange> ranges, std::uint8_t index)
    {
        for (const CodeRange& r : ranges) {
            for (std::uint32_t c = r.first; c <= r.last; ++c) {
                consistent = consistent && rows[c].defaults == 0;
                rows[c].defaults = index;
            }
        }
    }
};

constexpr HardwareFormatTable BuildHardwareFormatTable()
{
    HardwareFormatTable t;
    t.Flag(kCompressibleCodes, kCompressible);
    t.Flag(kUnsignedIntegerCodes, kUnsignedInteger);
    t.Flag(kSignedIntegerCodes, kSignedInteger);
    t.Defaults(kRgbOneCodes, 1);
    t.Defaults(kRgZeroOneCodes, 2);
    t.Defaults(kRedZeroZeroOneCodes, 3);
    t.Defaults(kGreenOnlyCodes, 4);
    t.Defaults(kAlphaOnlyCodes, 5);
    // Flag tests one bit at a time and cannot see a code listed as both signed and unsigned, so
    // the finished rows are checked here.
    for (const HardwareFormatRow& row : t.rows) {
        t.consistent = t.consistent && (row.flags & (kUnsignedInteger | kSignedInteger)) !=
                                           (kUnsignedInteger | kSignedInteger);
    }
    return t;
}

constexpr HardwareFormatTable kHardwareFormats = BuildHardwareFormatTable();
static_assert(kHardwareFormats.consistent, "a hardware format code is listed twice");

constexpr HardwareFormatRow Row(std::uint32_t code)
{
    return code < kHardwareCodeCount ? kHardwareFormats.rows[code] : HardwareFormatRow{};
}

constexpr float kTwoTo31 = 2147483648.0f;
constexpr float kTwoTo64 = 18446744073709551616.0f;

std::uint32_t ConvertUnsigned(float value)
{
    if (std::isnan(value) || value < 0.0f) {
        return 0;
    }
    // Has to come before the 2^64 test, which infinity also passes and which would return 0.
    if (std::isinf(value)) {
        return 0xFFFFFFFFu;
    }
    // Every float at or above 2^64 is a multiple of 2^32, so its low 32 bits are 0; the cast of such
    // a value would be undefined.
    if (value >= kTwoTo64) {
        return 0;
    }
    // The cast to 64 bits drops the fraction and the second cast keeps the low 32 bits: 3.7 gives
    // 3, and 4294967808 (2^32 + 512) gives 512.
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(value));
}

std::uint32_t ConvertSigned(float value)
{
    // NaN fails both range comparisons below and would reach the cast, where its conversion is
    // undefined.
    if (std::isnan(value)) {
        return 0;
    }
    if (value >= kTwoTo31) {
        return 0x7FFFFFFFu;
    }
    // Strictly less, because -2^31 itself fits in an int32_t.
    if (value < -kTwoTo31) {
        return 0x80000000u;
    }
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(value));
}

}  // namespace

std::uint32_t GetFormatTraits(std::uint32_t hardwareCode)
{
    return (Row(hardwareCode).flags & kCompressible) != 0 ? kSurfaceCompressibleTrait : 0;
}

ChannelSelects GetFormatChannelDefaults(std::uint32_t hardwareCode)
{
    return kDefaultSelects[Row(hardwareCode).defaults];
}

std::uint32_t ConvertClearColorComponent(std::uint32_t hardwareCode, float value)
{
    const std::uint8_t flags = Row(hardwareCode).flags;
    if (flags & kUnsignedInteger) {
        return ConvertUnsigned(value);
    }
    if (flags & kSignedInteger) {
        return ConvertSigned(value);
    }
    // 1.0 becomes 0x3F800000 here, while an integer format gets 1.
    return std::bit_cast<std::uint32_t>(value);
}

}  // namespace VANTO
