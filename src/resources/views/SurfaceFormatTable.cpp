/*
 * Answers questions about a DXGI format from one constant table indexed by the format number. Each
 * function goes through Row, which hands out either the table's row or a shared fallback row, so
 * callers need no range check of their own. Some functions return a row's value directly, while
 * the encoders write into a surface state or vertex word owned by the caller. An encoder that
 * finds nothing to write leaves its target alone, so the caller must have put a usable value there
 * first. The table is read-only and no call depends on an earlier one.
 */
#include "resources/views/SurfaceFormatTable.h"

#include <array>

namespace VANTO {

namespace {

// Zero cannot mark a missing code, because 0x000 is the view code of R32G32B32A32_FLOAT.
constexpr std::uint16_t kNoViewCode = 0xFFFF;

enum : std::uint8_t {
    // A row with this flag must also have a view code, since EncodeVertexElementFormatField writes
    // that code without testing for kNoViewCode.
    kVertex = 1,               // vertex fetch reads the format
    kMultisample = 2,          // 2, 4, 8 and 16 samples are supported
    // Set per format, not per family: BC7_UNORM has it while BC7_UNORM_SRGB does not, and no BC1
    // or BC4 row has it.
    kBlockCompressedBit = 4,   // views set dword 0 bit 9 while the adapter switch is on
};

// The rows below are filled by position, so a field added or moved here changes the meaning of
// each row's values.
struct SurfaceFormatRow {
    // Missing for typeless formats and for the depth formats D32, D24 and D16. Where a view code
    // exists, it equals the resource code of the same row.
    std::uint16_t viewCode;
    // Present even where a view code is missing, so a typeless or depth resource can still be
    // described: D32_FLOAT has no view code but resource code 0x0D8.
    std::uint16_t resourceCode;
    // Many listed formats carry kUnlistedFormatCaps here too, for example the BC6H formats, so
    // this value does not tell whether a format is in the table.
    std::uint32_t capsBits;
    // The value 1 doubles as the default for formats that are no depth formats at all.
    std::uint8_t depthBufferCode;
    std::uint8_t flags;
};

// The position of a row is its key; the trailing number is only a comment. Inserting or dropping a
// row shifts every later format to the wrong codes without a compile error as long as the count
// still fits. Missing rows at the end would be filled with zeros, and a zero view code means
// R32G32B32A32_FLOAT, not "none". When the last known format number grows, add the rows with it.
constexpr std::array<SurfaceFormatRow, kLastKnownDxgiFormat + 1> kSurfaceFormats = {{
    // view code, resource code, caps, depth-buffer code, flags
    {kNoViewCode, 0x000, 0x80000000, 1, 0},                      //   0 UNKNOWN
    {kNoViewCode, 0x002, 0x80000000, 1, kMultisample},           //   1 R32G32B32A32_TYPELESS
    {0x000,       0x000, 0x3021F,    1, kVertex | kMultisample}, //   2 R32G32B32A32_FLOAT
    {0x002,       0x002, 0x3021A,    1, kVertex | kMultisample}, //   3 R32G32B32A32_UINT
    {0x001,       0x001, 0x3021A,    1, kVertex | kMultisample}, //   4 R32G32B32A32_SINT
    {kNoViewCode, 0x042, 0x80000000, 1, 0},                      //   5 R32G32B32_TYPELESS
    {0x040,       0x040, 0x1,        1, kVertex},                //   6 R32G32B32_FLOAT
    {0x042,       0x042, 0x80000000, 1, kVertex},                //   7 R32G32B32_UINT
    {0x041,       0x041, 0x80000000, 1, kVertex},                //   8 R32G32B32_SINT
    {kNoViewCode, 0x080, 0x80000000, 1, kMultisample},           //   9 R16G16B16A16_TYPELESS
    {0x084,       0x084, 0x3021F,    1, kVertex | kMultisample}, //  10 R16G16B16A16_FLOAT
    {0x080,       0x080, 0x1001F,    1, kVertex | kMultisample}, //  11 R16G16B16A16_UNORM
    {0x083,       0x083, 0x3021A,    1, kVertex | kMultisample}, //  12 R16G16B16A16_UINT
    {0x081,       0x081, 0x1001B,    1, kVertex | kMultisample}, //  13 R16G16B16A16_SNORM
    {0x082,       0x082, 0x3021A,    1, kVertex | kMultisample}, //  14 R16G16B16A16_SINT
    {kNoViewCode, 0x087, 0x80000000, 1, kMultisample},           //  15 R32G32_TYPELESS
    {0x085,       0x085, 0x1001F,    1, kVertex | kMultisample}, //  16 R32G32_FLOAT
    {0x087,       0x087, 0x1001A,    1, kVertex | kMultisample}, //  17 R32G32_UINT
    {0x086,       0x086, 0x1001A,    1, kVertex | kMultisample}, //  18 R32G32_SINT
    {kNoViewCode, 0x088, 0x80000000, 1, kMultisample},           //  19 R32G8X24_TYPELESS
    {kNoViewCode, 0x088, 0x8,        1, kMultisample},           //  20 D32_FLOAT_S8X24_UINT
    {0x088,       0x088, 0x10001,    1, 0},                      //  21 R32_FLOAT_X8X24_TYPELESS
    {0x089,       0x089, 0x80000000, 1, 0},                      //  22 X32_TYPELESS_G8X24_UINT
    {kNoViewCode, 0x0C2, 0x80000000, 1, kMultisample},           //  23 R10G10B10A2_TYPELESS
    {0x0C2,       0x0C2, 0x1001F,    1, kVertex | kMultisample}, //  24 R10G10B10A2_UNORM
    {0x0C4,       0x0C4, 0x1001A,    1, kVertex | kMultisample}, //  25 R10G10B10A2_UINT
    {0x0D3,       0x0D3, 0x1001F,    1, kVertex | kMultisample}, //  26 R11G11B10_FLOAT
    {kNoViewCode, 0x0C7, 0x80000000, 1, kMultisample},           //  27 R8G8B8A8_TYPELESS
    {0x0C7,       0x0C7, 0x3021F,    1, kVertex | kMultisample}, //  28 R8G8B8A8_UNORM
    {0x0C8,       0x0C8, 0x1001F,    1, kMultisample},           //  29 R8G8B8A8_UNORM_SRGB
    {0x0CB,       0x0CB, 0x3021A,    1, kVertex | kMultisample}, //  30 R8G8B8A8_UINT
    {0x0C9,       0x0C9, 0x1001B,    1, kVertex | kMultisample}, //  31 R8G8B8A8_SNORM
    {0x0CA,       0x0CA, 0x3021A,    1, kVertex | kMultisample}, //  32 R8G8B8A8_SINT
    {kNoViewCode, 0x0CC, 0x80000000, 1, kMultisample},           //  33 R16G16_TYPELESS
    {0x0D0,       0x0D0, 0x1001F,    1, kVertex | kMultisample}, //  34 R16G16_FLOAT
    {0x0CC,       0x0CC, 0x1001F,    1, kVertex | kMultisample}, //  35 R16G16_UNORM
    {0x0CF,       0x0CF, 0x1001A,    1, kVertex | kMultisample}, //  36 R16G16_UINT
    {0x0CD,       0x0CD, 0x1001B,    1, kVertex | kMultisample}, //  37 R16G16_SNORM
    {0x0CE,       0x0CE, 0x1001A,    1, kVertex | kMultisample}, //  38 R16G16_SINT
    {kNoViewCode, 0x0D7, 0x80000000, 1, kMultisample},           //  39 R32_TYPELESS
    {kNoViewCode, 0x0D8, 0x10008,    1, kMultisample},           //  40 D32_FLOAT
    {0x0D8,       0x0D8, 0x3021F,    1, kVertex | kMultisample}, //  41 R32_FLOAT
    {0x0D7,       0x0D7, 0x3021A,    1, kVertex | kMultisample}, //  42 R32_UINT
    {0x0D6,       0x0D6, 0x3021A,    1, kVertex | kMultisample}, //  43 R32_SINT
    {kNoViewCode, 0x0D9, 0x80000000, 3, kMultisample},           //  44 R24G8_TYPELESS
    {kNoViewCode, 0x0D9, 0x8,        3, kMultisample},           //  45 D24_UNORM_S8_UINT
    {0x0D9,       0x0D9, 0x1,        3, 0},                      //  46 R24_UNORM_X8_TYPELESS
    {0x0DA,       0x0DA, 0x80000000, 3, 0},                      //  47 X24_TYPELESS_G8_UINT
    {kNoViewCode, 0x106, 0x80000000, 1, kMultisample},           //  48 R8G8_TYPELESS
    {0x106,       0x106, 0x1001F,    1, kVertex | kMultisample}, //  49 R8G8_UNORM
    {0x109,       0x109, 0x1001A,    1, kVertex | kMultisample}, //  50 R8G8_UINT
    {0x107,       0x107, 0x1001B,    1, kVertex | kMultisample}, //  51 R8G8_SNORM
    {0x108,       0x108, 0x1001A,    1, kVertex | kMultisample}, //  52 R8G8_SINT
    {kNoViewCode, 0x10D, 0x80000000, 5, kMultisample},           //  53 R16_TYPELESS
    {0x10E,       0x10E, 0x3021F,    1, kVertex | kMultisample}, //  54 R16_FLOAT
    {kNoViewCode, 0x10A, 0x10008,    5, kMultisample},           //  55 D16_UNORM
    {0x10A,       0x10A, 0x1001F,    1, kVertex | kMultisample}, //  56 R16_UNORM
    {0x10D,       0x10D, 0x3021A,    1, kVertex | kMultisample}, //  57 R16_UINT
    {0x10B,       0x10B, 0x1001B,    1, kVertex | kMultisample}, //  58 R16_SNORM
    {0x10C,       0x10C, 0x3021A,    1, kVertex | kMultisample}, //  59 R16_SINT
    {kNoViewCode, 0x143, 0x80000000, 1, kMultisample},           //  60 R8_TYPELESS
    {0x140,       0x140, 0x3021F,    1, kVertex | kMultisample}, //  61 R8_UNORM
    {0x143,       0x143, 0x3021A,    1, kVertex | kMultisample}, //  62 R8_UINT
    {0x141,       0x141, 0x1001B,    1, kVertex | kMultisample}, //  63 R8_SNORM
    {0x142,       0x142, 0x3021A,    1, kVertex | kMultisample}, //  64 R8_SINT
    {0x144,       0x144, 0x1001F,    1, kMultisample},           //  65 A8_UNORM
    {kNoViewCode, 0x000, 0x80000000, 1, 0},                      //  66 R1_UNORM
    {0x0ED,       0x0ED, 0x10001,    1, 0},                      //  67 R9G9B9E5_SHAREDEXP
    {0x183,       0x183, 0x1,        1, 0},                      //  68 R8G8_B8G8_UNORM
    {0x18F,       0x18F, 0x1,        1, 0},                      //  69 G8R8_G8B8_UNORM
    {kNoViewCode, 0x186, 0x80000000, 1, 0},                      //  70 BC1_TYPELESS
    {0x186,       0x186, 0x10001,    1, 0},                      //  71 BC1_UNORM
    {0x18B,       0x18B, 0x10001,    1, 0},                      //  72 BC1_UNORM_SRGB
    {kNoViewCode, 0x187, 0x80000000, 1, 0},                      //  73 BC2_TYPELESS
    {0x187,       0x187, 0x10001,    1, kBlockCompressedBit},    //  74 BC2_UNORM
    {0x18C,       0x18C, 0x10001,    1, 0},                      //  75 BC2_UNORM_SRGB
    {kNoViewCode, 0x188, 0x80000000, 1, 0},                      //  76 BC3_TYPELESS
    {0x188,       0x188, 0x10001,    1, kBlockCompressedBit},    //  77 BC3_UNORM
    {0x18D,       0x18D, 0x10001,    1, 0},                      //  78 BC3_UNORM_SRGB
    {kNoViewCode, 0x189, 0x80000000, 1, 0},                      //  79 BC4_TYPELESS
    {0x189,       0x189, 0x10001,    1, 0},                      //  80 BC4_UNORM
    {0x199,       0x199, 0x10001,    1, 0},                      //  81 BC4_SNORM
    {kNoViewCode, 0x18A, 0x80000000, 1, 0},                      //  82 BC5_TYPELESS
    {0x18A,       0x18A, 0x10001,    1, kBlockCompressedBit},    //  83 BC5_UNORM
    {0x19A,       0x19A, 0x10001,    1, kBlockCompressedBit},    //  84 BC5_SNORM
    {0x100,       0x100, 0x1041F,    1, kVertex | kMultisample}, //  85 B5G6R5_UNORM
    {0x102,       0x102, 0x1041F,    1, kVertex | kMultisample}, //  86 B5G5R5A1_UNORM
    {0x0C0,       0x0C0, 0x3021F,    1, kVertex | kMultisample}, //  87 B8G8R8A8_UNORM
    {0x0E9,       0x0E9, 0x1001F,    1, kVertex | kMultisample}, //  88 B8G8R8X8_UNORM
    {0x0C2,       0x0C2, 0x10007,    1, 0},                      //  89 R10G10B10_XR_BIAS_A2_UNORM
    {kNoViewCode, 0x0C0, 0x10001,    1, kMultisample},           //  90 B8G8R8A8_TYPELESS
    {0x0C1,       0x0C1, 0x1001F,    1, kMultisample},           //  91 B8G8R8A8_UNORM_SRGB
    {kNoViewCode, 0x0E9, 0x10007,    1, kMultisample},           //  92 B8G8R8X8_TYPELESS
    {0x0EA,       0x0EA, 0x1001F,    1, kMultisample},           //  93 B8G8R8X8_UNORM_SRGB
    {kNoViewCode, 0x1A4, 0x80000000, 1, 0},                      //  94 BC6H_TYPELESS
    {0x1A4,       0x1A4, 0x80000000, 1, 0},                      //  95 BC6H_UF16
    {0x1A1,       0x1A1, 0x80000000, 1, 0},                      //  96 BC6H_SF16
    {kNoViewCode, 0x1A2, 0x80000000, 1, 0},                      //  97 BC7_TYPELESS
    {0x1A2,       0x1A2, 0x10001,    1, kBlockCompressedBit},    //  98 BC7_UNORM
    {0x1A3,       0x1A3, 0x10001,    1, 0},                      //  99 BC7_UNORM_SRGB
    {0x0CB,       0x0CB, 0x4207,     1, 0},                      // 100 AYUV
    {0x182,       0x182, 0x80000000, 1, 0},                      // 101 Y410
    {0x182,       0x182, 0x80000000, 1, 0},                      // 102 Y416
    {0x143,       0x143, 0x4207,     1, 0},                      // 103 NV12
    {0x182,       0x182, 0x4007,     1, 0},                      // 104 P010
    {0x182,       0x182, 0x80000000, 1, 0},                      // 105 P016
    {0x143,       0x143, 0x80000000, 1, 0},                      // 106 420_OPAQUE
    {0x0CB,       0x0CB, 0x4201,     1, 0},                      // 107 YUY2
    {0x182,       0x182, 0x80000000, 1, 0},                      // 108 Y210
    {0x182,       0x182, 0x80000000, 1, 0},                      // 109 Y216
    {0x182,       0x182, 0x80000000, 1, 0},                      // 110 NV11
    {0x143,       0x143, 0x80000000, 1, 0},                      // 111 AI44
    {0x143,       0x143, 0x80000000, 1, 0},                      // 112 IA44
    {0x143,       0x143, 0x80000000, 1, 0},                      // 113 P8
    {0x10D,       0x10D, 0x80000000, 1, 0},                      // 114 A8P8
    {0x104,       0x104, 0x1041F,    1, kVertex | kMultisample}, // 115 B4G4R4A4_UNORM
}};

// Holds the same values as the UNKNOWN row, so a number past the table behaves exactly like format
// 0.
constexpr SurfaceFormatRow kUnlistedFormat{kNoViewCode, 0, kUnlistedFormatCaps, 1, 0};

// The one place where a format number becomes an index. Both possible results are constants that
// live for the whole program, so the returned reference stays valid.
constexpr const SurfaceFormatRow& Row(DxgiFormat format)
{
    return format <= kLastKnownDxgiFormat ? kSurfaceFormats[format] : kUnlistedFormat;
}

// Bit n stands for n samples, which gives 0x10114.
constexpr std::uint32_t kSupportedSampleCountMask = (1u << 2) | (1u << 4) | (1u << 8) | (1u << 16);

}  // namespace

// Which code remains for a typeless format depends on the state passed in: after
// InitNullSurfaceState it is 0x0C7, the code of R8G8B8A8_UNORM. Nothing tells the caller that the
// field was left alone.
void EncodeSurfaceFormat(SurfaceState& state, DxgiFormat format)
{
    const SurfaceFormatRow& row = Row(format);
    if (row.viewCode != kNoViewCode) {
        SetSurfaceField(state, SurfaceFields::Format, row.viewCode);
    }
}

// The result 0 does not signal failure, as it is also the real code of R32G32B32A32_FLOAT. The
// family member behind a typeless format varies: R32_TYPELESS answers 0x0D7, the code of R32_UINT,
// while R8G8B8A8_TYPELESS answers 0x0C7, the code of R8G8B8A8_UNORM.
std::uint32_t GetSurfaceFormatCode(DxgiFormat format)
{
    return Row(format).resourceCode;
}

void EncodeVertexElementFormatField(std::uint32_t& word, DxgiFormat format)
{
    const SurfaceFormatRow& row = Row(format);
    // A view code alone is not enough: R8G8B8A8_UNORM_SRGB has one but lacks the flag, so the word
    // is left unchanged for it.
    if (row.flags & kVertex) {
        // Nine bits hold the largest view code in the table, 0x1A4. For R32G32_FLOAT the field
        // becomes 0x085 << 16 = 0x00850000, and the old field is cleared first so that no stale
        // bits mix in.
        constexpr std::uint32_t mask = 0x1FFu << 16;
        word = (word & ~mask) | (static_cast<std::uint32_t>(row.viewCode) << 16);
    }
}

std::uint32_t GetFormatCapsBits(DxgiFormat format)
{
    return Row(format).capsBits;
}

std::uint32_t IsMultisampleFormat(DxgiFormat format, std::uint32_t sampleCount)
{
    // Answered before the table is read, so one sample is accepted even for block-compressed and
    // unlisted formats.
    if (sampleCount == 1) {
        return 1;
    }
    // The limit of 32 comes first because shifting a 32-bit value by 32 or more is undefined. A
    // count of 4 finds bit 4 set; counts of 0 and 3 find clear bits and answer 0.
    const bool supportedCount = sampleCount < 32 && ((kSupportedSampleCountMask >> sampleCount) & 1) != 0;
    return supportedCount && (Row(format).flags & kMultisample) != 0 ? 1 : 0;
}

// Depends on the exact format and not just its size: R16_TYPELESS and D16_UNORM answer 5, but
// R16_UNORM answers 1. Callers should pass the depth or typeless format, not that of a colour
// view.
std::uint32_t GetDepthBufferFormatCode(DxgiFormat format)
{
    return Row(format).depthBufferCode;
}

// Sets the bit but never clears it, so the state must come in with the bit at 0, as the null state
// and the texture start words have it.
void EncodeBlockCompressedBit(SurfaceState& state, DxgiFormat format, bool switchOn)
{
    if (switchOn && (Row(format).flags & kBlockCompressedBit) != 0) {
        SetSurfaceField(state, SurfaceFields::BlockCompressed, 1);
    }
}

}  // namespace VANTO
