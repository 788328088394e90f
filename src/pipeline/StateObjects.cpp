#include "pipeline/StateObjects.h"

#include <algorithm>

namespace VANTO {

ElementLayout::ElementLayout(std::uint32_t count, void* handleMemory) : handleMemory_(handleMemory)
{
    const std::size_t room = std::max<std::uint32_t>(count, 1);
    elements.reserve(room);
    vertexElementStates.reserve(room);
}

void EncodeElementLayout(ElementLayout& layout, const platform::ddi::D3D12DDIARG_INPUT_ELEMENT_DESC* elements,
                         std::uint32_t count)
{
    layout.elements.assign(elements, elements + count);
    layout.vertexElementStates.assign(count, {});
}

// The hardware encodings come with the pipeline code.
void EncodeBlendState(BlendState&, const void*) {}
void EncodeRasterizerState(RasterizerState&, const void*) {}
void EncodeDepthStencilState(DepthStencilState&) {}

}  // namespace VANTO
