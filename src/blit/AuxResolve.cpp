// The auxiliary-surface resolve of a render target: per mip level and slice one scaled-down
// rectangle drawn with the pixel stage's render-target resolve and no kernel, the target bound with
// its colour-compression surface.
#include "blit/BlitFieldWriters.h"
#include "blit/BlitRoutines.h"
#include "blit/BlitTemplates.h"
#include "blit/ClearRectVertices.h"
#include "blit/ClearSteps.h"
#include "blit/LayoutSurfaceState.h"
#include "blit/Operations.h"
#include "blit/SpaceRules.h"
#include "blit/SubresourceRange.h"
#include "commands/PacketAddress.h"
#include "resources/LayoutClient.h"
#include "resources/ResourceInfo.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace VANTO {

namespace {

namespace F = SurfaceFields;

constexpr std::uint32_t kSurfaceStateBytes = 64;
constexpr std::uint32_t kVertexBytes = sizeof(PlainVertexData);

// Dwords of the packets the encoder patches, from the start of their piece.
constexpr unsigned kPipelineRaster = 520 / 4;
constexpr unsigned kPixelShader = 0;
constexpr unsigned kStatePointers = 48 / 4;
constexpr unsigned kMultisample = 88 / 4;
constexpr unsigned kMarkerStore = 96 / 4;
constexpr unsigned kRecordStore = 116 / 4;
constexpr std::uint32_t kStoresBytes = 152 - 96;
constexpr unsigned kPostSyncFlush = 24 / 4;
constexpr unsigned kVertexBuffers = 48 / 4;
constexpr unsigned kCopies = 68 / 4;
constexpr std::uint32_t kCopiesBytes = 5 * 4 * kCopyMemMemDwords;
constexpr unsigned kBindingTablePointers = 168 / 4;
constexpr unsigned kPrimitive = 184 / 4;

constexpr std::uint32_t kFullResolve = 3;   // 3DSTATE_PS DW6 7:6; the template holds 1, partial

// Where the clear-colour record keeps the surface state's DW0.
constexpr std::uint32_t kRecordSurfaceDword0 = 8;

// Surface formats of block-compressed layouts read in blocks, and of buffers.
constexpr std::uint32_t kBlocks128 = 0x002;
constexpr std::uint32_t kBlocks64 = 0x087;
constexpr std::uint32_t kBufferFormat = 0x143;

std::uint32_t AtLeastOne(std::uint32_t v) { return std::max(v, 1u); }
std::uint32_t PitchField(std::uint64_t pitch) { return pitch != 0 ? static_cast<std::uint32_t>(pitch - 1) : 0; }
std::uint32_t FloatBits(float v) { return std::bit_cast<std::uint32_t>(v); }

void SetType(SurfaceState& s, SurfaceType type) { SetSurfaceField(s, F::Type, static_cast<std::uint32_t>(type)); }

// Depth and extent of an array, and its array bit.
void SetArrayExtent(SurfaceState& s, std::uint32_t arraySize)
{
    arraySize = AtLeastOne(arraySize);
    SetSurfaceField(s, F::Depth, arraySize - 1);
    SetSurfaceField(s, F::ViewExtent, arraySize - 1);
    SetSurfaceField(s, F::Array, arraySize - 1 != 0 ? 1 : 0);
}

// The fields that follow from the render target's layout and format: the same for every subresource.
SurfaceState LayoutSurface(const AuxResolveDescription& op, LayoutClient& client)
{
    const ResourceInfo& layout = *op.layout;
    const FormatDescriptor& format = *op.format;
    SurfaceState s;
    InitNullSurfaceState(s);

    std::uint32_t surfaceFormat = client.GetSurfaceFormat(format.formatCode);
    SubstituteSurfaceFormat(format.formatCode, surfaceFormat, client);
    SetSurfaceFormat(s, surfaceFormat);
    SetSurfaceField(s, F::TileMode, LayoutTileMode(layout));
    std::uint32_t policy = 0;
    client.GetCachePolicyForResource(&policy, &layout);
    SetSurfaceField(s, F::CachePolicy, policy);
    SetSurfaceField(s, F::VerticalAlignment, layout.GetVerticalAlignmentCode());
    SetSurfaceField(s, F::HorizontalAlignment, layout.GetHorizontalAlignmentCode());
    SetSurfaceField(s, F::SlicePitch, layout.GetQPitchRows() >> 2);
    SetSurfaceField(s, F::TiledResourceMode, layout.GetTiledResourceMode());
    SetSurfaceField(s, F::MipTailFirstLevel, layout.MipTailFirstLevel());

    const std::uint32_t width = AtLeastOne(layout.Width());
    const std::uint32_t height = AtLeastOne(layout.Height());
    const std::uint32_t type = layout.Type();
    const bool buffer = !(type <= 3 || type == 25);
    if (type == 0 || type == 1) {
        SetType(s, SurfaceType::OneD);
        SetSurfaceField(s, F::Width, width - 1);
        SetArrayExtent(s, layout.ArraySize());
    } else if (type == 2 || type == 25) {
        SetType(s, SurfaceType::TwoD);
        SetSurfaceField(s, F::Width, width - 1);
        SetSurfaceField(s, F::Height, height - 1);
        SetArrayExtent(s, layout.ArraySize());
        SetSurfaceField(s, F::SampleCountCode, SampleCountCode(layout.SampleCount()));
        SetSurfaceField(s, F::SampleLayout, layout.SampleCount() > 1 ? 2 : 0);
    } else if (type == 3) {
        SetType(s, SurfaceType::ThreeD);
        SetSurfaceField(s, F::Width, width - 1);
        SetSurfaceField(s, F::Height, height - 1);
        SetSurfaceField(s, F::Depth, AtLeastOne(layout.Depth()) - 1);
        SetSurfaceField(s, F::ViewExtent, AtLeastOne(layout.Depth()) - 1);
    }
    if (!buffer) {
        SetSurfaceField(s, F::MipCount, layout.HighestMip());
        SetSurfaceField(s, F::Pitch, PitchField(layout.RowPitch()));
    }

    if (client.IsBlockCompressedFormat(format.formatCode)) {
        SetSurfaceField(s, F::Width, AtLeastOne(width / format.BlockWidth()) - 1);
        SetSurfaceField(s, F::Height, AtLeastOne(height / format.BlockHeight()) - 1);
        SetSurfaceFormat(s, format.BitsPerElement() == 128 ? kBlocks128 : kBlocks64);
        SetType(s, SurfaceType::TwoD);
        SetSurfaceField(s, F::Array, 0);
        SetSurfaceField(s, F::Depth, 0);
        SetSurfaceField(s, F::ViewExtent, 0);
        SetSurfaceField(s, F::MostDetailedMip, 0);
        SetSurfaceField(s, F::MipCount, 0);
    }
    if (buffer) {
        // Bytes of the layout's width, whatever its format.
        SetType(s, SurfaceType::Buffer);
        SetSurfaceFormat(s, kBufferFormat);
        SetBufferSurfaceSize(s, width);
        SetSurfaceField(s, F::Pitch, 0);
        SetSurfaceField(s, F::ViewExtent, 0);
    }
    return s;
}

// The fields of mip m, slice s: where the slice lies, its compression surface and clear colour.
SurfaceState SubresourceSurface(const SurfaceState& base, const AuxResolveDescription& op,
                                const SubresourceRange& range, std::uint32_t m, std::uint32_t s)
{
    const ResourceInfo& layout = *op.layout;
    SurfaceState state = base;
    SetSurfaceField(state, F::FirstArraySlice, s);
    if (layout.ArraySize() > 1 && !range.Is3D()) {
        SetSurfaceField(state, F::Depth, layout.ArraySize() - s - 1);
        SetSurfaceField(state, F::ViewExtent, layout.ArraySize() - s - 1);
    }
    SetSurfaceField(state, F::MipCount, m);
    SetSurfaceBaseAddress(state, op.address);
    std::memcpy(&state.dw[12], op.clearColor, sizeof op.clearColor);
    SetAuxSurfaceFields(state, *op.auxLayout, op.auxAddress, op.auxMode);
    if (range.Is3D()) {
        SetSurfaceField(state, F::ViewExtent, range.SlicesOf(m).Count() - 1);
    }
    return state;
}

// The draw records share all but their vertex data, binding table and clear-colour copies.
class AuxDrawWriter {
public:
    AuxDrawWriter(const AuxResolveDescription& op, LayoutClient& client) : op_(op)
    {
        CopyTemplate(reinterpret_cast<std::byte*>(draw_), AuxResolveDrawTemplate);
        std::uint32_t* flush = draw_ + kPostSyncFlush;
        SetPostSyncAddressType(flush, QueryPostSyncAddressType(client));
        SetPipeControlAddress(flush, op.postSyncAddress);
        policy_ = ClearVertexCachePolicy(client);
        SetDrawPredicate(draw_ + kPrimitive, op.predicate);
        SetDrawVertexCount(draw_ + kPrimitive, 3);
        if (op.clearColorAddress == 0) {
            std::memset(draw_ + kCopies, 0, kCopiesBytes);
        }
    }

