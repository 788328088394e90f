/*
 * Builds and reads the sixteen-dword surface state that views are made of. A view starts from a
 * null state computed at compile time, and the setters then replace single fields in it, mostly
 * through the shared field descriptions. Because InitNullSurfaceState overwrites everything, it
 * has to come before the other setters. Most of those are independent of each other, but the clear
 * colour is converted for the format already stored, so the format must be written first. All data
 * lives in the caller's state; this code holds constants only.
 */
#include "resources/views/SurfaceState.h"

#include "core/GpuAddress.h"
#include "resources/views/HardwareFormatTraits.h"

#include <array>

namespace VANTO {

namespace {

namespace F = SurfaceFields;

// Every field but the protected-session overlay: no two may share a bit.
constexpr SurfaceField kDisjointFields[] = {
    F::Type, F::Array, F::Format, F::VerticalAlignment, F::HorizontalAlignment, F::TileMode,
    F::BlockCompressed, F::CubeFaces, F::CachePolicy, F::SlicePitch, F::Height, F::Width, F::Depth,
    F::Pitch, F::FirstArraySlice, F::ViewExtent, F::MultisampleStorage, F::SampleCountCode,
    F::SampleLayout, F::XOffset, F::YOffset, F::TiledResourceMode, F::MipTailFirstLevel,
    F::MostDetailedMip, F::MipCount, F::AuxSlicePitch, F::AuxPitch, F::AuxMode, F::RedSelect,
    F::GreenSelect, F::BlueSelect, F::AlphaSelect, F::MinimumLod,
};

// Evaluated at compile time, so a bad field description stops the build. A new field is checked
// only once it is listed in kDisjointFields.
constexpr bool FieldsAreDisjoint()
{
    std::uint32_t used[16] = {};
    for (const SurfaceField& f : kDisjointFields) {
        // The dword test must stay first: it keeps the later used[f.dword] lookup inside the
        // array.
        if (f.dword >= 16 || f.width == 0 || f.lowBit + f.width > 32 || (used[f.dword] & f.Mask()) != 0) {
            return false;
        }
        used[f.dword] |= f.Mask();
    }
    return true;
}
static_assert(FieldsAreDisjoint(), "surface-state fields overlap or leave their dword");

constexpr std::uint32_t kNullFormatCode = 0x0C7;   // R8G8B8A8_UNORM

constexpr SurfaceState MakeNullSurfaceState()
{
    SurfaceState s{};
    SetSurfaceField(s, F::Type, static_cast<std::uint32_t>(SurfaceType::Null));
    SetSurfaceField(s, F::Format, kNullFormatCode);
    SetSurfaceField(s, F::VerticalAlignment, 1);
    SetSurfaceField(s, F::HorizontalAlignment, 1);
    SetSurfaceField(s, F::RedSelect, static_cast<std::uint32_t>(ChannelSelect::Red));
    SetSurfaceField(s, F::GreenSelect, static_cast<std::uint32_t>(ChannelSelect::Green));
    SetSurfaceField(s, F::BlueSelect, static_cast<std::uint32_t>(ChannelSelect::Blue));
    SetSurfaceField(s, F::AlphaSelect, static_cast<std::uint32_t>(ChannelSelect::Alpha));
    return s;
}
constexpr SurfaceState kNullSurfaceState = MakeNullSurfaceState();
// Dword 0 is Type 7 at the top, 0x0C7 << 18 and the two alignment codes. In dword 7 the selects
// Red, Green, Blue and Alpha are 4, 5, 6 and 7, three bits each from bit 27 down; lookup tables
// indexed by select rely on these values.
static_assert(kNullSurfaceState.dw[0] == 0xE31D4000u && kNullSurfaceState.dw[7] == 0x09770000u);

// D3D12 component-mapping source codes 0..3 (memory components), 4 (forced 0), 5 (forced 1).
constexpr std::array<ChannelSelect, 8> kMappingToSelect = {
    ChannelSelect::Red, ChannelSelect::Green, ChannelSelect::Blue, ChannelSelect::Alpha,
    ChannelSelect::Zero, ChannelSelect::One, ChannelSelect::Zero, ChannelSelect::One,
};

// Base-two logarithm of the sample count, so 8 gives 3. Counts that are not a power of two hold 0,
// the same code as one sample.
constexpr std::array<std::uint8_t, 17> kSampleCountCodes = {0, 0, 1, 0, 2, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 4};

constexpr float kMaxMinimumLod = 14.0f;

std::uint32_t SelectBits(ChannelSelect s) { return static_cast<std::uint32_t>(s); }

}  // namespace

void InitNullSurfaceState(SurfaceState& state)
{
    state = kNullSurfaceState;
}

void SetSurfaceBaseAddress(SurfaceState& state, std::uint64_t address)
{
    const std::uint64_t canonical = CanonicalGpuAddress(address);
    state.dw[8] = static_cast<std::uint32_t>(canonical);
    state.dw[9] = static_cast<std::uint32_t>(canonical >> 32);
}

// Returns the canonical form that was stored, which can differ from the address given to the
// setter.
std::uint64_t GetSurfaceBaseAddress(const SurfaceState& state)
{
    return (static_cast<std::uint64_t>(state.dw[9]) << 32) | state.dw[8];
}

void SetAuxSurfaceBaseAddress(SurfaceState& state, std::uint64_t address)
{
    // The low 12 bits of dword 10 belong to the auxiliary surface's own fields.
    const std::uint64_t canonical = CanonicalGpuAddress(address);
    // The low 12 bits of the address are dropped without notice, so it should be aligned to 4096
    // bytes. Dword 11 has no shared bits and is replaced whole.
    state.dw[10] = (state.dw[10] & 0xFFFu) | (static_cast<std::uint32_t>(canonical) & ~0xFFFu);
    state.dw[11] = static_cast<std::uint32_t>(canonical >> 32);
}

void SetSurfaceCachePolicy(SurfaceState& state, std::uint32_t index)
{
    SetSurfaceField(state, F::CachePolicy, index);
}

void EncodeChannelSelects(SurfaceState& state, std::uint32_t componentMapping)
{
    // Three bits per channel with red lowest. The D3D12 default mapping 0x1688 yields sources 0,
    // 1, 2 and 3, which is Red, Green, Blue, Alpha; its bit 12 is ignored.
    SetChannelSelects(state, {kMappingToSelect[componentMapping & 7], kMappingToSelect[(componentMapping >> 3) & 7],
                              kMappingToSelect[(componentMapping >> 6) & 7],
                              kMappingToSelect[(componentMapping >> 9) & 7]});
}

void SetChannelSelects(SurfaceState& state, ChannelSelects selects)
{
    SetSurfaceField(state, F::RedSelect, SelectBits(selects.red));
    SetSurfaceField(state, F::GreenSelect, SelectBits(selects.green));
    SetSurfaceField(state, F::BlueSelect, SelectBits(selects.blue));
    SetSurfaceField(state, F::AlphaSelect, SelectBits(selects.alpha));
}

ChannelSelects GetChannelSelects(const SurfaceState& state)
{
    return {static_cast<ChannelSelect>(GetSurfaceField(state, F::RedSelect)),
            static_cast<ChannelSelect>(GetSurfaceField(state, F::GreenSelect)),
            static_cast<ChannelSelect>(GetSurfaceField(state, F::BlueSelect)),
            static_cast<ChannelSelect>(GetSurfaceField(state, F::AlphaSelect))};
}

std::uint32_t EncodeMinimumLod(float lod)
{
    // Written so that NaN clamps to 0 as well: a NaN reaching the float-to-integer cast is undefined.
    const float clamped = lod > 0.0f ? (lod < kMaxMinimumLod ? lod : kMaxMinimumLod) : 0.0f;
    // Adding 1/512 is half a step of 1/256, so the cast rounds to nearest instead of down: 1.3
    // gives 333.3 and is stored as 333. The maximum of 14 gives 3584.
    return static_cast<std::uint32_t>((clamped + 1.0f / 512.0f) * 256.0f);
}

void SetSurfaceMinimumLod(SurfaceState& state, float lod)
{
    SetSurfaceField(state, F::MinimumLod, EncodeMinimumLod(lod));
}

std::uint32_t GetSampleCountCode(std::uint32_t sampleCount)
{
    return sampleCount < kSampleCountCodes.size() ? kSampleCountCodes[sampleCount] : 0;
}

void SetBufferSizeFields(SurfaceState& state, std::uint32_t sizeMinusOne)
{
    SetSurfaceField(state, F::Width, sizeMinusOne & 0x7F);
    // A value of 1000 splits into Width 104, Height 7 and Depth 0, as 7 * 128 + 104 = 1000. The
    // number passed here still contains the bits meant for Depth, so the split relies on
    // SetSurfaceField keeping to the width of the field.
    SetSurfaceField(state, F::Height, sizeMinusOne >> 7);
    SetSurfaceField(state, F::Depth, sizeMinusOne >> 21);
}

void EncodeSurfaceTiledResourceFields(SurfaceState& state, const SurfaceTilingFacts& tiling)
{
    SetSurfaceField(state, F::TiledResourceMode, tiling.tiledResourceMode);
    SetSurfaceField(state, F::MipTailFirstLevel, tiling.mipTailFirstLevel);
}

void SetSurfaceClearColor(SurfaceState& state, const float (&rgba)[4])
{
    // Taken from the state and not from a parameter, so a later change of format leaves clear
    // values converted for the old one.
    const std::uint32_t code = GetSurfaceField(state, F::Format);
    for (int i = 0; i < 4; ++i) {
        state.dw[12 + i] = ConvertClearColorComponent(code, rgba[i]);
    }
}

}  // namespace VANTO
