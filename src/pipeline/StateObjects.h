// The fixed-function state objects of a device (element layout, blend, depth-stencil, rasterizer):
// each is encoded into its hardware packets once, at creation, and keeps them beside a copy of the
// runtime's description. Pipeline states and the link description copy the fields in the order they
// are declared here, so the order is part of the contract.
#pragma once

#include "platform/ddi/ChildArgs.h"
#include "platform/ddi/StateArgs.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace VANTO {

class alignas(16) ElementLayout {
public:
    static constexpr std::uint32_t kMaxElements = 32;
    static constexpr std::uint32_t kPacketWords = 1 + 2 * kMaxElements;

    // Both vectors start with room for max(count, 1) elements.
    ElementLayout(std::uint32_t count, void* handleMemory);

    // 3DSTATE_VERTEX_ELEMENTS: the header, then two words per input register.
    std::array<std::uint32_t, kPacketWords> vertexElements{};
    // One 3DSTATE_VF_INSTANCING per input element.
    std::vector<std::array<std::uint32_t, 3>> instancing;
    // The input elements, indexed by input register.
    std::vector<platform::ddi::D3D12DDIARG_INPUT_ELEMENT_DESC> elements;
    std::array<std::uint32_t, 2> zero{};

    // Input registers in use (largest + 1, at least 1).
    std::uint32_t RegisterCount() const { return (vertexElements[0] & 0xFF) / 2 + 1; }
    void* HandleMemory() const { return handleMemory_; }

private:
    void* handleMemory_;
};

class alignas(16) BlendState {
public:
    static constexpr unsigned kRenderTargets = 8;

    explicit BlendState(void* handleMemory) : handleMemory_(handleMemory) {}

    // BLEND_STATE: word 0, then two words per render target.
    std::array<std::uint32_t, 1 + 2 * kRenderTargets> blendState{};
    // 3DSTATE_PS_BLEND.
    std::array<std::uint32_t, 2> pixelBlend{};
    std::uint32_t unused = 0;
    // The description as simplified: identity blends are disabled.
    platform::ddi::D3D12DDI_BLEND_DESC description{};
    std::array<std::uint32_t, 2> zero{};

    void* HandleMemory() const { return handleMemory_; }

private:
    void* handleMemory_;
};

class alignas(16) DepthStencilState {
public:
    explicit DepthStencilState(void* handleMemory) : handleMemory_(handleMemory) {}

    // 3DSTATE_WM_DEPTH_STENCIL.
    std::array<std::uint32_t, 4> packet{};
    std::uint32_t unused = 0;
    // The newest layout; older ones fill the front and leave the rest zero.
    platform::ddi::D3D12DDI_DEPTH_STENCIL_DESC description{};
    // Whether stencil writes can happen with the stencil reference 0, with 255, and whether packet bit 2
    // is exact whatever the reference (1) or depends on it (0).
    std::uint32_t stencilWritesAtReference0 = 0;
    std::uint32_t stencilWritesAtReference255 = 0;
    std::uint32_t stencilWritesReferenceFree = 0;
    std::array<std::uint32_t, 2> zero{};

    void* HandleMemory() const { return handleMemory_; }

private:
    void* handleMemory_;
};

class alignas(16) RasterizerState {
public:
    explicit RasterizerState(void* handleMemory) : handleMemory_(handleMemory) {}

    std::array<std::uint32_t, 4> clip{};        // 3DSTATE_CLIP
    std::array<std::uint32_t, 5> raster{};      // 3DSTATE_RASTER
    std::array<std::uint32_t, 4> setup{};       // 3DSTATE_SF
    std::uint32_t unused = 0;
    platform::ddi::D3D12DDI_RASTERIZER_DESC description{};
    std::array<std::uint32_t, 2> zero{};

    void* HandleMemory() const { return handleMemory_; }

private:
    void* handleMemory_;
};

// The back pointer is private, which makes the objects non-standard-layout: offsetof is the compiler's
// conditionally supported form here, exact for classes without virtual bases.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(ElementLayout, vertexElements) == 0 && sizeof(ElementLayout::vertexElements) == 260);
static_assert(offsetof(BlendState, pixelBlend) == 68 && offsetof(BlendState, description) == 80 &&
              offsetof(BlendState, zero) == 416);
static_assert(offsetof(DepthStencilState, description) == 20 && offsetof(DepthStencilState, zero) == 104);
static_assert(offsetof(RasterizerState, raster) == 16 && offsetof(RasterizerState, setup) == 36 &&
              offsetof(RasterizerState, description) == 56 && offsetof(RasterizerState, zero) == 112);
#pragma GCC diagnostic pop
static_assert(sizeof(platform::ddi::D3D12DDI_DEPTH_STENCIL_DESC) == platform::ddi::kDepthStencilDescSize);
static_assert(sizeof(platform::ddi::D3D12DDI_BLEND_DESC) > platform::ddi::kBlendDescSize0002);

// The vertex-elements header for `count` input registers (at least 1), every register's record the
// default one; the packet area is cleared first.
void EncodeVertexElementsHeader(ElementLayout& layout, std::uint32_t count);
// The elements' records, descriptions and instancing packets. An input register of 32 or more is
// E_INVALIDARG.
void EncodeElementLayout(ElementLayout& layout, const platform::ddi::D3D12DDIARG_INPUT_ELEMENT_DESC* elements,
                         std::uint32_t count);
// description: the 84 words of the newest layout.
void EncodeBlendState(BlendState& state, const platform::ddi::D3D12DDI_BLEND_DESC& description);
void EncodeRasterizerState(RasterizerState& state, const platform::ddi::D3D12DDI_RASTERIZER_DESC& description);
// The description is already in the object.
void EncodeDepthStencilState(DepthStencilState& state);

}  // namespace VANTO