    void Write(std::byte* at, std::uint64_t vertices, std::uint64_t table, std::uint64_t surface)
    {
        SetVertexBuffer(draw_ + kVertexBuffers, vertices, kVertexBytes, policy_);
        SetBindingTablePointer(draw_ + kBindingTablePointers, table);
        if (op_.clearColorAddress != 0) {
            // The record's DW0 and colour into the surface state, so the draw resolves to the colour
            // the resource keeps.
            std::uint32_t* dword0 = draw_ + kCopies;
            SetCopyMemMemDestination(dword0, surface);
            SetCopyMemMemSource(dword0, op_.clearColorAddress + kRecordSurfaceDword0);
            SetClearColorCopies(dword0 + kCopyMemMemDwords, op_.clearColorAddress, surface);
        }
        std::memcpy(at, draw_, sizeof draw_);
    }

private:
    const AuxResolveDescription& op_;
    std::uint32_t policy_ = 0;
    std::uint32_t draw_[236 / 4] = {};
};

void WritePixelStage(const AuxResolveDescription& op, const BlitMemory& memory, std::uint32_t surfaceDword0)
{
    std::uint32_t* dw = CopyTemplate(memory.commandPieces[1], AuxResolvePixelStageTemplate);
    PointAtDynamicState(dw + kStatePointers, memory.dynamicState.address);
    if (op.fullResolve != 0) {
        SetDwordBits(dw[kPixelShader + 6], 6, 2, kFullResolve);
    }
    SetDwordBits(dw[kMultisample + 1], 1, 3, SampleCountCode(op.layout->SampleCount()));
    // A record address of 0 is no record: a store there would write GPU address 0.
    if (op.storeClearColor != 0 && op.clearColorAddress != 0) {
        SetClearColorRecordStores(dw + kMarkerStore, dw + kRecordStore, op.clearColorAddress, surfaceDword0,
                                  op.clearColor);
    } else {
        std::memset(dw + kMarkerStore, 0, kStoresBytes);
    }
}

SubresourceRange RangeOf(const AuxResolveDescription& op)
{
    return SubresourceRange(*op.layout, op.hasRange, op.firstMip, op.mipCount, op.firstSlice, op.sliceCount);
}

}  // namespace

