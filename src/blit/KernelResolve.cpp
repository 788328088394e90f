// The kernel-based resolve: one rectangle drawn per destination slice of every region, with the
// multisampled source bound as texture (binding-table entry 1) and the destination as render target
// (entry 0); the kernel combines the samples by the resolve mode.
#include "blit/BlitFieldWriters.h"
#include "blit/BlitKernelTable.h"
#include "blit/BlitRoutines.h"
#include "blit/BlitTemplates.h"
#include "blit/ClearSteps.h"
#include "blit/CopyBlocks.h"
#include "blit/KernelSelection.h"
#include "blit/LayoutSurfaceState.h"
#include "blit/Operations.h"
#include "blit/SpaceRules.h"
#include "resources/LayoutClient.h"
#include "resources/ResourceInfo.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>

namespace VANTO {

namespace {

constexpr std::uint32_t kPipelineBytes = 700;
constexpr std::uint32_t kPixelStageBytes = 96;
constexpr std::uint32_t kDrawBytes = 112;
constexpr std::uint32_t kTailBytes = 4;
constexpr std::uint32_t kBindingTableBytes = 32;
constexpr std::uint32_t kDynamicStateBytes = 256;
constexpr std::uint32_t kSurfaceStateBytes = 128;   // destination, then source
constexpr std::uint32_t kVertexBytes = 96;          // one record per region

// More draws than this would need more surface-state bytes than 32 bits hold.
constexpr std::uint64_t kMaxDraws = 0xFFFFFFFFu / kSurfaceStateBytes;

// Dwords of the packets the encoder patches, from the start of their template.
constexpr unsigned kPipelineRaster = 436 / 4;
constexpr unsigned kPixelShader = 40 / 4;
constexpr unsigned kBindingTablePointers = 0;
constexpr unsigned kPostSyncFlush = 32 / 4;
constexpr unsigned kVertexBuffers = 56 / 4;
constexpr unsigned kPrimitive = 84 / 4;
// Dynamic state: the clip viewport's x and y maxima.
constexpr unsigned kViewportMaxX = 45;
constexpr unsigned kViewportMaxY = 47;

constexpr std::uint32_t kDepth24Format = 173;
constexpr std::uint32_t kAddressTypeBit = 1u << 24;
constexpr std::uint32_t kKeepsFirstKernelOnly = 1u << 31;   // 3DSTATE_PS DW3

// The value the post-sync address-type query is asked with: the resolve's own, zero, never written here.
std::uint32_t g_resolveAddressTypeScratch = 0;

bool HasResolveOperands(const ResolveParams& op)
{
    return op.dst != nullptr && op.src != nullptr && op.dstFormat != nullptr && op.srcFormat != nullptr &&
           (op.hasRegions == 0 || op.regionCount == 0 || op.regions != nullptr);
}

// The regions drawn and the draws of all of them. The calculator and the encoder both count with it,
// so the encoder never draws more than was reserved: a block without regions is one region of the
// source's array size, whatever region count it carries.
struct ResolveShape {
    std::uint32_t regions = 0;
    std::uint64_t draws = 0;
};

std::uint32_t SlicesOf(const ResolveParams& op, std::uint32_t r)
{
    return op.hasRegions != 0 ? op.regions[r].sliceCount : op.src->ArraySize();
}

ResolveShape ShapeOf(const ResolveParams& op)
{
    ResolveShape shape;
    shape.regions = op.hasRegions != 0 ? op.regionCount : 1;
    for (std::uint32_t r = 0; r < shape.regions; ++r) {
        shape.draws += SlicesOf(op, r);
    }
    return shape;
}

void SelectKernel(const ResolveParams& op, CopySpaceBlock& block)
{
    const std::uint32_t samples = op.src->SampleCount();
    const bool variant = op.kernelVariant != 0;
    std::uint32_t width = block.dispatchWidth != 0 ? block.dispatchWidth : BlitDispatch::Simd16;
    if (op.srcFormat->formatCode == kDepth24Format) {
        SelectResolveKernelDepth24(samples, op.resolveMode, width, block.kernelId, variant);
    } else if ((op.srcFormat->flags & FormatDescriptor::kMinMaxResolve) != 0) {
        SelectResolveKernelMinMax(samples, op.resolveMode, width, block.kernelId, variant);
    } else {
        // Averages of 2 and 4 samples run 32 pixels a thread.
        if (op.resolveMode == ResolveMode::Average && (samples == 2 || samples == 4)) {
            width = BlitDispatch::Simd32;
        }
        SelectResolveKernel(samples, op.resolveMode, op.srcAux != nullptr, width, block.kernelId, variant);
    }
}

std::uint32_t FloatBits(std::uint32_t v) { return std::bit_cast<std::uint32_t>(static_cast<float>(v)); }

// The rectangle of region r: with regions the region's own, without the destination layout whole,
// with the fourth attribute component 1.
void WriteRegionVertices(const ResolveParams& op, std::uint32_t r, std::byte* out)
{
    if (op.hasRegions != 0) {
        BuildCopyRectVertices(op.regions[r], out);
        return;
    }
    const float w = static_cast<float>(op.dst->Width());
    const float h = static_cast<float>(op.dst->Height());
    const CopyVertexData record{{
        {w, h, 1.0f, 1.0f, w, h, 0.0f, 1.0f},
        {0.0f, h, 1.0f, 1.0f, 0.0f, h, 0.0f, 1.0f},
        {0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f},
    }};
    std::memcpy(out, &record, sizeof record);
}

SurfaceView ViewOf(const ResourceInfo* layout, std::uint64_t address, std::uint32_t firstSlice,
                   const ResourceInfo* aux, std::uint64_t auxAddress, std::uint32_t auxMode,
                   const std::uint32_t (&clearColor)[4])
{
    SurfaceView view;
    view.layout = layout;
    view.baseAddress = address;
    view.firstSlice = firstSlice;
    view.auxLayout = aux;
    view.auxAddress = auxAddress;
    view.auxMode = auxMode;
    std::copy(std::begin(clearColor), std::end(clearColor), view.clearColor);
    return view;
}

void WriteFixedState(const ResolveParams& op, const BlitMemory& memory, const BlitKernelRecord& kernel)
{
    if (std::byte* piece0 = memory.commandPieces[0]) {
        SetRasterApiMode(CopyTemplate(piece0, ResolvePipelineTemplate) + kPipelineRaster, op.rasterModeIndex);
    }
    CopyKernelCode(memory.kernelCode, kernel);
    if (std::byte* state = memory.dynamicState.cpu) {
        // The first region's extent, not where it lies.
        const bool regions = op.hasRegions != 0 && op.regionCount != 0;
        const std::uint32_t w = regions ? op.regions[0].width : op.dst->Width();
        const std::uint32_t h = regions ? op.regions[0].height : op.dst->Height();
        std::uint32_t* dw = CopyTemplate(state, ResolveDynamicStateTemplate);
        dw[kViewportMaxX] = FloatBits(std::max(w, 1u));
        dw[kViewportMaxY] = FloatBits(std::max(h, 1u));
    }
    std::uint32_t* dw = CopyTemplate(memory.commandPieces[1], ResolvePixelStageTemplate);
    PointAtDynamicState(dw, memory.dynamicState.address);
    std::uint32_t* ps = dw + kPixelShader;
    SetPixelShaderKernel(ps, kernel, memory.kernelCode.address);
    if (op.srcAuxAddress != 0 || op.hasRegions != 0) {
        ps[3] &= ~kKeepsFirstKernelOnly;
    }
}

}  // namespace

std::uint32_t CalcResolveKernelSize(const ResolveParams& op, CopySpaceBlock& block)
{
    if (!HasResolveOperands(op)) {
        return RecordNothing(block);
    }
    const ResolveShape shape = ShapeOf(op);
    if (shape.draws == 0 || shape.draws > kMaxDraws) {
        // Nothing to draw, or more than can be reserved: nothing is recorded.
        block = {};
        return 1;
    }
    SpaceNeeds needs;
    needs.stateCommandBytes = kPipelineBytes;
    needs.pixelCommandBytes = kPixelStageBytes;
    needs.tailCommandBytes = kTailBytes;
    needs.dynamicStateBytes = kDynamicStateBytes;
    needs.drawCommandBytes = kDrawBytes * shape.draws;
    needs.bindingTableBytes = kBindingTableBytes * shape.draws;
    needs.surfaceStateBytes = kSurfaceStateBytes * shape.draws;
    needs.vertexDataBytes = std::uint64_t{kVertexBytes} * shape.regions;
    SelectKernel(op, block);
    FinishSpaceBlock(block, needs, BlitKernelUse::Required);
    return 1;
}

std::uint32_t EncodeResolveKernel(const ResolveParams& op, const BlitMemory& memory, LayoutClient& client)
{
    const BlitKernelRecord* kernel = FindBlitKernel(memory.kernelId);
    if (!HasResolveOperands(op) || !HasCopyAreas(memory) || kernel == nullptr) {
        return 0;
    }
    const ResolveShape shape = ShapeOf(op);
    if (shape.draws > kMaxDraws) {
        return 0;
    }
    WriteFixedState(op, memory, *kernel);

    static const std::uint32_t vertexBufferPolicy = QueryVertexBufferCachePolicy(client);
    const bool addressType = client.QueryAddressTypeFlag(1, 16, &g_resolveAddressTypeScratch) != 0;

    // What every draw block shares, patched once; each draw then sets its binding table and vertices.
    std::uint32_t draw[kDrawBytes / 4];
    CopyTemplate(reinterpret_cast<std::byte*>(draw), ResolveDrawTemplate);
    std::uint32_t* flush = draw + kPostSyncFlush;
    flush[1] = addressType ? flush[1] | kAddressTypeBit : flush[1] & ~kAddressTypeBit;
    SetPipeControlAddress(flush, op.postSyncAddress);
    SetDrawPredicate(draw + kPrimitive, op.predicate);

    // The layout fields of both surfaces are the same for every draw.
    SurfaceState layoutStates[2];
    CopyTemplate(reinterpret_cast<std::byte*>(layoutStates), ResolveSurfaceStateTemplate);
    EncodeLayoutSurfaceState(*op.dst, client.GetSurfaceFormat(op.dstFormat->formatCode), layoutStates[0], client);
    EncodeLayoutSurfaceState(*op.src, client.GetSurfaceFormat(op.srcFormat->formatCode), layoutStates[1], client);

    std::uint32_t k = 0;
    for (std::uint32_t r = 0; r < shape.regions; ++r) {
        const ResolveRegion* region = op.hasRegions != 0 ? &op.regions[r] : nullptr;
        WriteRegionVertices(op, r, memory.vertexData.cpu + std::size_t{kVertexBytes} * r);
        const std::uint64_t vertices = memory.vertexData.address + std::uint64_t{kVertexBytes} * r;
        const std::uint32_t dstFirst = region != nullptr ? region->dstArrayIndex : 0;
        const std::uint32_t srcFirst = region != nullptr ? region->srcArrayIndex : 0;
        const std::uint32_t mip = region != nullptr ? region->dstMip : op.dstMip;
        const std::uint32_t n = SlicesOf(op, r);
        for (std::uint32_t i = 0; i < n; ++i, ++k) {
            const std::uint64_t surfaces = memory.surfaceStates.address + std::uint64_t{kSurfaceStateBytes} * k;
            const std::uint64_t table = memory.bindingTables.address + std::uint64_t{kBindingTableBytes} * k;
            WriteBindingTable(memory.bindingTables.cpu + std::size_t{kBindingTableBytes} * k, surfaces, surfaces + 64);

            SurfaceState states[2] = {layoutStates[0], layoutStates[1]};
            SetViewSurfaceFields(states[0],
                                 ViewOf(op.dst, op.dstAddress, dstFirst + i, op.dstAux, op.dstAuxAddress,
                                        op.dstAuxMode, op.dstClearColor),
                                 mip, states[1],
                                 ViewOf(op.src, op.srcAddress, srcFirst + i, op.srcAux, op.srcAuxAddress,
                                        op.srcAuxMode, op.srcClearColor));
            std::memcpy(memory.surfaceStates.cpu + std::size_t{kSurfaceStateBytes} * k, states, sizeof states);

            std::byte* block = memory.commandPieces[2] + std::size_t{kDrawBytes} * k;
            std::memcpy(block, draw, sizeof draw);
            std::uint32_t* dw = reinterpret_cast<std::uint32_t*>(block);
            SetBindingTablePointer(dw + kBindingTablePointers, table);
            SetVertexBuffer(dw + kVertexBuffers, vertices, kVertexBytes, vertexBufferPolicy);
        }
    }
    WriteCopyClosingDword(memory);
    return 1;
}

std::uint32_t EncodeResolveEntry(const ResolveParams& op, const BlitMemory& memory, LayoutClient& client)
{
    if (!HasKernelDrawAreas(memory)) {
        return 0;
    }
    return EncodeResolveKernel(op, memory, client);
}

}  // namespace VANTO
