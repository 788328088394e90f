/*
 * Checks what the surface-format table answers for DXGI formats: view and resource codes, the
 * vertex-element field, format-support masks, multisample support, depth-buffer codes and the
 * block-compressed bit. The encoding tests put a marker in the target field, encode, and then
 * compare the whole word or state, so they catch both a wrong code and a disturbed neighbour.
 * Formats past the end of the table are tried as well, since the lookups must answer for them
 * without a matching row.
 */
#include "resources/views/SurfaceFormatTable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

namespace VANTO {
namespace {

constexpr DxgiFormat kOutOfRange[] = {116, 133, 134, 1000, 0xFFFFFFFFu};

// Gives each case a fresh state whose dword 0 is 0xE31D4000, the value the whole-dword comparisons
// below rely on.
SurfaceState NullState()
{
    SurfaceState s;
    InitNullSurfaceState(s);
    return s;
}

TEST(SurfaceFormatTable, ViewCodesGoIntoDwordZeroOnly)
{
    struct Case {
        DxgiFormat format;
        std::uint32_t code;
    };
    for (const Case& c : {Case{28, 0x0C7}, Case{87, 0x0C0}, Case{103, 0x143}, Case{2, 0x000}, Case{115, 0x104},
                          Case{21, 0x088}}) {
        SurfaceState s = NullState();
        // The field starts with its nine bits set, so a code such as 0x000 for format 2 passes
        // only if the old bits are cleared first.
        SetSurfaceField(s, SurfaceFields::Format, 0x1FF);
        EncodeSurfaceFormat(s, c.format);
        EXPECT_EQ(GetSurfaceField(s, SurfaceFields::Format), c.code) << c.format;
        // Putting 0x0C7 back undoes the encoded code; whatever still differs from the null state
        // was changed outside the field.
        SetSurfaceField(s, SurfaceFields::Format, 0x0C7);
        EXPECT_EQ(s.dw[0], 0xE31D4000u) << "bits outside the format field changed for " << c.format;
    }
}

TEST(SurfaceFormatTable, FormatsWithoutViewCodeLeaveTheFieldUnchanged)
{
    std::vector<DxgiFormat> formats = {0, 1, 27, 40, 45, 66, 70, 90, 97};
    formats.insert(formats.end(), std::begin(kOutOfRange), std::end(kOutOfRange));
    for (DxgiFormat f : formats) {
        SurfaceState s = NullState();
        // 0x123 is a marker: a format without a view code must neither clear the field nor write a
        // default into it.
        SetSurfaceField(s, SurfaceFields::Format, 0x123);
        const SurfaceState before = s;
        EncodeSurfaceFormat(s, f);
        EXPECT_EQ(0, std::memcmp(&s, &before, sizeof s)) << f;
    }
}

TEST(SurfaceFormatTable, ResourceCodesGiveTypelessFormatsAFamilyMember)
{
    struct Case {
        DxgiFormat format;
        std::uint32_t code;
    };
    for (const Case& c : {Case{27, 0x0C7}, Case{1, 0x002}, Case{44, 0x0D9}, Case{20, 0x088}, Case{40, 0x0D8},
                          Case{90, 0x0C0}, Case{66, 0x000}, Case{87, 0x0C0}, Case{0, 0}}) {
        EXPECT_EQ(GetSurfaceFormatCode(c.format), c.code) << c.format;
    }
    for (DxgiFormat f : kOutOfRange) {
        // Zero alone does not prove that a format has no code, because 0x000 is also the view code
        // of format 2.
        EXPECT_EQ(GetSurfaceFormatCode(f), 0u) << f;
    }
}

TEST(SurfaceFormatTable, VertexElementFieldOnlyForVertexFormats)
{
    std::uint32_t word = 0xFE00FFFFu;   // bits 24..16 clear, everything else set
    EncodeVertexElementFormatField(word, 28);
    EXPECT_EQ(word, 0xFE00FFFFu | (0x0C7u << 16));
    // Encoding over 0x0C7 shows that the field is replaced: 0x040 merely ORed in would leave
    // 0x0C7, which already contains that bit.
    EncodeVertexElementFormatField(word, 6);   // R32G32B32_FLOAT replaces the previous code
    EXPECT_EQ(word, 0xFE00FFFFu | (0x040u << 16));

    for (DxgiFormat f : {29u, 27u, 45u, 103u, 116u, 0xFFFFFFFFu}) {   // sRGB, typeless, depth, video, unknown
        std::uint32_t w = 0x12345678u;
        EncodeVertexElementFormatField(w, f);
        EXPECT_EQ(w, 0x12345678u) << f;
    }
}

// The format-support masks in the form the format-support query lists them; the surface-format
// table must answer the same for every format.
TEST(SurfaceFormatTable, CapsMasksMatchTheFormatSupportListing)
{
    const std::map<std::uint32_t, std::vector<DxgiFormat>> listing = {
        {0x3021F, {2, 10, 28, 41, 54, 61, 87}},
        {0x3021A, {3, 4, 12, 14, 30, 32, 42, 43, 57, 59, 62, 64}},
        {0x1041F, {85, 86, 115}},
        {0x1001F, {11, 16, 24, 26, 29, 34, 35, 49, 56, 65, 88, 91, 93}},
        {0x1001B, {13, 31, 37, 51, 58, 63}},
        {0x1001A, {17, 18, 25, 36, 38, 50, 52}},
        {0x10008, {40, 55}},
        {0x10007, {89, 92}},
        {0x10001, {21, 67, 71, 72, 74, 75, 77, 78, 80, 81, 83, 84, 90, 98, 99}},
        {0x4207, {100, 103}},
        {0x4201, {107}},
        {0x4007, {104}},
        {0x0008, {20, 45}},
        {0x0001, {6, 46, 68, 69}},
    };
    // The listing is turned round into format to mask, so that formats in no row can be
    // recognised; a format entered under two masks stops the test.
    std::map<DxgiFormat, std::uint32_t> expected;
    for (const auto& [mask, formats] : listing) {
        for (DxgiFormat f : formats) {
            ASSERT_TRUE(expected.emplace(f, mask).second) << "format " << f << " listed twice";
        }
    }
    for (DxgiFormat f = 1; f <= 115; ++f) {
        const auto it = expected.find(f);
        // A format missing from the listing must answer kUnlistedFormatCaps, so a format that
        // gains support in the table needs an entry above too.
        EXPECT_EQ(GetFormatCapsBits(f), it == expected.end() ? kUnlistedFormatCaps : it->second) << "format " << f;
    }
    EXPECT_EQ(GetFormatCapsBits(0), kUnlistedFormatCaps);
    for (DxgiFormat f : kOutOfRange) {
        EXPECT_EQ(GetFormatCapsBits(f), kUnlistedFormatCaps) << f;
    }
}

TEST(SurfaceFormatTable, MultisampleSupportByFormatAndCount)
{
    struct Case {
        DxgiFormat format;
        std::uint32_t count;
        std::uint32_t supported;
    };
    // One sample is accepted even for format 70 and the out-of-range 116, which are refused at 4
    // and 2 samples. Counts 0, 3, 32 and 0xFFFFFFFF are refused even for formats that support
    // multisampling.
    const Case cases[] = {
        {28, 1, 1},  {28, 2, 1},  {28, 4, 1},   {28, 8, 1},   {28, 16, 1},  {28, 3, 0},  {28, 32, 0},
        {28, 0, 0},  {70, 4, 0},  {70, 1, 1},   {1, 4, 1},    {5, 4, 0},    {8, 2, 0},   {20, 8, 1},
        {21, 8, 0},  {45, 4, 1},  {46, 4, 0},   {65, 16, 1},  {66, 2, 0},   {88, 4, 1},  {89, 4, 0},
        {93, 4, 1},  {94, 4, 0},  {115, 2, 1},  {114, 2, 0},  {116, 2, 0},  {116, 1, 1}, {0xFFFFFFFFu, 4, 0},
        {61, 0xFFFFFFFFu, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsMultisampleFormat(c.format, c.count), c.supported) << c.format << " x" << c.count;
    }
}

TEST(SurfaceFormatTable, DepthBufferFormatCodes)
{
    for (DxgiFormat f = 0; f <= 140; ++f) {
        // Format 54 lies between 53 and 55 but keeps the default code 1, so the middle case is two
        // single formats and not a range.
        const std::uint32_t expected = (f >= 44 && f <= 47) ? 3 : (f == 53 || f == 55) ? 5 : 1;
        EXPECT_EQ(GetDepthBufferFormatCode(f), expected) << f;
    }
    EXPECT_EQ(GetDepthBufferFormatCode(0xFFFFFFFFu), 1u);
}

TEST(SurfaceFormatTable, BlockCompressedBitOnlyWithTheSwitch)
{
    for (DxgiFormat f : {74u, 77u, 83u, 84u, 98u}) {
        SurfaceState s = NullState();
        // The switch is tried off first on the same state: the bit must stay clear until the
        // second call turns it on.
        EncodeBlockCompressedBit(s, f, false);
        EXPECT_EQ(s.dw[0], 0xE31D4000u) << f;
        EncodeBlockCompressedBit(s, f, true);
        EXPECT_EQ(s.dw[0], 0xE31D4000u | 0x200u) << f;
    }
    for (DxgiFormat f : {71u, 73u, 75u, 80u, 99u, 28u, 116u, 0xFFFFFFFFu}) {
        SurfaceState s = NullState();
        EncodeBlockCompressedBit(s, f, true);
        EXPECT_EQ(s.dw[0], 0xE31D4000u) << f;
    }
}

}  // namespace
}  // namespace VANTO
