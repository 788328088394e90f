// What the link description tells the compiler about a pipeline's blending: the simplified blend
// description (blending that cannot change a written channel is off), the channels the pixel shader
// must write for each render target, and a small code per render target for the shape of its blend
// equation. All of it works on the runtime's blend description and the render-target formats.
#pragma once

#include "platform/ddi/StateArgs.h"

#include <cstdint>

namespace VANTO {

namespace channel {
inline constexpr std::uint8_t kRed = 1;
inline constexpr std::uint8_t kGreen = 2;
inline constexpr std::uint8_t kBlue = 4;
inline constexpr std::uint8_t kAlpha = 8;
inline constexpr std::uint8_t kColour = kRed | kGreen | kBlue;
inline constexpr std::uint8_t kAll = kColour | kAlpha;
}  // namespace channel

// The channels a DXGI format has; formats not listed have all four.
std::uint8_t FormatChannels(std::uint32_t format);

// The four factors of one render target's blend.
struct BlendFactors {
    std::uint32_t source;
    std::uint32_t destination;
    std::uint32_t sourceAlpha;
    std::uint32_t destinationAlpha;

    static BlendFactors Of(const platform::ddi::D3D12DDI_RENDER_TARGET_BLEND_DESC& target)
    {
        return {target.SrcBlend, target.DestBlend, target.SrcBlendAlpha, target.DestBlendAlpha};
    }
};

// Whether a target's colour (alpha) blend changes nothing of the channels in mask: none of them is
// written, or the equation is one x source + zero x destination.
bool BlendColourIsNoOp(const platform::ddi::D3D12DDI_RENDER_TARGET_BLEND_DESC& target, std::uint8_t mask);
bool BlendAlphaIsNoOp(const platform::ddi::D3D12DDI_RENDER_TARGET_BLEND_DESC& target, std::uint8_t mask);

// The blend equation evaluated with source colour c, source alpha a, destination colour 3 and
// destination alpha 5. Keeps: the result is the destination (colour, and alpha unless alphaFlag).
// Passes: with c = 2 the result is the source. A factor outside zero .. inverse destination colour that
// the test evaluates makes it false.
bool BlendKeepsDestination(const BlendFactors& factors, bool alphaFlag, int c, int a);
bool BlendPassesSource(const BlendFactors& factors, int a);
// The target's blend code (0 to 11).
std::uint32_t ClassifyBlend(std::uint32_t source, std::uint32_t sourceAlpha, std::uint32_t destination,
                            std::uint32_t destinationAlpha, bool alphaFlag);

// Switches off blending that is a no-op for what the targets write; true when the description changed.
// count: the render-target count (at most 8).
bool SimplifyBlend(platform::ddi::D3D12DDI_BLEND_DESC& blend, const std::uint32_t* formats, std::uint32_t count);
// One byte per render target below count: the channels the pixel shader must write (byte 1 also serves
// the second source output). Bytes of targets at count and above are left as they are.
void AnalysePixelOutputs(std::uint8_t* masks, const platform::ddi::D3D12DDI_BLEND_DESC& blend,
                         const std::uint32_t* formats, std::uint32_t count);
// The eight render targets' blend codes.
void ClassifyRenderTargetBlends(const platform::ddi::D3D12DDI_BLEND_DESC& blend, const std::uint32_t* formats,
                                std::uint32_t* codes);

}  // namespace VANTO
