// The blend encoder: BLEND_STATE and 3DSTATE_PS_BLEND from a description simplified first, so that a
// blend that changes nothing it writes costs nothing.
#include "pipeline/StateObjects.h"

#include "pipeline/BlendAnalysis.h"
#include "pipeline/EncodingTable.h"

namespace VANTO {

namespace {

namespace pd = platform::ddi;

constexpr std::uint32_t kOpMin = 4;
constexpr std::uint32_t kOpMax = 5;
constexpr std::uint32_t kZeroFactorCode = 17;   // what a value no table lists encodes as

// Factor value -> code (zero 17, one 1, source colour 2, ...); 0, 12 and 13 are no factors and give 17.
constexpr std::array<std::uint32_t, 22> kColourFactors = {17, 17, 1, 2, 18, 3, 19, 4, 20, 5, 21,
                                                          6,  17, 17, 7, 23, 9, 25, 10, 26, 8, 24};
// The alpha equation reads the blend factor's alpha: 8 and 24 in place of 7 and 23.
constexpr std::array<std::uint32_t, 22> kAlphaFactors = {17, 17, 1, 2, 18, 3, 19, 4, 20, 5, 21,
                                                         6,  17, 17, 8, 24, 9, 25, 10, 26, 8, 24};
constexpr std::array<std::uint32_t, 6> kBlendOps = {0, 0, 1, 2, 3, 4};
constexpr std::array<std::uint32_t, 16> kLogicOps = {0, 15, 12, 3, 10, 5, 8, 7, 14, 1, 6, 9, 4, 2, 13, 11};
// Factor code -> the pixel-blend packet's code.
constexpr std::array<std::uint32_t, 32> kPixelBlendFactors = {17, 1,  2,  3,  4,  5,  6,  7,  8,  9,  10,
                                                              17, 17, 17, 17, 17, 17, 17, 18, 19, 20, 21,
                                                              17, 23, 24, 25, 26, 0,  1,  2,  7,  7};

constexpr std::uint32_t kBlendWord0Start = 0x04202100;   // every factor field 1
constexpr std::uint32_t kBlendWord1Start = 0x0000000B;
constexpr std::uint32_t kPixelBlendHeader = 0x784D0000;

bool IsMinMax(std::uint32_t op) { return op == kOpMin || op == kOpMax; }

// Blending disabled where, for the channels written, it yields the source unchanged.
void Simplify(pd::D3D12DDI_RENDER_TARGET_BLEND_DESC& target)
{
    const auto mask = static_cast<std::uint8_t>(target.RenderTargetWriteMask);
    if (target.BlendEnable != 0 && BlendColourIsNoOp(target, mask) && BlendAlphaIsNoOp(target, mask)) {
        target.BlendEnable = 0;
    }
}

void SetField(std::uint32_t& word, unsigned shift, std::uint32_t width, std::uint32_t value)
{
    const std::uint32_t mask = ((1u << width) - 1) << shift;
    word = (word & ~mask) | (value << shift & mask);
}

std::array<std::uint32_t, 2> EncodeTarget(const pd::D3D12DDI_RENDER_TARGET_BLEND_DESC& t)
{
    std::uint32_t word0 = kBlendWord0Start;
    std::uint32_t word1 = kBlendWord1Start;
    SetField(word1, 31, 1, t.LogicOpEnable);
    SetField(word1, 27, 4, TableCode(kLogicOps, t.LogicOp, 0));
    SetField(word1, 0, 2, t.BlendEnable != 0 ? 3 : 0);
    // Min and max take no factors: the fields keep their start values.
    if (!IsMinMax(t.BlendOp)) {
        SetField(word0, 26, 5, TableCode(kColourFactors, t.SrcBlend, kZeroFactorCode));
        SetField(word0, 21, 5, TableCode(kColourFactors, t.DestBlend, kZeroFactorCode));
    }
    SetField(word0, 18, 3, TableCode(kBlendOps, t.BlendOp, 0));
    if (!IsMinMax(t.BlendOpAlpha)) {
        SetField(word0, 13, 5, TableCode(kAlphaFactors, t.SrcBlendAlpha, kZeroFactorCode));
        SetField(word0, 8, 5, TableCode(kAlphaFactors, t.DestBlendAlpha, kZeroFactorCode));
    }
    SetField(word0, 5, 3, TableCode(kBlendOps, t.BlendOpAlpha, 0));
    SetField(word0, 31, 1, t.BlendEnable != 0 ? 1 : 0);
    const std::uint32_t mask = t.RenderTargetWriteMask;
    // Bits 3..0 disable writes of alpha, red, green and blue.
    const std::uint32_t written = ((mask >> 3) & 1) << 3 | (mask & 1) << 2 | ((mask >> 1) & 1) << 1 | ((mask >> 2) & 1);
    SetField(word0, 0, 4, ~written);
    return {word0, word1};
}

std::uint32_t PixelBlendFactor(std::uint32_t word0, unsigned shift)
{
    return TableCode(kPixelBlendFactors, (word0 >> shift) & 0x1F, kZeroFactorCode);
}

}  // namespace

void EncodeBlendState(BlendState& state, const pd::D3D12DDI_BLEND_DESC& description)
{
    state.description = description;
    pd::D3D12DDI_BLEND_DESC& d = state.description;
    const bool independent = d.IndependentBlendEnable != 0;
    for (unsigned i = 0; i < (independent ? BlendState::kRenderTargets : 1); ++i) {
        Simplify(d.RenderTarget[i]);
    }

    state.blendState.fill(0);
    state.blendState[0] = (d.AlphaToCoverageEnable & 1) << 31 | 1u << 30;
    bool anyWrites = false;
    for (unsigned i = 0; i < BlendState::kRenderTargets; ++i) {
        const pd::D3D12DDI_RENDER_TARGET_BLEND_DESC& target = d.RenderTarget[independent ? i : 0];
        const std::array<std::uint32_t, 2> words = EncodeTarget(target);
        state.blendState[1 + 2 * i] = words[0];
        state.blendState[2 + 2 * i] = words[1];
        anyWrites = anyWrites || (target.RenderTargetWriteMask & 0xFF) != 0;
    }

    const std::uint32_t first = state.blendState[1];
    std::uint32_t word1 = (d.AlphaToCoverageEnable & 1) << 31 | 1u << 7;
    word1 |= (anyWrites ? 1u : 0u) << 30;
    word1 |= (d.RenderTarget[0].BlendEnable != 0 ? 1u : 0u) << 29;
    word1 |= PixelBlendFactor(first, 13) << 24 | PixelBlendFactor(first, 8) << 19;
    word1 |= PixelBlendFactor(first, 26) << 14 | PixelBlendFactor(first, 21) << 9;
    state.pixelBlend = {kPixelBlendHeader, word1};
}

}  // namespace VANTO