std::uint32_t CalcAuxResolveSize(const AuxResolveDescription& op, CopySpaceBlock& block)
{
    if (op.layout == nullptr) {
        return RecordNothing(block);
    }
    const SubresourceRange range = RangeOf(op);
    const std::uint64_t n = range.Count();
    SpaceNeeds needs;
    needs.stateCommandBytes = AuxResolvePipelineTemplate.bytes;
    needs.pixelCommandBytes = AuxResolvePixelStageTemplate.bytes;
    needs.drawCommandBytes = std::uint64_t{AuxResolveDrawTemplate.bytes} * n;
    needs.tailCommandBytes = sizeof kStatisticsOn;
    needs.dynamicStateBytes = AuxResolveDynamicStateTemplate.bytes;
    needs.bindingTableBytes = std::uint64_t{kClearBindingTableBytes} * n;
    needs.surfaceStateBytes = std::uint64_t{kSurfaceStateBytes} * n;
    needs.vertexDataBytes = std::uint64_t{kVertexBytes} * range.MipCount();
    FinishSpaceBlock(block, needs, BlitKernelUse::None);
    return 1;
}

std::uint32_t EncodeAuxResolve(const AuxResolveDescription& op, const BlitMemory& memory, LayoutClient& client)
{
    if (memory.commandPieces[1] == nullptr || memory.commandPieces[2] == nullptr ||
        memory.surfaceStates.cpu == nullptr || memory.vertexData.cpu == nullptr || op.layout == nullptr ||
        op.format == nullptr || op.auxLayout == nullptr) {
        return 0;
    }
    const ResourceInfo& layout = *op.layout;
    if (memory.commandPieces[0] != nullptr) {
        std::uint32_t* dw = CopyTemplate(memory.commandPieces[0], AuxResolvePipelineTemplate);
        SetRasterApiMode(dw + kPipelineRaster, op.rasterModeIndex);
        SetPipeControlAddress(dw, op.postSyncAddress);
    }
    if (memory.dynamicState.cpu != nullptr) {
        std::uint32_t* dw = CopyTemplate(memory.dynamicState.cpu, AuxResolveDynamicStateTemplate);
        dw[45] = FloatBits(static_cast<float>(AtLeastOne(layout.Width())));
        dw[46] = FloatBits(0.0f);
        dw[47] = FloatBits(static_cast<float>(AtLeastOne(layout.Height())));
    }
    const SurfaceState base = LayoutSurface(op, client);
    WritePixelStage(op, memory, base.dw[0]);

    AuxDrawWriter draws(op, client);
    const SubresourceRange range = RangeOf(op);
    std::uint32_t i = 0;
    for (std::uint32_t m = range.FirstMip(); m < range.MipEnd(); ++m) {
        const std::uint32_t level = m - range.FirstMip();
        const float x = ScaleDownRectWidth(layout, m);
        const float y = ScaleDownRectHeight(layout, m);
        const PlainVertexData rect{{{x, y, 1.0f, 1.0f}, {0.0f, y, 1.0f, 1.0f}, {0.0f, 0.0f, 1.0f, 1.0f}}};
        std::memcpy(memory.vertexData.cpu + std::size_t{kVertexBytes} * level, &rect, sizeof rect);
        const std::uint64_t vertices = memory.vertexData.address + std::uint64_t{kVertexBytes} * level;

        const SubresourceRange::Slices slices = range.SlicesOf(m);
        for (std::uint32_t s = slices.first; s < slices.end; ++s, ++i) {
            const std::uint64_t surfaceOffset = memory.surfaceStates.address + std::uint64_t{kSurfaceStateBytes} * i;
            const SurfaceState state = SubresourceSurface(base, op, range, m, s);
            std::memcpy(memory.surfaceStates.cpu + std::size_t{kSurfaceStateBytes} * i, &state, sizeof state);
            if (memory.bindingTables.cpu != nullptr) {
                WriteBindingTable(memory.bindingTables.cpu + std::size_t{kClearBindingTableBytes} * i, surfaceOffset);
            }
            draws.Write(memory.commandPieces[2] + std::size_t{AuxResolveDrawTemplate.bytes} * i, vertices,
                        memory.bindingTables.address + std::uint64_t{kClearBindingTableBytes} * i,
                        op.surfaceStateBase + surfaceOffset);
        }
    }
    if (memory.commandPieces[3] != nullptr) {
        WriteStatisticsOn(memory.commandPieces[3]);
    }
    return 1;
}

}  // namespace VANTO
