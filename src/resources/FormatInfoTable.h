// The driver's own format table: a DXGI format's memory-layout library code, family, sRGB twin,
// element and block facts and legacy format code, as three packed words per format.
#pragma once

#include "resources/DxgiFormat.h"

#include <cstdint>

namespace VANTO {

constexpr std::uint32_t kFormatInfoRowCount = 134;

// One row; the words stay packed because callers hand rows on whole (word 1 is read by bit range).
struct FormatInfo {
    // Word 0: bits 0..11 library format code (signed), bits 12..20 family, bits 21..31 paired format.
    // Word 1: bits 0..2 components, bits 3..4 planes (0 = one), bits 5..13 bits per element, bit 14
    //         block-compressed, bit 15 packed two-pixel, bit 16 integer, bit 17 sRGB, bits 18..21,
    //         22..25, 26..29 block width, height and depth in pixels.
    // Word 2: the legacy Direct3D 9 format code or four-character code; 0 for none.
    std::uint32_t word[3];

    constexpr std::int32_t LibraryFormatCode() const
    {
        return static_cast<std::int32_t>(word[0] << 20) >> 20;
    }
    constexpr std::uint32_t Family() const { return (word[0] >> 12) & 0x1FF; }
    constexpr std::uint32_t PairedFormat() const { return word[0] >> 21; }
    constexpr std::uint32_t ComponentCount() const { return word[1] & 0x7; }
    // 0 for single-plane formats; 2 or 3 for multi-plane formats.
    constexpr std::uint32_t PlaneCount() const { return (word[1] >> 3) & 0x3; }
    constexpr std::uint32_t BitsPerElement() const { return (word[1] >> 5) & 0x1FF; }
    // Per block for block-compressed formats.
    constexpr std::uint32_t BytesPerElement() const { return (word[1] >> 8) & 0x3F; }
    constexpr bool IsBlockCompressed() const { return (word[1] >> 14) & 1; }
    constexpr bool IsPackedTwoPixel() const { return (word[1] >> 15) & 1; }
    constexpr bool IsInteger() const { return (word[1] >> 16) & 1; }
    constexpr bool IsSrgb() const { return (word[1] >> 17) & 1; }
    constexpr std::uint32_t BlockWidth() const { return (word[1] >> 18) & 0xF; }
    constexpr std::uint32_t BlockHeight() const { return (word[1] >> 22) & 0xF; }
    constexpr std::uint32_t BlockDepth() const { return (word[1] >> 26) & 0xF; }
    constexpr std::uint32_t LegacyFormatCode() const { return word[2]; }
};
static_assert(sizeof(FormatInfo) == 12);

// The row of a format; formats at or above kFormatInfoRowCount get an all-zero row.
const FormatInfo& GetFormatInfo(DxgiFormat format);

}  // namespace VANTO
