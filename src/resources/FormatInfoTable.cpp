#include "resources/FormatInfoTable.h"

#include <array>

namespace VANTO {

namespace {

enum : std::uint32_t {
    kCompressed = 1u << 14,
    kPacked = 1u << 15,
    kInteger = 1u << 16,
    kSrgb = 1u << 17,
};

constexpr std::uint32_t FourCc(const char (&code)[5])
{
    return static_cast<std::uint32_t>(static_cast<unsigned char>(code[0])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(code[1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(code[2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(code[3])) << 24;
}

struct IndexedRow {
    DxgiFormat format;
    FormatInfo info;
};

constexpr IndexedRow Row(DxgiFormat format, std::uint32_t libraryCode, std::uint32_t family, std::uint32_t paired,
                         std::uint32_t components, std::uint32_t planes, std::uint32_t bits, std::uint32_t flags,
                         std::uint32_t blockWidth, std::uint32_t blockHeight, std::uint32_t blockDepth,
                         std::uint32_t legacy)
{
    // A value wider than its bit range fails the build instead of corrupting its neighbour.
    if (libraryCode > 0x7FF || family > 0x1FF || paired > 0x7FF || components > 7 || planes > 3 || bits > 0x1FF ||
        blockWidth > 15 || blockHeight > 15 || blockDepth > 15) {
        throw "format row field out of range";
    }
    return {format,
            {{(libraryCode & 0xFFF) | family << 12 | paired << 21,
              components | planes << 3 | bits << 5 | flags | blockWidth << 18 | blockHeight << 22 | blockDepth << 26,
              legacy}}};
}

// Formats 116..129 have no row (all zero).
constexpr IndexedRow kRows[] = {
    // format, library code, family, paired, components, planes, bits, flags, block w x h x d, legacy
    Row(  0, 204,   0,   0, 4, 0, 128, 0,                          1, 1, 1, 0),              // UNKNOWN
    Row(  1, 204,   1,   1, 4, 0, 128, 0,                          1, 1, 1, 0),              // R32G32B32A32_TYPELESS
    Row(  2, 199,   1,   2, 4, 0, 128, 0,                          1, 1, 1, 116),            // R32G32B32A32_FLOAT
    Row(  3, 204,   1,   3, 4, 0, 128, kInteger,                   1, 1, 1, 0),              // R32G32B32A32_UINT
    Row(  4, 201,   1,   4, 4, 0, 128, kInteger,                   1, 1, 1, 0),              // R32G32B32A32_SINT
    Row(  5, 196,   5,   5, 3, 0,  96, 0,                          1, 1, 1, 0),              // R32G32B32_TYPELESS
    Row(  6, 331,   5,   6, 3, 0,  96, 0,                          1, 1, 1, 0),              // R32G32B32_FLOAT
    Row(  7, 331,   5,   7, 3, 0,  96, kInteger,                   1, 1, 1, 0),              // R32G32B32_UINT
    Row(  8, 331,   5,   8, 3, 0,  96, kInteger,                   1, 1, 1, 0),              // R32G32B32_SINT
    Row(  9, 168,   9,   9, 4, 0,  64, 0,                          1, 1, 1, 36),             // R16G16B16A16_TYPELESS
    Row( 10, 164,   9,  10, 4, 0,  64, 0,                          1, 1, 1, 113),            // R16G16B16A16_FLOAT
    Row( 11, 169,   9,  11, 4, 0,  64, 0,                          1, 1, 1, 36),             // R16G16B16A16_UNORM
    Row( 12, 168,   9,  12, 4, 0,  64, kInteger,                   1, 1, 1, 0),              // R16G16B16A16_UINT
    Row( 13, 166,   9,  13, 4, 0,  64, 0,                          1, 1, 1, 0),              // R16G16B16A16_SNORM
    Row( 14, 165,   9,  14, 4, 0,  64, kInteger,                   1, 1, 1, 0),              // R16G16B16A16_SINT
    Row( 15, 188,  15,  15, 2, 0,  64, 0,                          1, 1, 1, 0),              // R32G32_TYPELESS
    Row( 16, 183,  15,  16, 2, 0,  64, 0,                          1, 1, 1, 115),            // R32G32_FLOAT
    Row( 17, 188,  15,  17, 2, 0,  64, kInteger,                   1, 1, 1, 0),              // R32G32_UINT
    Row( 18, 185,  15,  18, 2, 0,  64, kInteger,                   1, 1, 1, 0),              // R32G32_SINT
    Row( 19, 175,  19,  19, 3, 0,  64, 0,                          1, 1, 1, 0),              // R32G8X24_TYPELESS
    Row( 20, 175,  19,  20, 3, 0,  64, 0,                          1, 1, 1, 0),              // D32_FLOAT_S8X24_UINT
    Row( 21, 330,  19,  21, 3, 0,  64, 0,                          1, 1, 1, 0),              // R32_FLOAT_X8X24_TYPELESS
    Row( 22, 330,  19,  22, 3, 0,  64, kInteger,                   1, 1, 1, 0),              // X32_TYPELESS_G8X24_UINT
    Row( 23, 137,  23,  23, 4, 0,  32, 0,                          1, 1, 1, 31),             // R10G10B10A2_TYPELESS
    Row( 24, 138,  23,  24, 4, 0,  32, 0,                          1, 1, 1, 31),             // R10G10B10A2_UNORM
    Row( 25, 137,  23,  25, 4, 0,  32, kInteger,                   1, 1, 1, 0),              // R10G10B10A2_UINT
    Row( 26, 142,  26,  26, 3, 0,  32, 0,                          1, 1, 1, 0),              // R11G11B10_FLOAT
    Row( 27, 125,  27,  27, 4, 0,  32, 0,                          1, 1, 1, 0),              // R8G8B8A8_TYPELESS
    Row( 28, 126,  27,  29, 4, 0,  32, 0,                          1, 1, 1, 32),             // R8G8B8A8_UNORM
    Row( 29, 127,  27,  28, 4, 0,  32, kSrgb,                      1, 1, 1, 32),             // R8G8B8A8_UNORM_SRGB
    Row( 30, 125,  27,  30, 4, 0,  32, kInteger,                   1, 1, 1, 0),              // R8G8B8A8_UINT
    Row( 31, 123,  27,  31, 4, 0,  32, 0,                          1, 1, 1, 0),              // R8G8B8A8_SNORM
    Row( 32, 122,  27,  32, 4, 0,  32, kInteger,                   1, 1, 1, 0),              // R8G8B8A8_SINT
    Row( 33, 154,  33,  33, 2, 0,  32, 0,                          1, 1, 1, 34),             // R16G16_TYPELESS
    Row( 34, 150,  33,  34, 2, 0,  32, 0,                          1, 1, 1, 112),            // R16G16_FLOAT
    Row( 35, 155,  33,  35, 2, 0,  32, 0,                          1, 1, 1, 34),             // R16G16_UNORM
    Row( 36, 154,  33,  36, 2, 0,  32, kInteger,                   1, 1, 1, 0),              // R16G16_UINT
    Row( 37, 152,  33,  37, 2, 0,  32, 0,                          1, 1, 1, 0),              // R16G16_SNORM
    Row( 38, 151,  33,  38, 2, 0,  32, kInteger,                   1, 1, 1, 0),              // R16G16_SINT
    Row( 39, 174,  39,  39, 1, 0,  32, 0,                          1, 1, 1, 0),              // R32_TYPELESS
    Row( 40, 174,  39,  40, 1, 0,  32, 0,                          1, 1, 1, 82),             // D32_FLOAT
    Row( 41, 174,  39,  41, 1, 0,  32, 0,                          1, 1, 1, 114),            // R32_FLOAT
    Row( 42, 180,  39,  42, 1, 0,  32, kInteger,                   1, 1, 1, 0),              // R32_UINT
    Row( 43, 177,  39,  43, 1, 0,  32, kInteger,                   1, 1, 1, 0),              // R32_SINT
    Row( 44, 173,  44,  44, 2, 0,  32, 0,                          1, 1, 1, 0),              // R24G8_TYPELESS
    Row( 45, 173,  44,  45, 2, 0,  32, 0,                          1, 1, 1, 74),             // D24_UNORM_S8_UINT
    Row( 46, 328,  44,  46, 2, 0,  32, 0,                          1, 1, 1, 0),              // R24_UNORM_X8_TYPELESS
    Row( 47, 328,  44,  47, 2, 0,  32, kInteger,                   1, 1, 1, 0),              // X24_TYPELESS_G8_UINT
    Row( 48, 112,  48,  48, 2, 0,  16, 0,                          1, 1, 1, 0),              // R8G8_TYPELESS
    Row( 49, 113,  48,  49, 2, 0,  16, 0,                          1, 1, 1, 91),             // R8G8_UNORM
    Row( 50, 112,  48,  50, 2, 0,  16, kInteger,                   1, 1, 1, 0),              // R8G8_UINT
    Row( 51, 110,  48,  51, 2, 0,  16, 0,                          1, 1, 1, 0),              // R8G8_SNORM
    Row( 52, 109,  48,  52, 2, 0,  16, kInteger,                   1, 1, 1, 0),              // R8G8_SINT
    Row( 53, 148,  53,  53, 1, 0,  16, 0,                          1, 1, 1, 0),              // R16_TYPELESS
    Row( 54, 143,  53,  54, 1, 0,  16, 0,                          1, 1, 1, 0),              // R16_FLOAT
    Row( 55, 148,  53,  55, 1, 0,  16, 0,                          1, 1, 1, 80),             // D16_UNORM
    Row( 56, 148,  53,  56, 1, 0,  16, 0,                          1, 1, 1, 0),              // R16_UNORM
    Row( 57, 147,  53,  57, 1, 0,  16, kInteger,                   1, 1, 1, 0),              // R16_UINT
    Row( 58, 145,  53,  58, 1, 0,  16, 0,                          1, 1, 1, 0),              // R16_SNORM
    Row( 59, 144,  53,  59, 1, 0,  16, kInteger,                   1, 1, 1, 0),              // R16_SINT
    Row( 60, 106,  60,  60, 1, 0,   8, 0,                          1, 1, 1, 0),              // R8_TYPELESS
    Row( 61, 107,  60,  61, 1, 0,   8, 0,                          1, 1, 1, 92),             // R8_UNORM
    Row( 62, 106,  60,  62, 1, 0,   8, kInteger,                   1, 1, 1, 0),              // R8_UINT
    Row( 63, 104,  60,  63, 1, 0,   8, 0,                          1, 1, 1, 0),              // R8_SNORM
    Row( 64, 103,  60,  64, 1, 0,   8, kInteger,                   1, 1, 1, 0),              // R8_SINT
    Row( 65,   5,  60,  65, 1, 0,   8, 0,                          1, 1, 1, 28),             // A8_UNORM
    Row( 66, 325,  66,  66, 1, 0,   1, 0,                          1, 1, 1, 0),              // R1_UNORM
    Row( 67, 328,  67,  67, 4, 0,  32, 0,                          1, 1, 1, 0),              // R9G9B9E5_SHAREDEXP
    Row( 68, 378,  68,  68, 4, 0,  32, kPacked,                    2, 1, 1, FourCc("GRGB")), // R8G8_B8G8_UNORM
    Row( 69, 380,  69,  69, 4, 0,  32, kPacked,                    2, 1, 1, FourCc("RGBG")), // G8R8_G8B8_UNORM
    Row( 70, 320,  70,  70, 1, 0,  64, kCompressed,                4, 4, 1, FourCc("DXT1")), // BC1_TYPELESS
    Row( 71, 320,  70,  72, 1, 0,  64, kCompressed,                4, 4, 1, FourCc("DXT1")), // BC1_UNORM
    Row( 72, 320,  70,  71, 1, 0,  64, kCompressed | kSrgb,        4, 4, 1, FourCc("DXT1")), // BC1_UNORM_SRGB
    Row( 73, 321,  73,  73, 1, 0, 128, kCompressed,                4, 4, 1, FourCc("DXT2")), // BC2_TYPELESS
    Row( 74, 321,  73,  75, 1, 0, 128, kCompressed,                4, 4, 1, FourCc("DXT2")), // BC2_UNORM
    Row( 75, 321,  73,  74, 1, 0, 128, kCompressed | kSrgb,        4, 4, 1, FourCc("DXT2")), // BC2_UNORM_SRGB
    Row( 76, 321,  76,  76, 1, 0, 128, kCompressed,                4, 4, 1, FourCc("DXT4")), // BC3_TYPELESS
    Row( 77, 321,  76,  78, 1, 0, 128, kCompressed,                4, 4, 1, FourCc("DXT4")), // BC3_UNORM
    Row( 78, 321,  76,  77, 1, 0, 128, kCompressed | kSrgb,        4, 4, 1, FourCc("DXT4")), // BC3_UNORM_SRGB
    Row( 79, 311,  79,  79, 1, 0,  64, kCompressed,                4, 4, 1, 0),              // BC4_TYPELESS
    Row( 80, 311,  79,  80, 1, 0,  64, kCompressed,                4, 4, 1, 0),              // BC4_UNORM
    Row( 81, 311,  79,  81, 1, 0,  64, kCompressed,                4, 4, 1, 0),              // BC4_SNORM
    Row( 82, 312,  82,  82, 1, 0, 128, kCompressed,                4, 4, 1, 0),              // BC5_TYPELESS
    Row( 83, 312,  82,  83, 1, 0, 128, kCompressed,                4, 4, 1, 0),              // BC5_UNORM
    Row( 84, 312,  82,  84, 1, 0, 128, kCompressed,                4, 4, 1, 0),              // BC5_SNORM
    Row( 85,  21,  85,  85, 3, 0,  16, 0,                          1, 1, 1, 23),             // B5G6R5_UNORM
    Row( 86,  17,  86,  86, 4, 0,  16, 0,                          1, 1, 1, 25),             // B5G5R5A1_UNORM
    Row( 87,  23,  90,  91, 4, 0,  32, 0,                          1, 1, 1, 21),             // B8G8R8A8_UNORM
    Row( 88,  25,  88,  93, 4, 0,  32, 0,                          1, 1, 1, 22),             // B8G8R8X8_UNORM
    Row( 89, 359,  23,  89, 4, 0,  32, 0,                          1, 1, 1, 119),            // R10G10B10_XR_BIAS_A2_UNORM
    Row( 90,  23,  90,  90, 4, 0,  32, 0,                          1, 1, 1, 21),             // B8G8R8A8_TYPELESS
    Row( 91,  24,  90,  87, 4, 0,  32, kSrgb,                      1, 1, 1, 21),             // B8G8R8A8_UNORM_SRGB
    Row( 92,  25,  92,  92, 4, 0,  32, 0,                          1, 1, 1, 0),              // B8G8R8X8_TYPELESS
    Row( 93,  26,  92,  88, 4, 0,  32, kSrgb,                      1, 1, 1, 22),             // B8G8R8X8_UNORM_SRGB
    Row( 94, 314,  94,  94, 0, 0, 128, kCompressed,                4, 4, 1, 0),              // BC6H_TYPELESS
    Row( 95, 314,  94,  95, 0, 0, 128, kCompressed,                4, 4, 1, 0),              // BC6H_UF16
    Row( 96, 314,  94,  96, 0, 0, 128, kCompressed,                4, 4, 1, 0),              // BC6H_SF16
    Row( 97, 315,  97,  97, 0, 0, 128, kCompressed,                4, 4, 1, 0),              // BC7_TYPELESS
    Row( 98, 315,  97,  99, 0, 0, 128, kCompressed,                4, 4, 1, 0),              // BC7_UNORM
    Row( 99, 315,  97,  98, 0, 0, 128, kCompressed | kSrgb,        4, 4, 1, 0),              // BC7_UNORM_SRGB
    Row(100, 125, 100, 100, 0, 0,  32, 0,                          1, 1, 1, FourCc("AYUV")), // AYUV
    Row(101, 371, 101, 101, 0, 0,  32, 0,                          1, 1, 1, FourCc("Y410")), // Y410
    Row(102, 374, 102,  12, 0, 0,  64, 0,                          1, 1, 1, FourCc("Y416")), // Y416
    Row(103, 349, 103, 103, 0, 2,   8, 0,                          1, 1, 1, FourCc("NV12")), // NV12
    Row(104, 353, 104, 104, 0, 2,  16, 0,                          1, 1, 1, FourCc("P010")), // P010
    Row(105, 356, 105, 105, 0, 2,  16, 0,                          1, 1, 1, FourCc("P016")), // P016
    Row(106, 347, 106, 106, 0, 3,   8, 0,                          1, 1, 1, FourCc("420O")), // 420_OPAQUE
    Row(107, 379, 107, 107, 0, 0,  32, kPacked,                    2, 1, 1, FourCc("YUY2")), // YUY2
    Row(108, 369, 108, 108, 0, 0,  64, kPacked,                    2, 1, 1, FourCc("Y210")), // Y210
    Row(109, 373, 109, 109, 0, 0,  64, kPacked,                    2, 1, 1, FourCc("Y216")), // Y216
    Row(110,   0,   0,   0, 0, 0,   0, 0,                          1, 1, 1, 0),              // NV11
    Row(111, 325, 111, 111, 0, 0,   8, 0,                          1, 1, 1, FourCc("AI44")), // AI44
    Row(112, 325, 112, 112, 0, 0,   8, 0,                          1, 1, 1, FourCc("IA44")), // IA44
    Row(113, 325, 113, 113, 0, 0,   8, 0,                          1, 1, 1, 41),             // P8
    Row(114, 326, 114, 114, 0, 0,  16, 0,                          1, 1, 1, 40),             // A8P8
    Row(115,  15, 115, 115, 4, 0,  16, 0,                          1, 1, 1, 26),             // B4G4R4A4_UNORM
    Row(130,   0, 130, 130, 0, 0,   0, 0,                          0, 0, 0, 0),              // P208
    Row(131,   0, 131, 131, 0, 0,   0, 0,                          0, 0, 0, 0),              // V208
    Row(132,   0, 132, 132, 0, 0,   0, 0,                          0, 0, 0, 0),              // V408
    Row(133, 132,  23, 133, 4, 0,  32, 0,                          1, 1, 1, 31),             // (value 133, outside the public list)
};

struct FormatInfoTable {
    std::array<FormatInfo, kFormatInfoRowCount> rows{};
    bool consistent = true;   // every row within range and placed once
};

constexpr FormatInfoTable BuildFormatInfoTable()
{
    FormatInfoTable t;
    std::array<bool, kFormatInfoRowCount> placed{};
    for (const IndexedRow& r : kRows) {
        t.consistent = t.consistent && r.format < kFormatInfoRowCount && !placed[r.format];
        if (r.format < kFormatInfoRowCount) {
            placed[r.format] = true;
            t.rows[r.format] = r.info;
        }
    }
    return t;
}

constexpr FormatInfoTable kFormatInfo = BuildFormatInfoTable();
static_assert(kFormatInfo.consistent, "a format row is out of range or listed twice");

constexpr FormatInfo kNoFormatInfo{};

}  // namespace

const FormatInfo& GetFormatInfo(DxgiFormat format)
{
    return format < kFormatInfoRowCount ? kFormatInfo.rows[format] : kNoFormatInfo;
}

}  // namespace VANTO
