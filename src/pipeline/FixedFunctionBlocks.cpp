#include "pipeline/FixedFunctionBlocks.h"

#include "entry/device/ThreadRequests.h"
#include "pipeline/GraphicsStageBlock.h"
#include "pipeline/PacketWords.h"
#include "pipeline/RecordBytes.h"
#include "pipeline/ShaderOverrides.h"
#include "pipeline/StateObjects.h"
#include "resources/views/StatePackets.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace VANTO {

namespace {

namespace sl = stage_layout;

constexpr std::uint32_t kDefaultBlendEntry[2] = {0x04202100, 0x0000000B};
constexpr std::uint32_t kDefaultPsBlend = 0x1084280;
constexpr std::uint32_t kHasWritableTarget = 1u << 30;
constexpr std::uint32_t kWriteDisableBits = 0xF;

// The pattern of a pipeline whose samples are not all at the pixel centre.
constexpr std::uint32_t kFixedSamplePattern[9] = {0x791C0007, 0xC75A7599, 0xB3DBAD36, 0x2C42816E, 0x10EFF408,
                                                  0xF1BF173D, 0x53D97B95, 0xAE2AE662, 0x008844CC};

std::uint32_t PixelFlags(const GraphicsStageBlock& stages)
{
    return ReadAt<std::uint32_t>(stages.StageRecord(StageRecordKind::Pixel), sl::kPixelExtra + 4);
}

std::uint8_t PixelByte(const GraphicsStageBlock& stages, std::uint32_t offset)
{
    return stages.StageRecord(StageRecordKind::Pixel)[offset];
}

bool HasPixelShader(const GraphicsStageBlock& stages) { return stages.pixel.shader != nullptr; }

// A stage that can write the viewport and render-target-array indices, and where its record says so.
struct IndexWriter {
    ShaderKind kind;
    StageRecordKind record;
    std::uint32_t viewportIndex;   // u8; the render-target-array-index byte follows
};
// The last stage before rasterization first.
constexpr IndexWriter kIndexWriters[] = {
    {ShaderKind::Geometry, StageRecordKind::Geometry, sl::kGeometry.viewportIndex},
    {ShaderKind::Domain, StageRecordKind::Domain, sl::kDomain.viewportIndex},
    {ShaderKind::Vertex, StageRecordKind::Vertex, sl::kVertex.viewportIndex},
    {ShaderKind::Slot119, StageRecordKind::StageY, sl::kStageYViewportIndex},
};

void ApplyIndexWrites(std::array<std::uint32_t, 4>& clip, const GraphicsStageBlock& stages)
{
    for (const IndexWriter& writer : kIndexWriters) {
        if (stages.Placed(writer.kind)) {
            const bool writesArrayIndex = stages.StageRecord(writer.record)[writer.viewportIndex + 1] != 0;
            clip[3] = writesArrayIndex ? clip[3] & ~0x20u : clip[3] | 0x20u;   // force array index 0
            break;
        }
    }
    bool viewportIndex = false;
    for (const IndexWriter& writer : kIndexWriters) {
        if (writer.kind != ShaderKind::Slot119 && stages.Placed(writer.kind)) {
            viewportIndex = viewportIndex || stages.StageRecord(writer.record)[writer.viewportIndex] != 0;
        }
    }
    const IndexWriter& y = kIndexWriters[3];
    if (!viewportIndex && stages.Placed(y.kind)) {
        viewportIndex = stages.StageRecord(y.record)[y.viewportIndex] != 0;
    }
    if (viewportIndex) {
        clip[3] |= 15;   // the largest viewport index
    }
}

std::uint32_t Log2SampleCount(std::uint32_t count)
{
    switch (count) {
    case 1: return 0;
    case 2: return 1;
    case 4: return 2;
    case 8: return 3;
    case 16: return 4;
    default: return 0;
    }
}

bool AddsOnePlusOne(const platform::ddi::D3D12DDI_RENDER_TARGET_BLEND_DESC& target)
{
    return target.BlendEnable != 0 && target.SrcBlend == 2 && target.DestBlend == 2 && target.BlendOp == 1 &&
           target.SrcBlendAlpha == 2 && target.DestBlendAlpha == 2 && target.BlendOpAlpha == 1;
}

}  // namespace

void WriteDefaultBlendState(std::uint32_t* words)
{
    words[0] = 0;
    for (unsigned target = 0; target < BlendState::kRenderTargets; ++target) {
        words[1 + 2 * target] = kDefaultBlendEntry[0];
        words[2 + 2 * target] = kDefaultBlendEntry[1];
    }
}

