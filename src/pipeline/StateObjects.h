// The fixed-function state objects of a device (element layout, blend, depth-stencil, rasterizer):
// each holds the hardware state its encoder pre-encodes at creation, which pipeline-state creation
// copies. The encoders are the pipeline code's; until it exists they keep what the layout needs and
// leave the encoded state zero.
#pragma once

#include "platform/ddi/ChildArgs.h"

#include <array>
#include <cstdint>
#include <vector>

namespace VANTO {

class alignas(16) ElementLayout {
public:
    // Both arrays get room for max(count, 1) elements.
    ElementLayout(std::uint32_t count, void* handleMemory);

    std::vector<platform::ddi::D3D12DDIARG_INPUT_ELEMENT_DESC> elements;
    std::vector<std::array<std::uint32_t, 2>> vertexElementStates;   // one encoded state per element
    void* HandleMemory() const { return handleMemory_; }

private:
    void* handleMemory_;
};

class alignas(16) BlendState {
public:
    explicit BlendState(void* handleMemory) : handleMemory_(handleMemory) {}
    std::array<std::uint32_t, 18> encoded{};
    void* HandleMemory() const { return handleMemory_; }

private:
    void* handleMemory_;
};

class alignas(16) DepthStencilState {
public:
    explicit DepthStencilState(void* handleMemory) : handleMemory_(handleMemory) {}
    // The description in the newest layout; older ones fill the front and leave the rest zero.
    std::array<std::uint8_t, platform::ddi::kDepthStencilDescSize> description{};
    std::array<std::uint32_t, 4> encoded{};
    void* HandleMemory() const { return handleMemory_; }

private:
    void* handleMemory_;
};

class alignas(16) RasterizerState {
public:
    explicit RasterizerState(void* handleMemory) : handleMemory_(handleMemory) {}
    std::array<std::uint32_t, 8> encoded{};
    void* HandleMemory() const { return handleMemory_; }

private:
    void* handleMemory_;
};

// The encoders. EncodeElementLayout sizes the arrays to the count and takes the elements.
void EncodeElementLayout(ElementLayout& layout, const platform::ddi::D3D12DDIARG_INPUT_ELEMENT_DESC* elements,
                         std::uint32_t count);
void EncodeBlendState(BlendState& state, const void* description);
void EncodeRasterizerState(RasterizerState& state, const void* description);
void EncodeDepthStencilState(DepthStencilState& state);

}  // namespace VANTO
