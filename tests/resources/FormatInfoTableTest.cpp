/*
 * Looks rows up by DXGI format number through GetFormatInfo and compares the decoded facts with
 * known values. The accessors unpack a row's few words, so some tests also read the raw words to
 * show which rows are empty or only partly filled. One loop follows each row to its paired format
 * and back, which catches a wrong number in either row of a pair.
 */
#include "resources/FormatInfoTable.h"

#include <gtest/gtest.h>

namespace VANTO {
namespace {

// Puts the first letter in the lowest byte: "DXT1" is 0x44, 0x58, 0x54, 0x31 and gives 0x31545844.
// The parameter type accepts four characters and the terminator.
std::uint32_t FourCc(const char (&s)[5])
{
    return static_cast<std::uint32_t>(s[0]) | static_cast<std::uint32_t>(s[1]) << 8 |
           static_cast<std::uint32_t>(s[2]) << 16 | static_cast<std::uint32_t>(s[3]) << 24;
}

TEST(FormatInfoTable, RowsDecodeIntoTheirFacts)
{
    const FormatInfo& rgba = GetFormatInfo(29);   // R8G8B8A8_UNORM_SRGB
    EXPECT_EQ(rgba.LibraryFormatCode(), 127);
    EXPECT_EQ(rgba.Family(), 27u);
    EXPECT_EQ(rgba.PairedFormat(), 28u);
    EXPECT_EQ(rgba.ComponentCount(), 4u);
    EXPECT_EQ(rgba.PlaneCount(), 0u);
    EXPECT_EQ(rgba.BitsPerElement(), 32u);
    EXPECT_EQ(rgba.BytesPerElement(), 4u);
    EXPECT_TRUE(rgba.IsSrgb());
    EXPECT_FALSE(rgba.IsInteger());
    // Checks three block dimensions in one comparison: 1 * 100 + 1 * 10 + 1 is 111.
    EXPECT_EQ(rgba.BlockWidth() * 100 + rgba.BlockHeight() * 10 + rgba.BlockDepth(), 111u);
    EXPECT_EQ(rgba.LegacyFormatCode(), 32u);

    const FormatInfo& bc1 = GetFormatInfo(71);   // BC1_UNORM: bytes per 4x4 block
    EXPECT_TRUE(bc1.IsBlockCompressed());
    EXPECT_EQ(bc1.BytesPerElement(), 8u);
    EXPECT_EQ(bc1.BlockWidth(), 4u);
    EXPECT_EQ(bc1.BlockHeight(), 4u);
    EXPECT_EQ(bc1.LegacyFormatCode(), FourCc("DXT1"));
    EXPECT_EQ(bc1.word[2], 0x31545844u);

    const FormatInfo& nv12 = GetFormatInfo(103);
    EXPECT_EQ(nv12.PlaneCount(), 2u);
    // The 8 bits of one luma sample, not the 12 bits a pixel takes over both planes.
    EXPECT_EQ(nv12.BitsPerElement(), 8u);
    EXPECT_EQ(nv12.LibraryFormatCode(), 349);
    EXPECT_EQ(GetFormatInfo(106).PlaneCount(), 3u);

    const FormatInfo& yuy2 = GetFormatInfo(107);
    EXPECT_TRUE(yuy2.IsPackedTwoPixel());
    EXPECT_EQ(yuy2.BlockWidth(), 2u);

    EXPECT_TRUE(GetFormatInfo(62).IsInteger());                // R8_UINT
    EXPECT_EQ(GetFormatInfo(45).Family(), 44u);               // D24_UNORM_S8_UINT
    EXPECT_EQ(GetFormatInfo(21).Family(), 19u);               // R32_FLOAT_X8X24_TYPELESS
    EXPECT_EQ(GetFormatInfo(87).Family(), 90u);               // B8G8R8A8_UNORM
    EXPECT_EQ(GetFormatInfo(102).PairedFormat(), 12u);        // Y416
    EXPECT_EQ(GetFormatInfo(66).BitsPerElement(), 1u);        // R1_UNORM
    EXPECT_EQ(GetFormatInfo(0).LibraryFormatCode(), 204);     // UNKNOWN still has a code
}

TEST(FormatInfoTable, SrgbTwinsPointAtEachOther)
{
    for (DxgiFormat f = 0; f < kFormatInfoRowCount; ++f) {
        const std::uint32_t paired = GetFormatInfo(f).PairedFormat();
        if (f == 102 || (f >= 110 && f <= 129)) {
            continue;   // Y416 pairs one way; NV11 and the empty rows have no pair
        }
        // Format 29 leads to 28 and 28 back to 29. A format without a twin names itself and passes
        // as well.
        EXPECT_EQ(GetFormatInfo(paired).PairedFormat(), f) << f;
        // In a real pair exactly one side is sRGB, so the two answers must differ.
        if (paired != f) {
            EXPECT_NE(GetFormatInfo(f).IsSrgb(), GetFormatInfo(paired).IsSrgb()) << f;
        }
    }
}

TEST(FormatInfoTable, EmptyAndPartialRows)
{
    const FormatInfo& nv11 = GetFormatInfo(110);   // laid out with library code 0
    EXPECT_EQ(nv11.word[0], 0u);
    EXPECT_EQ(nv11.BitsPerElement(), 0u);
    for (DxgiFormat f : {116u, 120u, 129u, 134u, 200u, 0xFFFFFFFFu}) {
        const FormatInfo& row = GetFormatInfo(f);
        // The words are joined with OR, so a single set bit in one of them fails the check.
        // Numbers beyond the table, such as 0xFFFFFFFF, must give an all-zero row too.
        EXPECT_EQ(row.word[0] | row.word[1] | row.word[2], 0u) << f;
    }
    for (DxgiFormat f : {130u, 131u, 132u}) {
        const FormatInfo& row = GetFormatInfo(f);
        EXPECT_EQ(row.Family(), f);
        EXPECT_EQ(row.PairedFormat(), f);
        EXPECT_EQ(row.LibraryFormatCode(), 0);
        // These rows name a family and a pair although their second and third words are zero.
        EXPECT_EQ(row.word[1] | row.word[2], 0u) << f;
    }
    const FormatInfo& extra = GetFormatInfo(133);
    EXPECT_EQ(extra.LibraryFormatCode(), 132);
    EXPECT_EQ(extra.Family(), 23u);
    EXPECT_EQ(extra.PairedFormat(), 133u);
    EXPECT_EQ(extra.BitsPerElement(), 32u);
    EXPECT_EQ(extra.LegacyFormatCode(), 31u);
}

}  // namespace
}  // namespace VANTO
