// The element-layout and rasterizer encoders.
#include "pipeline/StateObjects.h"

#include "core/Exception.h"
#include "pipeline/EncodingTable.h"
#include "resources/FormatInfoTable.h"
#include "resources/views/SurfaceFormatTable.h"

#include <algorithm>
#include <bit>

namespace VANTO {

namespace {

namespace pd = platform::ddi;

// 3DSTATE_VERTEX_ELEMENTS: the low byte is 2 x registers - 1. A register's default record is valid
// (bit 25) and stores 0, 0, 0, 1.0.
constexpr std::uint32_t kVertexElementsHeader = 0x78090000;
constexpr std::uint32_t kElementValid = 0x02000000;
constexpr std::uint32_t kElementDefaultControls = 0x22230000;
constexpr std::uint32_t kPerInstanceClass = 1;
constexpr std::uint32_t kInstancingHeader = 0x78490001;
constexpr std::uint32_t kInstancingPerInstance = 0x100;

// Component controls by the format's component count (store source for the components it has,
// 0 for the missing colour components); the w control, bits 18:16, is added unless all four are there.
constexpr std::array<std::uint32_t, 5> kComponentControls = {0x22200000, 0x12200000, 0x11200000, 0x11100000,
                                                             0x11110000};
constexpr std::uint32_t kIntegerOne = 4;
constexpr std::uint32_t kFloatOne = 3;

std::uint32_t ComponentWord(std::uint32_t format)
{
    const FormatInfo& info = GetFormatInfo(static_cast<DxgiFormat>(format));
    const std::uint32_t components = info.ComponentCount();
    const std::uint32_t controls = TableCode(kComponentControls, components, kComponentControls[0]);
    if (components == 4) {
        return controls;
    }
    return controls | (info.IsInteger() ? kIntegerOne : kFloatOne) << 16;
}

// Rasterizer tables, indexed by the runtime's enumeration value; values outside a table encode as 0.
constexpr std::array<std::uint32_t, 4> kFillModes = {0, 0, 1, 0};
constexpr std::array<std::uint32_t, 3> kFrontWinding = {0, 1, 0};
constexpr std::array<std::uint32_t, 4> kCullModes = {1, 1, 2, 3};
constexpr std::array<std::uint32_t, 4> kConservativeModes = {0, 1, 2, 1};

constexpr std::array<std::uint32_t, 4> kClipPacket = {0x78120002, 0x00040400, 0xD4000001, 0x0003FFE0};
constexpr std::uint32_t kRasterHeader = 0x78500003;
constexpr std::uint32_t kRasterAlwaysSet = 1u << 23 | 0x7u << 7;
constexpr std::uint32_t kSetupHeader = 0x78130002;
constexpr std::uint32_t kSetupWord1 = 0x402;
constexpr std::uint32_t kSetupWord2 = 0x00020000;
constexpr std::uint32_t kSetupWord3 = 0x02004808;
// Line widths 179.2 and 512.0 in their integer parts (18 bits at bit 12).
constexpr std::uint32_t kAntialiasedLineWidth = 179;
constexpr std::uint32_t kWord9LineWidth = 512;

}  // namespace

ElementLayout::ElementLayout(std::uint32_t count, void* handleMemory)
    : instancing(std::max<std::uint32_t>(count, 1)), elements(std::max<std::uint32_t>(count, 1)),
      handleMemory_(handleMemory)
{
}

void EncodeVertexElementsHeader(ElementLayout& layout, std::uint32_t count)
{
    const std::uint32_t registers = std::clamp<std::uint32_t>(count, 1, ElementLayout::kMaxElements);
    layout.vertexElements.fill(0);
    layout.vertexElements[0] = kVertexElementsHeader | (2 * registers - 1);
    for (std::uint32_t r = 0; r < registers; ++r) {
        layout.vertexElements[1 + 2 * r] = kElementValid;
        layout.vertexElements[2 + 2 * r] = kElementDefaultControls;
    }
}

void EncodeElementLayout(ElementLayout& layout, const pd::D3D12DDIARG_INPUT_ELEMENT_DESC* elements,
                         std::uint32_t count)
{
    std::uint32_t registers = 0;
    for (std::uint32_t k = 0; k < count; ++k) {
        // The packet has room for 32 registers.
        RequireArgument(elements[k].InputRegister < ElementLayout::kMaxElements);
        registers = std::max(registers, elements[k].InputRegister + 1);
    }
    EncodeVertexElementsHeader(layout, registers);
    // The descriptions are indexed by register, which can pass the element count.
    layout.elements.resize(std::max<std::size_t>({layout.elements.size(), registers, 1}));
    layout.instancing.assign(std::max<std::uint32_t>(count, 1), {kInstancingHeader, 0, 0});
    for (std::uint32_t k = 0; k < count; ++k) {
        const pd::D3D12DDIARG_INPUT_ELEMENT_DESC& element = elements[k];
        const std::uint32_t r = element.InputRegister;
        layout.elements[r] = element;
        std::uint32_t first = kElementValid | (element.InputSlot & 0x3F) << 26 | (element.AlignedByteOffset & 0xFFF);
        EncodeVertexElementFormatField(first, static_cast<DxgiFormat>(element.Format));
        layout.vertexElements[1 + 2 * r] = first;
        layout.vertexElements[2 + 2 * r] = ComponentWord(element.Format);
        const std::uint32_t perInstance = element.InputSlotClass == kPerInstanceClass ? kInstancingPerInstance : 0;
        layout.instancing[k] = {kInstancingHeader, (r & 0x3F) | perInstance, element.InstanceDataStepRate};
    }
}

void EncodeRasterizerState(RasterizerState& state, const pd::D3D12DDI_RASTERIZER_DESC& description)
{
    state.description = description;
    const pd::D3D12DDI_RASTERIZER_DESC& d = state.description;

    state.clip = kClipPacket;

    const std::uint32_t fill = TableCode(kFillModes, d.FillMode);
    const std::uint32_t depthClip = d.DepthClipEnable & 1;
    std::uint32_t word1 = kRasterAlwaysSet;
    word1 |= fill << 5 | fill << 3;
    word1 |= TableCode(kFrontWinding, d.FrontCounterClockwise) << 21;
    word1 |= TableCode(kCullModes, d.CullMode) << 16;
    word1 |= (d.MultisampleEnable & 1) << 1;
    word1 |= (d.AntialiasedLineEnable & 1) << 12;
    word1 |= (d.Word9 & 1) << 2;
    word1 |= depthClip << 26 | depthClip;
    word1 |= (d.Word11 & 1) << 24;
    word1 |= TableCode(kConservativeModes, d.ConservativeMode) << 18;
    state.raster = {kRasterHeader, word1, std::bit_cast<std::uint32_t>(static_cast<float>(d.DepthBias)),
                    std::bit_cast<std::uint32_t>(d.SlopeScaledDepthBias),
                    std::bit_cast<std::uint32_t>(d.DepthBiasClamp)};

    const std::uint32_t lineWidth = d.AntialiasedLineEnable != 0 ? kAntialiasedLineWidth
                                    : d.Word9 != 0               ? kWord9LineWidth
                                                                 : 0;
    state.setup = {kSetupHeader, kSetupWord1 | (lineWidth & 0x3FFFF) << 12, kSetupWord2, kSetupWord3};
}

}  // namespace VANTO
