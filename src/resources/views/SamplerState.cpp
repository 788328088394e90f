// The 16-byte hardware sampler state of a sampler description.
#include "resources/views/ViewEncoders.h"

#include <algorithm>
#include <array>

namespace VANTO {

namespace {

namespace ddi = platform::ddi;

constexpr std::uint32_t kAddressBorder = 4;
constexpr std::uint32_t kReductionComparison = 1;
constexpr std::uint32_t kAnisotropicFilters = 0x348000;   // minification 2, magnification 2, mip 3
constexpr std::uint32_t kAlwaysSetDword3 = 0x7E000;
constexpr std::uint32_t kBorderColorAddressMask = 0x00FFFFC0;   // dword 2 bits 23..6

// D3D12_TEXTURE_ADDRESS_MODE 1..5 -> hardware code; anything else wraps.
constexpr std::array<std::uint32_t, 6> kAddressModes = {0, 0, 1, 2, 4, 5};
// D3D12_COMPARISON_FUNC 0..8 -> hardware code.
constexpr std::array<std::uint32_t, 9> kComparisons = {0, 0, 4, 6, 2, 7, 3, 5, 1};

std::uint32_t AddressCode(std::uint32_t mode) { return mode < kAddressModes.size() ? kAddressModes[mode] : 0; }
std::uint32_t ComparisonCode(std::uint32_t func) { return func < kComparisons.size() ? kComparisons[func] : 0; }

// ceil(min(max(m, 1), 16) / 2) - 1: ratios 2:1 to 16:1 as 0..7.
std::uint32_t AnisotropyCode(std::uint32_t ratio) { return (std::clamp(ratio, 1u, 16u) + 1) / 2 - 1; }

// Fixed point with 8 fraction bits of value clamped to [low, high], truncated toward zero. Written so
// that NaN clamps to low: a NaN reaching the float-to-integer cast is undefined.
std::int32_t FixedPoint8(float value, float low, float high)
{
    const float clamped = value > low ? (value < high ? value : high) : low;
    return static_cast<std::int32_t>(clamped * 256.0f);
}

}  // namespace

void EncodeSamplerState(const ViewSwitches& switches, const ddi::D3D12DDI_SAMPLER_DESC& desc, SamplerState& state)
{
    std::uint32_t dw0 = 0;
    std::uint32_t dw3 = AddressCode(desc.AddressU) << 6 | AddressCode(desc.AddressV) << 3 | AddressCode(desc.AddressW);

    const std::uint32_t filter = desc.Filter;
    const bool mipLinear = (filter & 0x1) != 0;
    const bool magLinear = (filter & 0x4) != 0;
    const bool minLinear = (filter & 0x10) != 0;
    const bool allLinear = mipLinear && magLinear && minLinear;
    const bool anisotropicFilter = (filter & 0x40) != 0;
    const std::uint32_t reduction = (filter >> 7) & 0x3;

    const bool anisotropic = (anisotropicFilter && allLinear && desc.MaxAnisotropy != 1) ||
                             (switches.forcedAnisotropy != 0 && allLinear && reduction != kReductionComparison);
    if (anisotropic) {
        dw0 |= kAnisotropicFilters;
        const std::uint32_t ratio = switches.forcedAnisotropy != 0 ? switches.forcedAnisotropy : desc.MaxAnisotropy;
        dw3 |= AnisotropyCode(ratio) << 19;
    } else {
        dw0 |= (minLinear ? 1u : 0u) << 14 | (magLinear ? 1u : 0u) << 17 | (mipLinear ? 3u : 1u) << 20;
    }
    dw3 |= reduction << 22;
    if (reduction >= 2) {
        dw3 |= 1u << 9;   // minimum and maximum reduction
    }
    if (anisotropicFilter && allLinear) {
        dw0 |= 1;   // the anisotropic algorithm, also for a ratio of 1
    }
    const std::uint32_t dw1Base = reduction == kReductionComparison ? ComparisonCode(desc.ComparisonFunc) * 2 + 1 : 3;

    const float biasLow = switches.lodBiasClampMode == 1 ? 0.0f : -16.0f;
    const auto lo = static_cast<std::uint32_t>(FixedPoint8(desc.MinLOD, 0.0f, 14.0f));
    auto hi = static_cast<std::uint32_t>(FixedPoint8(desc.MaxLOD, 0.0f, 14.0f));
    const auto bias = static_cast<std::uint32_t>(FixedPoint8(desc.MipLODBias, biasLow, 16.0f));
    if (!mipLinear && (hi & 0xFF) < 128) {
        hi &= 0xF00;   // a point mip filter rounds a small fraction of the last level away
    }
    dw0 |= (bias & 0x1FFF) << 1;

    state.dw[0] = dw0;
    state.dw[1] = lo << 20 | hi << 8 | dw1Base;
    state.dw[2] = 1;
    state.dw[3] = dw3 | kAlwaysSetDword3;
}

bool SamplerReadsBorderColor(const ddi::D3D12DDI_SAMPLER_DESC& desc)
{
    return desc.AddressU == kAddressBorder || desc.AddressV == kAddressBorder || desc.AddressW == kAddressBorder;
}

void SetSamplerBorderColorAddress(SamplerState& state, std::uint64_t address)
{
    state.dw[2] = (state.dw[2] & ~kBorderColorAddressMask) | (static_cast<std::uint32_t>(address) & kBorderColorAddressMask);
}

}  // namespace VANTO
