// The element sizes of the hardware surface formats, as the width rule of a single-sampled surface
// divides by them.
#include "blit/BlitRoutines.h"

#include <array>

namespace VANTO {

namespace {

// Surface format codes from first to last, both included, that share one element size in bits.
struct Span {
    std::uint16_t first;
    std::uint16_t last;
    std::uint16_t bits;
};

// Grouped by size, not by code; the order does not affect the table. Codes in no span, such as 9
// to 63, keep 0.
constexpr Span kSpans[] = {
    {407, 407, 256},
    {408, 408, 192},
    {0, 8, 128}, {391, 392, 128}, {394, 394, 128}, {396, 397, 128}, {402, 402, 128}, {410, 410, 128},
    {417, 420, 128},
    {64, 70, 96},
    {128, 151, 64}, {384, 384, 64}, {390, 390, 64}, {393, 393, 64}, {395, 395, 64}, {401, 401, 64},
    {409, 409, 64},
    {411, 415, 48},
    {192, 197, 32}, {199, 211, 32}, {214, 218, 32}, {223, 229, 32}, {233, 238, 32}, {240, 249, 32},
    {403, 406, 24},
    {256, 270, 16}, {273, 287, 16}, {386, 387, 16}, {399, 400, 16},
    {320, 332, 8}, {511, 511, 8},
    {388, 388, 2},
    {385, 385, 1}, {398, 398, 1},
};

constexpr std::size_t kFormats = 512;

constexpr std::array<std::uint16_t, kFormats> MakeTable()
{
    std::array<std::uint16_t, kFormats> table{};
    for (const Span& span : kSpans) {
        for (std::uint32_t code = span.first; code <= span.last; ++code) {
            // Zero marks a code not yet filled, so a span's size must not be 0. Overlapping spans
            // reach the throw while kBits is evaluated, which stops the build.
            if (table[code] != 0) {
                throw "surface format listed twice";
            }
            table[code] = span.bits;
        }
    }
    return table;
}

constexpr std::array<std::uint16_t, kFormats> kBits = MakeTable();

}  // namespace

// Answers 0 for an unlisted code and for 512 and above, so test the result before dividing by it.
std::uint32_t SurfaceFormatElementBits(std::uint32_t surfaceFormat)
{
    return surfaceFormat < kFormats ? kBits[surfaceFormat] : 0;
}

}  // namespace VANTO
