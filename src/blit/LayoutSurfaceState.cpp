#include "blit/LayoutSurfaceState.h"

#include "blit/BlitFieldWriters.h"
#include "resources/LayoutClient.h"
#include "resources/ResourceInfo.h"

#include <cmath>
#include <iterator>
#include <optional>

namespace VANTO {

namespace {

namespace F = SurfaceFields;

// The auxiliary address fields: DW10 31:12 its bits 31:12, DW11 15:0 its bits 47:32.
constexpr SurfaceField kAuxAddressLow{10, 12, 20};
constexpr SurfaceField kAuxAddressHigh{11, 0, 16};

constexpr std::uint32_t kTwoDLayoutAlias = 25;

// Tile flags of flag word 3, in the order they are tested; 0x08 and 0x10 alone are Y- and W-major.
std::uint32_t TileMode(std::uint32_t flags)
{
    struct Rule {
        std::uint32_t flag;
        std::uint32_t mode;
    };
    static constexpr Rule kRules[] = {{0x20, 1}, {0x40, 2}, {0x80, 3}, {0x08, 3}, {0x10, 1}};
    for (const Rule& rule : kRules) {
        if ((flags & rule.flag) != 0) {
            return rule.mode;
        }
    }
    return 0;
}

std::uint32_t SampleCountLog2(std::uint32_t samples)
{
    std::uint32_t code = 0;
    while (code < 4 && (2u << code) <= samples) {
        ++code;
    }
    return code;
}

// A float's value truncated to an unsigned 32-bit count: NaN and negatives give 0, too large the
// largest count.
std::uint32_t TruncateCount(float v)
{
    if (!(v > 0.0f)) {
        return 0;
    }
    return v >= 4294967296.0f ? 0xFFFFFFFFu : static_cast<std::uint32_t>(v);
}

// Element sizes in bytes of the formats a rescaled buffer is read through.
std::optional<std::uint32_t> BufferElementBytes(std::uint32_t surfaceFormat)
{
    switch (surfaceFormat) {
    case 215:   // R32_UINT
        return 4;
    case 2:     // R32G32B32A32_UINT
        return 16;
    case 135:   // R32G32_UINT
        return 8;
    case 269:   // R16_UINT
        return 2;
    case 323:   // R8_UINT
        return 1;
    default:
        return std::nullopt;
    }
}

void SetViewFields(SurfaceState& state, const SurfaceView& view)
{
    SetSurfaceField(state, F::FirstArraySlice, view.firstSlice);
    SetSurfaceBaseAddress(state, view.baseAddress);
    if (view.layout != nullptr && view.layout->ArraySize() > 1) {
        SetSurfaceField(state, F::Depth, view.layout->ArraySize() - 1);
        SetSurfaceField(state, F::ViewExtent, view.layout->ArraySize() - 1);
    }
    if (view.auxLayout != nullptr) {
        SetAuxSurfaceFields(state, *view.auxLayout, view.auxAddress, view.auxMode);
    } else {
        SetSurfaceField(state, F::AuxSlicePitch, 0);
        SetSurfaceField(state, F::AuxPitch, 0);
    }
    for (unsigned i = 0; i < 4; ++i) {
        state.dw[12 + i] = view.clearColor[i];
    }
}

// The steps both forms share; the alignment step comes from the caller.
template <typename AlignmentCode>
void Rescale(SurfaceState& state, const ResourceInfo& layout, float factor, AlignmentCode alignmentCode)
{
    if (factor == 1.0f) {
        return;
    }
    const auto type = static_cast<SurfaceType>(GetSurfaceField(state, F::Type));
    if (type == SurfaceType::Buffer) {
        // A count that rounds to 0 keeps one element: 0 would encode the largest buffer there is.
        const std::uint32_t count = TruncateCount(static_cast<float>(GetBufferSurfaceSize(state)) * factor);
        SetBufferSurfaceSize(state, count != 0 ? count : 1);
        if (const auto bytes = BufferElementBytes(GetSurfaceField(state, F::Format))) {
            SetSurfaceField(state, F::Pitch, *bytes - 1);
        }
    } else {
        const float x = static_cast<float>(GetSurfaceField(state, F::Width) + 1) * factor;
        const bool whole = x > 0.0f && std::floor(x) == x;
        const std::uint32_t width = whole ? TruncateCount(x) : (x > 0.0f ? TruncateCount(std::floor(x)) + 1 : 1);
        SetSurfaceField(state, F::Width, width - 1);
    }
    if (layout.GetHorizontalAlignmentCode() == 3) {
        SetSurfaceField(state, F::HorizontalAlignment, alignmentCode(state));
    }
    if (type == SurfaceType::OneD && GetSurfaceField(state, F::FirstArraySlice) != 0) {
        const float rows = static_cast<float>(GetSurfaceField(state, F::SlicePitch) * 4) * factor;
        SetSurfaceField(state, F::SlicePitch, TruncateCount(rows) / 4);
    }
}

}  // namespace

std::uint32_t LayoutTileMode(const ResourceInfo& layout) { return TileMode(layout.Flags(3)); }

void SetAuxSurfaceFields(SurfaceState& state, const ResourceInfo& auxLayout, std::uint64_t auxAddress,
                         std::uint32_t auxMode)
{
    SetSurfaceField(state, F::AuxMode, auxMode);
    SetSurfaceField(state, F::AuxPitch, static_cast<std::uint32_t>(auxLayout.GetPitchInTiles()) - 1);
    SetSurfaceField(state, F::AuxSlicePitch, auxLayout.GetAuxSlicePitch() >> 2);
    SetSurfaceField(state, kAuxAddressLow, static_cast<std::uint32_t>(auxAddress) >> 12);
    SetSurfaceField(state, kAuxAddressHigh, static_cast<std::uint32_t>(auxAddress >> 32));
}

std::uint32_t LayoutSurfaceType(std::uint32_t layoutType)
{
    constexpr SurfaceType kTypes[8] = {SurfaceType::OneD,  SurfaceType::OneD,   SurfaceType::TwoD,
                                       SurfaceType::ThreeD, SurfaceType::Cube,  SurfaceType::Buffer,
                                       SurfaceType::Buffer, SurfaceType::OneD};
    if (layoutType < std::size(kTypes)) {
        return static_cast<std::uint32_t>(kTypes[layoutType]);
    }
    return static_cast<std::uint32_t>(layoutType == kTwoDLayoutAlias ? SurfaceType::TwoD : SurfaceType::Buffer);
}

void EncodeLayoutSurfaceState(const ResourceInfo& layout, std::uint32_t surfaceFormat, SurfaceState& state,
                              LayoutClient& client)
{
    SetSurfaceFormat(state, surfaceFormat);
    SetSurfaceField(state, F::Type, LayoutSurfaceType(layout.Type()));
    SetSurfaceField(state, F::Array, layout.ArraySize() > 1 ? 1 : 0);
    SetSurfaceField(state, F::TileMode, LayoutTileMode(layout));
    SetSurfaceField(state, F::SlicePitch, layout.GetQPitchRows() >> 2);
    SetSurfaceField(state, F::Height, layout.Height() - 1);
    SetSurfaceField(state, F::Width, layout.Width() - 1);
    SetSurfaceField(state, F::MipCount, layout.HighestMip());
    SetSurfaceField(state, F::Depth, layout.Depth() - 1);
    SetSurfaceField(state, F::Pitch, static_cast<std::uint32_t>(layout.RowPitch()) - 1);
    SetSurfaceField(state, F::SampleCountCode, SampleCountLog2(layout.SampleCount()));
    SetSurfaceField(state, F::ViewExtent, layout.Depth() - 1);

    std::uint32_t policy = 0;
    client.GetCachePolicyForResource(&policy, &layout);
    SetSurfaceField(state, F::CachePolicy, (policy & ~1u) | (layout.CachePolicyLowBit() != 0 ? 1 : 0));

    SetSurfaceField(state, F::VerticalAlignment, layout.GetVerticalAlignmentCode());
    SetSurfaceField(state, F::HorizontalAlignment, layout.GetHorizontalAlignmentCode());
    if (layout.SampleCount() > 1) {
        constexpr std::uint32_t kDepthStencilArrangement = 0x40 | 0x20000000;
        SetSurfaceField(state, F::MultisampleStorage, (layout.Flags(0) & kDepthStencilArrangement) != 0 ? 1 : 0);
        SetSurfaceField(state, F::SampleLayout, layout.SamplePattern() == 1 ? 2 : 0);
    }
    SetSurfaceField(state, F::TiledResourceMode, layout.GetTiledResourceMode());
    SetSurfaceField(state, F::MipTailFirstLevel, layout.MipTailFirstLevel());
    if (layout.HasReservedAddress()) {
        SetSurfaceBaseAddress(state, layout.ReservedAddress());
    }
}

void SetViewSurfaceFields(SurfaceState& destination, const SurfaceView& destinationView, std::uint32_t mip,
                          SurfaceState& source, const SurfaceView& sourceView)
{
    SetSurfaceField(source, F::MostDetailedMip, 0);
    SetViewFields(source, sourceView);
    SetSurfaceField(destination, F::MipCount, mip);
    SetViewFields(destination, destinationView);
}

void RescaleSurfaceWidth(SurfaceState& state, const ResourceInfo& layout, float factor, std::uint32_t elementFactor)
{
    Rescale(state, layout, factor, [elementFactor](const SurfaceState&) -> std::uint32_t {
        return elementFactor >= 3 ? 1 : elementFactor == 2 ? 2 : 3;
    });
}

void RescaleSurfaceWidthByFormat(SurfaceState& state, const ResourceInfo& layout, float factor)
{
    Rescale(state, layout, factor, [](const SurfaceState& s) -> std::uint32_t {
        const std::uint32_t format = GetSurfaceField(s, F::Format);
        return format == 2 ? 1 : format == 135 ? 2 : 3;
    });
}

}  // namespace VANTO
