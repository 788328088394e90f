// The 64-byte surface-state record that shader-resource, unordered-access, constant-buffer and
// render-target descriptors hold, with one description per field and the setters views use.
#pragma once

#include <cstdint>

namespace VANTO {

// Sixteen little-endian dwords, written in place into memory the caller owns (a descriptor slot,
// a packet buffer or a scratch record).
struct SurfaceState {
    std::uint32_t dw[16];
};
static_assert(sizeof(SurfaceState) == 64);
static_assert(alignof(SurfaceState) == 4);

// One field: its dword and bit range. Every field of the record is described once, below.
struct SurfaceField {
    std::uint8_t dword;
    std::uint8_t lowBit;
    std::uint8_t width;

    constexpr std::uint32_t Mask() const
    {
        return (width >= 32 ? 0xFFFFFFFFu : ((1u << width) - 1u)) << lowBit;
    }
};

namespace SurfaceFields {
inline constexpr SurfaceField Type{0, 29, 3};                // SurfaceType
inline constexpr SurfaceField Array{0, 28, 1};               // the view addresses array slices
inline constexpr SurfaceField Format{0, 18, 9};              // hardware surface-format code
inline constexpr SurfaceField VerticalAlignment{0, 16, 2};   // 1, 2, 3 for 4, 8, 16 rows
inline constexpr SurfaceField HorizontalAlignment{0, 14, 2};
inline constexpr SurfaceField TileMode{0, 12, 2};            // 0 linear
inline constexpr SurfaceField BlockCompressed{0, 9, 1};
inline constexpr SurfaceField CubeFaces{0, 0, 6};
inline constexpr SurfaceField CachePolicy{1, 24, 7};
inline constexpr SurfaceField SlicePitch{1, 0, 15};          // rows between slices / 4
inline constexpr SurfaceField Height{2, 16, 14};             // height - 1
inline constexpr SurfaceField Width{2, 0, 14};               // width - 1
inline constexpr SurfaceField Depth{3, 21, 11};              // array size - 1, or depth - 1
inline constexpr SurfaceField Pitch{3, 0, 18};               // row pitch - 1; element size - 1 for typed buffers
inline constexpr SurfaceField FirstArraySlice{4, 18, 11};
inline constexpr SurfaceField ViewExtent{4, 7, 11};          // slices (or depth) - 1
inline constexpr SurfaceField MultisampleStorage{4, 6, 1};   // depth and stencil with several samples
inline constexpr SurfaceField SampleCountCode{4, 3, 3};      // log2 of the sample count
inline constexpr SurfaceField SampleLayout{4, 0, 3};
inline constexpr SurfaceField XOffset{5, 25, 7};             // units of 4 elements
inline constexpr SurfaceField YOffset{5, 21, 3};             // units of 4 rows
inline constexpr SurfaceField TiledResourceMode{5, 18, 2};
inline constexpr SurfaceField MipTailFirstLevel{5, 8, 4};
inline constexpr SurfaceField MostDetailedMip{5, 4, 4};      // the mip slice of unordered-access views
inline constexpr SurfaceField MipCount{5, 0, 4};             // mip count - 1; the mip slice of render targets
inline constexpr SurfaceField AuxSlicePitch{6, 16, 15};      // auxiliary rows between slices / 4
inline constexpr SurfaceField AuxPitch{6, 3, 9};             // auxiliary pitch in tiles - 1
inline constexpr SurfaceField AuxMode{6, 0, 3};
inline constexpr SurfaceField RedSelect{7, 25, 3};           // ChannelSelect
inline constexpr SurfaceField GreenSelect{7, 22, 3};
inline constexpr SurfaceField BlueSelect{7, 19, 3};
inline constexpr SurfaceField AlphaSelect{7, 16, 3};
inline constexpr SurfaceField MinimumLod{7, 0, 12};          // EncodeMinimumLod
// Overlays the low bit of CachePolicy: views of a resource write it after the cache policy.
inline constexpr SurfaceField ProtectedSession{1, 24, 1};
}  // namespace SurfaceFields

enum class SurfaceType : std::uint32_t {
    OneD = 0,
    TwoD = 1,
    ThreeD = 2,
    Cube = 3,
    Buffer = 4,
    Null = 7,
};

// The format code of raw (untyped) buffers, and the face enables of cube views.
constexpr std::uint32_t kRawBufferSurfaceFormat = 0x1FF;
constexpr std::uint32_t kAllCubeFaces = 0x3F;

// Writes value into the field, cut to the field's width; the rest of the dword stays.
constexpr void SetSurfaceField(SurfaceState& state, SurfaceField field, std::uint32_t value)
{
    const std::uint32_t mask = field.Mask();
    std::uint32_t& word = state.dw[field.dword];
    word = (word & ~mask) | ((value << field.lowBit) & mask);
}

constexpr std::uint32_t GetSurfaceField(const SurfaceState& state, SurfaceField field)
{
    return (state.dw[field.dword] & field.Mask()) >> field.lowBit;
}

// Channel selects of dword 7.
enum class ChannelSelect : std::uint8_t {
    Zero = 0,
    One = 1,
    Red = 4,
    Green = 5,
    Blue = 6,
    Alpha = 7,
};

struct ChannelSelects {
    ChannelSelect red;
    ChannelSelect green;
    ChannelSelect blue;
    ChannelSelect alpha;

