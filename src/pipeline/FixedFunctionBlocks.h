// A graphics pipeline's own copies of its fixed-function state (element layout, rasterizer, blend,
// depth-stencil), made from the state objects' pre-encoded words after the stages are compiled and
// adjusted to what the stages do: unread vertex inputs dropped, unwritten targets masked, depth tests
// tightened for some pixel shaders, multisampling set by the sample count.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace VANTO {

class BlendState;
class DepthStencilState;
class ElementLayout;
class RasterizerState;
struct GraphicsStageBlock;

struct VertexInputStateBlock {
    std::array<std::uint32_t, 65> vertexElements{};   // 3DSTATE_VERTEX_ELEMENTS: header, up to 32 elements
    std::vector<std::array<std::uint32_t, 3>> instancing;   // 3DSTATE_VF_INSTANCING packets
    std::array<std::uint32_t, 2> vf{};                // 3DSTATE_VF
    // A second element packet and its instancing packets: only a stored blob fills them.
    std::vector<std::uint32_t> secondVertexElements;
    std::vector<std::array<std::uint32_t, 3>> secondInstancing;
    const ElementLayout* elementLayout = nullptr;
    std::uint32_t stripCutValue = 0;
};

struct RasterStateBlock {
    std::array<std::uint32_t, 4> clip{};
    std::array<std::uint32_t, 5> raster{};
    std::array<std::uint32_t, 4> sf{};
    std::array<std::uint32_t, 2> multisample{};
    std::array<std::uint32_t, 9> samplePattern{};
    std::array<std::uint32_t, 2> sampleMask{};
    const RasterizerState* rasterizer = nullptr;
    std::uint32_t mask = 0;
    std::uint32_t sampleCount = 0;
    std::uint32_t sampleQuality = 0;
    std::uint8_t alternativePattern = 0;
};

struct BlendStateBlock {
    std::array<std::uint32_t, 17> blendState{};   // BLEND_STATE: the global word, 8 two-word entries
    std::array<std::uint32_t, 2> psBlend{};       // 3DSTATE_PS_BLEND
    const BlendState* blend = nullptr;
};

struct DepthStencilStateBlock {
    std::array<std::uint32_t, 4> wmDepthStencil{};   // 3DSTATE_WM_DEPTH_STENCIL
    const DepthStencilState* depthStencil = nullptr;
    std::array<std::uint32_t, 2> words{};            // the object's stencil-write words at reference 0 and 255
    std::uint32_t pixelFlagBit5 = 0;
};

// BLEND_STATE of a pipeline without a blend object: word 0 zero, every entry {0x04202100, 0x0000000B}.
void WriteDefaultBlendState(std::uint32_t* words);

void BuildVertexInputState(VertexInputStateBlock& block, const ElementLayout* layout, const GraphicsStageBlock& stages,
                           std::uint32_t stripCutValue);
void BuildRasterState(RasterStateBlock& block, const RasterizerState* rasterizer, const GraphicsStageBlock& stages,
                      std::uint32_t sampleMask, std::uint32_t sampleCount, std::uint32_t sampleQuality);
void BuildBlendState(BlendStateBlock& block, const BlendState* blend, const GraphicsStageBlock& stages,
                     std::uint32_t renderTargetCount);
void BuildDepthStencilState(DepthStencilStateBlock& block, const DepthStencilState* depthStencil,
                            const GraphicsStageBlock& stages);
// The pipeline's additive-blend byte: the vertex stage asks for it, nothing writes depth or stencil,
// and every target considered blends one + one, added, in colour and alpha.
bool IsAdditiveBlendOnly(std::uint8_t vertexAdditiveByte, const BlendState* blend,
                         const DepthStencilState* depthStencil, std::uint32_t depthStencilFormat);

}  // namespace VANTO