void BuildVertexInputState(VertexInputStateBlock& block, const ElementLayout* layout, const GraphicsStageBlock& stages,
                           std::uint32_t stripCutValue)
{
    block.elementLayout = layout;
    block.stripCutValue = stripCutValue;
    block.vertexElements.fill(0);
    block.instancing.clear();
    const std::uint32_t used = stages.vertex.usedInputs;
    if (layout == nullptr) {
        std::uint32_t* elements = WritePacketWords(block.vertexElements, Packet::VertexElements, 3);
        elements[1] = 0x2000000;
        elements[2] = 0x22230000;
        std::array<std::uint32_t, 3> instancing{};
        WritePacketWords(instancing, Packet::VfInstancing);
        block.instancing.push_back(instancing);
    } else if (used != 0) {
        const unsigned count = static_cast<unsigned>(std::popcount(used));
        WritePacketWords(block.vertexElements, Packet::VertexElements, 1 + 2 * count);
        block.instancing.assign(count, {});
        std::array<std::uint32_t, ElementLayout::kMaxElements> remap{};
        unsigned packed = 0;
        for (unsigned i = 0; i < layout->RegisterCount() && i < ElementLayout::kMaxElements; ++i) {
            if ((used >> i) & 1u) {
                block.vertexElements[1 + 2 * packed] = layout->vertexElements[1 + 2 * i];
                block.vertexElements[2 + 2 * packed] = layout->vertexElements[2 + 2 * i];
                remap[i] = packed++;
            }
        }
        unsigned next = 0;
        for (const std::array<std::uint32_t, 3>& packet : layout->instancing) {
            const std::uint32_t element = packet[1] & 0x3F;
            if (element < 32 && ((used >> element) & 1u) && next < count) {
                std::array<std::uint32_t, 3>& copy = block.instancing[next++];
                copy = packet;
                copy[1] = (packet[1] & ~0x3Fu) | remap[element];
            }
        }
    } else {
        block.vertexElements = layout->vertexElements;
        block.instancing = layout->instancing;
    }
    std::uint32_t* vf = WritePacketWords(block.vf, Packet::VfState);
    if (stripCutValue == 1 || stripCutValue == 2) {
        vf[0] |= 0x100;   // the cut index enabled
        vf[1] = stripCutValue == 1 ? 0xFFFF : 0xFFFFFFFF;
    }
}

void BuildRasterState(RasterStateBlock& block, const RasterizerState* rasterizer, const GraphicsStageBlock& stages,
                      std::uint32_t sampleMask, std::uint32_t sampleCount, std::uint32_t sampleQuality)
{
    block.rasterizer = rasterizer;
    block.mask = sampleMask;
    block.sampleCount = sampleCount;
    block.sampleQuality = sampleQuality;
    block.alternativePattern = 0;
    if (rasterizer != nullptr) {
        block.clip = rasterizer->clip;
        block.raster = rasterizer->raster;
        block.sf = rasterizer->setup;
    } else {
        std::uint32_t* clip = WritePacketWords(block.clip, Packet::Clip);
        clip[1] = 0x40000;
        clip[2] = 0x40000001;
        clip[3] = 0x3FFE0;
        WritePacketWords(block.raster, Packet::Raster)[1] = 0x210000;
        std::uint32_t* sf = WritePacketWords(block.sf, Packet::StripsFans);
        sf[2] = 0x20000;
        sf[3] = 0x2004808;
    }
    ApplyIndexWrites(block.clip, stages);
    if (HasPixelShader(stages)) {
        const bool nonPerspective = PixelByte(stages, sl::kPixelNonPerspective) != 0;
        block.clip[2] = nonPerspective ? block.clip[2] | 0x100u : block.clip[2] & ~0x100u;
    }
    WritePacketWords(block.multisample, Packet::Multisample)[1] = (Log2SampleCount(sampleCount) & 7) << 1;
    const std::uint32_t forcedSampleCount = (block.raster[1] >> 18) & 7;
    if (!(sampleCount < 2 && forcedSampleCount <= 1)) {
        block.raster[1] &= ~0x4u;
    }
    if (sampleQuality != 0 && sampleQuality != 0xFFFFFFFF && forcedSampleCount == 0) {
        EmitSamplePatternPacket(block.samplePattern.data());
        block.alternativePattern = 1;
    } else {
        std::copy(std::begin(kFixedSamplePattern), std::end(kFixedSamplePattern), block.samplePattern.begin());
    }
    std::uint32_t* mask = WritePacketWords(block.sampleMask, Packet::SampleMask);
    mask[1] = sampleMask & 0xFFFF;
    const std::uint32_t flags = PixelFlags(stages);
    if (HasPixelShader(stages) && sampleMask == 0 && (flags & (1u << 30)) != 0 && (flags & (1u << 2)) != 0) {
        mask[1] = 1;
    }
}