    friend constexpr bool operator==(const ChannelSelects&, const ChannelSelects&) = default;
};

constexpr ChannelSelects kIdentityChannelSelects{ChannelSelect::Red, ChannelSelect::Green, ChannelSelect::Blue,
                                                 ChannelSelect::Alpha};

// What the tiled-resource fields read of a resource's layout object; the resource layer fills it
// from ResourceInfo (GetTiledResourceMode and the first mip of the packed mip tail).
struct SurfaceTilingFacts {
    std::uint32_t tiledResourceMode;   // 0 none, 1 or 2
    std::uint32_t mipTailFirstLevel;
};

// The default null record every view starts from: surface type null, format R8G8B8A8_UNORM (0x0C7),
// alignment codes 1, identity channel selects; every other dword 0.
void InitNullSurfaceState(SurfaceState& state);

// Dwords 8 and 9: the address sign-extended from bit 47.
void SetSurfaceBaseAddress(SurfaceState& state, std::uint64_t address);
std::uint64_t GetSurfaceBaseAddress(const SurfaceState& state);

// Dwords 10 and 11: the auxiliary address sign-extended from bit 47; dword 10 bits 11..0 stay.
void SetAuxSurfaceBaseAddress(SurfaceState& state, std::uint64_t address);

// Dword 1 bits 30..24: a 7-bit index into the adapter's usage cache values.
void SetSurfaceCachePolicy(SurfaceState& state, std::uint32_t index);

// Dword 7 bits 27..16 from a D3D12 shader component mapping (four 3-bit source codes, red lowest).
void EncodeChannelSelects(SurfaceState& state, std::uint32_t componentMapping);
void SetChannelSelects(SurfaceState& state, ChannelSelects selects);
ChannelSelects GetChannelSelects(const SurfaceState& state);

// Unsigned fixed point with 8 fraction bits: (clamp(lod, 0, 14) + 1/512) x 256, truncated.
std::uint32_t EncodeMinimumLod(float lod);
void SetSurfaceMinimumLod(SurfaceState& state, float lod);

// Base-2 logarithm of a sample count of 1, 2, 4, 8 or 16; 0 for any other count.
std::uint32_t GetSampleCountCode(std::uint32_t sampleCount);

// Spreads a buffer's size - 1 over the width (bits 6..0), height (bits 20..7) and depth
// (bits 31..21) fields.
void SetBufferSizeFields(SurfaceState& state, std::uint32_t sizeMinusOne);

// Dword 5: the tiled-resource mode and the first mip of the mip tail.
void EncodeSurfaceTiledResourceFields(SurfaceState& state, const SurfaceTilingFacts& tiling);

// Dwords 12..15 from four float clear values, converted for the format code now in dword 0.
void SetSurfaceClearColor(SurfaceState& state, const float (&rgba)[4]);

}  // namespace VANTO
