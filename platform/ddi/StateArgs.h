// The fixed-function state descriptions of the create DDIs (rasterizer, depth-stencil, blend) in the
// 32-bit layout of the newest interface. Words whose runtime meaning the driver does not need keep
// neutral names: the encoders read them only by position.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::ddi {

struct D3D12DDI_RASTERIZER_DESC {
    std::uint32_t FillMode;               // 2 wireframe, 3 solid
    std::uint32_t CullMode;               // 1 none, 2 front, 3 back
    std::uint32_t FrontCounterClockwise;
    std::int32_t DepthBias;
    float DepthBiasClamp;
    float SlopeScaledDepthBias;
    std::uint32_t DepthClipEnable;
    std::uint32_t MultisampleEnable;
    std::uint32_t AntialiasedLineEnable;
    std::uint32_t Word9;
    std::uint32_t ConservativeMode;
    std::uint32_t Word11;
    std::uint32_t Words12To13[2];
};
static_assert(sizeof(D3D12DDI_RASTERIZER_DESC) == 56);

struct D3D12DDI_DEPTH_STENCILOP_DESC {
    std::uint32_t StencilFailOp;
    std::uint32_t StencilDepthFailOp;
    std::uint32_t StencilPassOp;
    std::uint32_t StencilFunc;
};

// The newest form (72 bytes); 0xC000A passes its first 68 bytes and 0xC0002 its first 60.
struct D3D12DDI_DEPTH_STENCIL_DESC {
    std::uint32_t DepthEnable;
    std::uint32_t DepthWriteMask;         // 0 zero, 1 all
    std::uint32_t DepthFunc;              // comparison 1 never .. 8 always
    std::uint32_t StencilEnable;
    std::uint32_t FrontEnable;
    std::uint32_t BackEnable;
    std::uint8_t StencilReadMask;
    std::uint8_t StencilWriteMask;
    std::uint8_t Padding[2];
    D3D12DDI_DEPTH_STENCILOP_DESC FrontFace;
    D3D12DDI_DEPTH_STENCILOP_DESC BackFace;
    std::uint32_t Words15To17[3];
};
static_assert(sizeof(D3D12DDI_DEPTH_STENCIL_DESC) == 72);
static_assert(offsetof(D3D12DDI_DEPTH_STENCIL_DESC, FrontFace) == 28 &&
              offsetof(D3D12DDI_DEPTH_STENCIL_DESC, BackFace) == 44);

struct D3D12DDI_RENDER_TARGET_BLEND_DESC {
    std::uint32_t BlendEnable;
    std::uint32_t LogicOpEnable;
    std::uint32_t SrcBlend;               // factors 1 zero, 2 one, ...
    std::uint32_t DestBlend;
    std::uint32_t BlendOp;                // 1 add, 2 subtract, 3 reverse subtract, 4 min, 5 max
    std::uint32_t SrcBlendAlpha;
    std::uint32_t DestBlendAlpha;
    std::uint32_t BlendOpAlpha;
    std::uint32_t LogicOp;
    std::uint32_t RenderTargetWriteMask;  // the low byte: bit 0 red, 1 green, 2 blue, 3 alpha
};
static_assert(sizeof(D3D12DDI_RENDER_TARGET_BLEND_DESC) == 40);

// The newest form (84 words); 0xC0002 passes 328 bytes, without the last two words.
struct D3D12DDI_BLEND_DESC {
    std::uint32_t AlphaToCoverageEnable;
    std::uint32_t IndependentBlendEnable;
    D3D12DDI_RENDER_TARGET_BLEND_DESC RenderTarget[8];
    std::uint32_t Words82To83[2];
};
static_assert(sizeof(D3D12DDI_BLEND_DESC) == 336);

}  // namespace platform::ddi