void BuildBlendState(BlendStateBlock& block, const BlendState* blend, const GraphicsStageBlock& stages,
                     std::uint32_t renderTargetCount)
{
    block.blend = blend;
    if (blend == nullptr) {
        WriteDefaultBlendState(block.blendState.data());
        WritePacketWords(block.psBlend, Packet::PsBlend)[1] = kDefaultPsBlend;
    } else if (stages.record->blendChanged != 0) {
        std::copy(stages.record->blend.blendState.begin(), stages.record->blend.blendState.end(),
                  block.blendState.begin());
        block.psBlend = stages.record->blend.pixelBlend;
    } else {
        block.blendState = blend->blendState;
        block.psBlend = blend->pixelBlend;
    }
    if (!IsGraphicsStagesRequest(PendingThreadRequest())) {
        const std::uint32_t count = std::min<std::uint32_t>(renderTargetCount, BlendState::kRenderTargets);
        bool writable = false;
        for (std::uint32_t target = 0; target < count; ++target) {
            writable = writable || (block.blendState[1 + 2 * target] & kWriteDisableBits) != kWriteDisableBits;
        }
        block.psBlend[1] = writable ? block.psBlend[1] | kHasWritableTarget : block.psBlend[1] & ~kHasWritableTarget;
        for (std::uint32_t target = count; target < BlendState::kRenderTargets; ++target) {
            block.blendState[1 + 2 * target] |= kWriteDisableBits;
        }
    }
    if (PixelByte(stages, sl::kPixelReplicate) != 0) {
        for (unsigned target = 4; target < 8; ++target) {
            block.blendState[1 + 2 * target] = block.blendState[1 + 2 * (target - 4)] & ~0x80000000u;
            block.blendState[2 + 2 * target] = block.blendState[2 + 2 * (target - 4)];
        }
    }
    if (PixelByte(stages, sl::kPixelSecondColourAbsent) != 0) {
        std::uint32_t& entry = block.blendState[1];
        const std::uint32_t destination = (entry >> 21) & 0x1F;
        if (destination == 9) {
            entry = (entry & ~(0x1Fu << 21)) | (1u << 21);
            block.psBlend[1] = (block.psBlend[1] & ~0x3A00u) | 0x400u;
        } else if (destination == 25) {
            entry = (entry & ~(0x1Fu << 21)) | (17u << 21);
            block.psBlend[1] = (block.psBlend[1] & ~0x3C00u) | 0x200u;
        }
    }
}

void BuildDepthStencilState(DepthStencilStateBlock& block, const DepthStencilState* depthStencil,
                            const GraphicsStageBlock& stages)
{
    block.depthStencil = depthStencil;
    if (depthStencil == nullptr) {
        WritePacketWords(block.wmDepthStencil, Packet::DepthStencilState);
        block.words = {};
    } else {
        block.wmDepthStencil = depthStencil->packet;
        block.words = {depthStencil->stencilWritesAtReference0, depthStencil->stencilWritesAtReference255};
    }
    block.pixelFlagBit5 = (PixelFlags(stages) >> 5) & 1u;
    std::uint32_t& w = block.wmDepthStencil[1];
    if (PixelByte(stages, sl::kPixelDepthFunction) == 0 || (w & 0x2) == 0) {
        return;
    }
    const std::uint32_t function = (w >> 5) & 7;
    if (function != 4 && function != 7) {
        return;
    }
    const bool lowBits = (w & 0x700) != 0;
    const bool kept = (w & 0xC) == 0xC &&
                      ((w & 0x3800000) != 0 || (lowBits ? (w & 0x1C01F800) != 0 : (w & 0x3800) != 0));
    if (kept) {
        return;
    }
    w = function == 4 ? (w & ~0xA0u) | 0x40u   // less-equal becomes less
                      : (w & ~0x40u) | 0xA0u;  // greater-equal becomes greater
}

bool IsAdditiveBlendOnly(std::uint8_t vertexAdditiveByte, const BlendState* blend,
                         const DepthStencilState* depthStencil, std::uint32_t depthStencilFormat)
{
    if (vertexAdditiveByte == 0 || blend == nullptr) {
        return false;
    }
    const std::uint8_t writes = depthStencil != nullptr ? static_cast<std::uint8_t>(depthStencil->packet[1]) : 0;
    if (depthStencilFormat != 0 && (writes & 0x5) != 0) {
        return false;
    }
    const unsigned targets = blend->description.IndependentBlendEnable != 0 ? BlendState::kRenderTargets : 1;
    for (unsigned target = 0; target < targets; ++target) {
        if (!AddsOnePlusOne(blend->description.RenderTarget[target])) {
            return false;
        }
    }
    return true;
}

}  // namespace VANTO
