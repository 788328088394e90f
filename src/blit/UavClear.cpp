// UAV clears: rectangle-list draws with the solid-fill kernel, the view bound as render target.
// Rows longer than 16384 elements are drawn 16384 at a time, each draw's surface based further on;
// large buffers go through the clear plan (a wider write format, 2D pieces).
#include "blit/BlitFieldWriters.h"
#include "blit/BlitKernelTable.h"
#include "blit/BlitTemplates.h"
#include "blit/ClearColor.h"
#include "blit/ClearRectVertices.h"
#include "blit/ClearSteps.h"
#include "blit/KernelSelection.h"
#include "blit/Operations.h"
#include "blit/SpaceRules.h"
#include "blit/UavClearPlan.h"
#include "resources/LayoutClient.h"

#include <algorithm>
#include <cstring>

namespace VANTO {

namespace {

namespace F = SurfaceFields;

constexpr std::uint32_t kMaxDrawWidth = 16384;

// Bytes per draw in each area.
constexpr std::uint32_t kDrawCommandBytes = 112;
constexpr std::uint32_t kSurfaceStateBytes = 64;
constexpr std::uint32_t kVertexBytes = kColourVertexRecordBytes;

// Dwords of the packets the encoder patches, from the start of their template.
constexpr unsigned kPipelineRaster = 540 / 4;
constexpr unsigned kPixelShader = 40 / 4;
constexpr unsigned kMultisample = 88 / 4;
constexpr unsigned kPostSyncFlush = 24 / 4;
constexpr unsigned kVertexBuffers = 48 / 4;
constexpr unsigned kBindingTablePointers = 68 / 4;
constexpr unsigned kPrimitive = 84 / 4;

constexpr std::uint32_t kDispatchGroupLimit = 0x1F800000;   // 3DSTATE_PS DW6 31:23 = 63
constexpr std::uint32_t kDispatchGroupMask = 0xFF800000;

// The formats whose uint clear values are written unconverted through a wide format.
constexpr std::uint32_t kUnconvertedUintFormats[] = {0x000, 0x001, 0x002, 0x085, 0x086,
                                                     0x087, 0x0D6, 0x0D7, 0x0D8, 0x1FF};

// What the calculator and the encoders both derive from the view.
struct UavClearShape {
    UavClearPlan plan;
    UavClearExtent extent;   // the width in written elements
};

UavClearShape ShapeOf(const UavClearDescription& op)
{
    UavClearShape shape;
    BuildUavClearPlan(shape.plan, *op.surfaceState, op.rects, op.rectCount);
    shape.extent = UavClearLevelExtent(*op.surfaceState);
    if (shape.plan.useWide) {
        shape.extent.width /= shape.plan.scale;
    }
    return shape;
}

bool HasRects(const UavClearDescription& op) { return op.rects != nullptr && op.rectCount != 0; }

std::uint64_t DrawsOfWidth(std::uint64_t width) { return (width + kMaxDrawWidth - 1) / kMaxDrawWidth; }

// Rectangles are clamped to the level: a draw based past the view would write beyond its memory.
std::uint64_t DrawsPerSlice(const UavClearDescription& op, const UavClearShape& shape)
{
    if (shape.plan.split) {
        return shape.plan.pieceCount;
    }
    if (!HasRects(op)) {
        return DrawsOfWidth(shape.extent.width);
    }
    std::uint64_t draws = 0;
    for (std::uint32_t i = 0; i < op.rectCount; ++i) {
        if (const auto r = ClampClearRect(op.rects[i], shape.extent.width, shape.extent.height)) {
            draws += DrawsOfWidth(r->Width());
        }
    }
    return draws;
}

// The view's surface state as the draws bind it: RAW and structured buffers as R32_UINT buffers of
// dwords, then, with the wide path, in the plan's write format.
SurfaceState WorkingSurface(const SurfaceState& view, const UavClearPlan& plan)
{
    SurfaceState copy = view;
    if (UavClearIsDwordBuffer(view)) {
        SetSurfaceFormat(copy, UavClearFormat::R32Uint);
        SetSurfaceField(copy, F::Type, static_cast<std::uint32_t>(SurfaceType::Buffer));
        SetSurfaceField(copy, F::Pitch, 3);
        SetBufferSurfaceSize(copy, UavClearBufferElements(view));
    }
    if (plan.useWide) {
        SetSurfaceFormat(copy, plan.writeFormat);
        if (GetSurfaceField(copy, F::Type) == static_cast<std::uint32_t>(SurfaceType::Buffer)) {
            SetBufferSurfaceSize(copy, plan.wideCount);
            SetSurfaceField(copy, F::Pitch, plan.bytesPerElement - 1);
        } else {
            SetSurfaceField(copy, F::Width, plan.wideCount - 1);
        }
    }
    return copy;
}

class UavDrawWriter {
public:
    UavDrawWriter(const UavClearDescription& op, const BlitMemory& memory, const SurfaceState& surface,
                  const std::uint32_t (&colour)[4], LayoutClient& client)
        : op_(op), memory_(memory), surface_(surface), colour_(colour),
          cachePolicy_(ClearVertexCachePolicy(client)),
          addressType_(QueryPostSyncAddressType(client))
    {
        // What every draw record shares, patched once; each draw then sets its own addresses.
        CopyTemplate(reinterpret_cast<std::byte*>(draw_), UavClearDrawTemplate);
        std::uint32_t* flush = draw_ + kPostSyncFlush;
        SetPostSyncAddressType(flush, addressType_);
        SetPipeControlAddress(flush, op_.postSyncAddress);
        SetVertexBuffer(draw_ + kVertexBuffers, 0, kVertexBytes, cachePolicy_);
        SetDrawPredicate(draw_ + kPrimitive, op_.predicate);
        SetDrawVertexCount(draw_ + kPrimitive, 3);
    }

    // One draw of width x height at (x0, y0) into slice, its surface based byteOffset further on.
    void Draw(std::uint32_t x0, std::uint32_t y0, std::uint32_t width, std::uint32_t height, std::uint32_t slice,
              std::uint64_t byteOffset)
    {
        SurfaceState s = surface_;
        SetSurfaceField(s, F::FirstArraySlice, slice);
        if (GetSurfaceField(s, F::Array) != 0) {
            SetSurfaceField(s, F::Depth, (GetSurfaceField(s, F::ViewExtent) - slice) & 0x7FF);
        }
        Emit(s, x0, y0, width, height, byteOffset);
    }

    // One draw of a piece of the plan: the buffer seen as a 2D surface of the piece's shape.
    void DrawPiece(const UavClearPiece& piece, std::uint64_t byteOffset)
    {
        SurfaceState s = surface_;
        SetSurfaceField(s, F::Type, static_cast<std::uint32_t>(SurfaceType::TwoD));
        SetSurfaceField(s, F::Width, piece.width - 1);
        SetSurfaceField(s, F::Height, piece.height - 1);
        SetSurfaceField(s, F::Pitch, piece.rowBytes - 1);
        SetSurfaceField(s, F::TileMode, piece.tiled ? 3 : 0);
        SetSurfaceField(s, F::FirstArraySlice, 0);
        if (GetSurfaceField(s, F::Array) != 0) {
            SetSurfaceField(s, F::Depth, GetSurfaceField(s, F::ViewExtent));
        }
        Emit(s, 0, 0, piece.width, piece.height, byteOffset);
    }

private:
    void Emit(SurfaceState& s, std::uint32_t x0, std::uint32_t y0, std::uint32_t width, std::uint32_t height,
              std::uint64_t byteOffset)
    {
        const std::uint32_t i = index_++;
        // The render target takes the view's mip in its own field.
        SetSurfaceField(s, F::MipCount, GetSurfaceField(s, F::MostDetailedMip));
        SetSurfaceField(s, F::MostDetailedMip, 0);
        SetSurfaceBaseAddress(s, GetSurfaceBaseAddress(s) + byteOffset);
        const std::uint64_t surfaceOffset = memory_.surfaceStates.address + std::uint64_t{kSurfaceStateBytes} * i;
        const std::uint64_t tableOffset = memory_.bindingTables.address + std::uint64_t{kClearBindingTableBytes} * i;
        std::memcpy(memory_.surfaceStates.cpu + std::size_t{kSurfaceStateBytes} * i, &s, sizeof s);
        if (memory_.bindingTables.cpu != nullptr) {
            WriteBindingTable(memory_.bindingTables.cpu + std::size_t{kClearBindingTableBytes} * i, surfaceOffset);
        }
        WriteColourRectVertices(memory_.vertexData.cpu + std::size_t{kVertexBytes} * i, x0, y0, width, height,
                                colour_);

        std::uint32_t* dw = reinterpret_cast<std::uint32_t*>(memory_.commandPieces[2] + sizeof draw_ * i);
        std::memcpy(dw, draw_, sizeof draw_);
        SetVertexBuffer(dw + kVertexBuffers, memory_.vertexData.address + std::uint64_t{kVertexBytes} * i, kVertexBytes,
                        cachePolicy_);
        SetBindingTablePointer(dw + kBindingTablePointers, tableOffset);
    }

    const UavClearDescription& op_;
    const BlitMemory& memory_;
    const SurfaceState& surface_;
    const std::uint32_t (&colour_)[4];
    const std::uint32_t cachePolicy_;
    const bool addressType_;
    std::uint32_t draw_[kDrawCommandBytes / 4];
    std::uint32_t index_ = 0;
};

void WriteDraws(const UavClearDescription& op, const UavClearShape& shape, const SurfaceState& surface,
                UavDrawWriter& writer)
{
    const UavClearExtent& e = shape.extent;
    const std::uint32_t lastSlice = e.firstSlice + e.sliceCount;
    if (shape.plan.split) {
        for (std::uint32_t slice = e.firstSlice; slice < lastSlice; ++slice) {
            std::uint64_t offset = 0;
            for (std::uint32_t p = 0; p < shape.plan.pieceCount; ++p) {
                const UavClearPiece& piece = shape.plan.pieces[p];
                writer.DrawPiece(piece, offset);
                offset += std::uint64_t{piece.rowBytes} * piece.height;
            }
        }
        return;
    }
    const std::uint64_t pitch = GetSurfaceField(surface, F::Pitch) + 1;
    auto row = [&](const ClampedRect& r) {
        for (std::uint32_t slice = e.firstSlice; slice < lastSlice; ++slice) {
            std::uint64_t offset = 0;
            for (std::uint32_t left = r.Width(); left > 0;) {
                const std::uint32_t width = std::min(left, kMaxDrawWidth);
                writer.Draw(r.left, r.top, width, r.Height(), slice, offset);
                offset += pitch * width;
                left -= width;
            }
        }
    };
    if (!HasRects(op)) {
        row({0, 0, e.width, e.height});
        return;
    }
    for (std::uint32_t i = 0; i < op.rectCount; ++i) {
        if (const auto r = ClampClearRect(op.rects[i], e.width, e.height)) {
            row(*r);
        }
    }
}

// The uint clear packs its values as they are (zeros for formats that would need conversion); the
// float clear converts them to the view's format first.
void WideClearColour(const UavClearPlan& plan, const std::uint32_t (&values)[4], std::uint32_t (&colour)[4])
{
    const bool unconverted = std::find(std::begin(kUnconvertedUintFormats), std::end(kUnconvertedUintFormats),
                                       plan.format) != std::end(kUnconvertedUintFormats);
    std::uint32_t channels[4] = {};
    if (unconverted) {
        std::memcpy(channels, values, sizeof channels);
    }
    PackClearColor(plan, colour, channels);
}

void WideClearColour(const UavClearPlan& plan, const float (&)[4], std::uint32_t (&colour)[4])
{
    ConvertClearColor(plan, colour);
}

// Both encoders: `values` are the caller's four words, uint values or float bits.
template <typename Values>
std::uint32_t EncodeUavClear(const UavClearDescription& op, const Values& values, const BlitMemory& memory,
                             LayoutClient& client)
{
    const BlitKernelRecord* kernel = FindBlitKernel(memory.kernelId);
    if (op.surfaceState == nullptr || memory.commandPieces[1] == nullptr || memory.commandPieces[2] == nullptr ||
        memory.surfaceStates.cpu == nullptr || memory.vertexData.cpu == nullptr || kernel == nullptr) {
        return 0;
    }
    const SurfaceState& view = *op.surfaceState;
    const UavClearShape shape = ShapeOf(op);
    const SurfaceState surface = WorkingSurface(view, shape.plan);

    std::uint32_t colour[4];
    static_assert(sizeof values == sizeof colour);
    std::memcpy(colour, &values, sizeof colour);
    if (shape.plan.format == UavClearFormat::Raw) {
        colour[1] = colour[2] = colour[3] = colour[0];
    }
    if (shape.plan.useWide) {
        WideClearColour(shape.plan, values, colour);
    }

    CopyKernelCode(memory.kernelCode, *kernel);
    if (std::uint32_t* pipeline = WriteClearPipeline(memory, UavClearPipelineTemplate, kPipelineRaster,
                                                     op.rasterModeIndex, UavClearDynamicStateTemplate, view)) {
        SetPipeControlAddress(pipeline, op.postSyncAddress);
    }
    std::uint32_t* dw = CopyTemplate(memory.commandPieces[1], UavClearPixelStageTemplate);
    PointAtDynamicState(dw, memory.dynamicState.address);
    std::uint32_t* ps = dw + kPixelShader;
    SetPixelShaderKernel(ps, *kernel, memory.kernelCode.address);
    ps[6] = (ps[6] & ~kDispatchGroupMask) | kDispatchGroupLimit;
    SetMultisampleCount(dw + kMultisample, view);

    UavDrawWriter writer(op, memory, surface, colour, client);
    WriteDraws(op, shape, surface, writer);
    if (memory.commandPieces[3] != nullptr) {
        WriteStatisticsOn(memory.commandPieces[3]);
    }
    return 1;
}

}  // namespace

std::uint32_t CalcUavClearSize(const UavClearDescription& op, CopySpaceBlock& block)
{
    if (op.surfaceState == nullptr) {
        return RecordNothing(block);
    }
    const UavClearShape shape = ShapeOf(op);
    const std::uint64_t draws = DrawsPerSlice(op, shape) * shape.extent.sliceCount;
    if (draws == 0) {
        // Nothing to draw: nothing to reserve either.
        RecordNothing(block);
        return 1;
    }
    SpaceNeeds needs;
    needs.stateCommandBytes = UavClearPipelineTemplate.bytes;
    needs.pixelCommandBytes = UavClearPixelStageTemplate.bytes;
    needs.tailCommandBytes = sizeof kStatisticsOn;
    needs.dynamicStateBytes = UavClearDynamicStateTemplate.bytes;
    needs.drawCommandBytes = kDrawCommandBytes * draws;
    needs.bindingTableBytes = kClearBindingTableBytes * draws;
    needs.surfaceStateBytes = kSurfaceStateBytes * draws;
    needs.vertexDataBytes = kVertexBytes * draws;
    SelectFillKernel(*op.surfaceState, block);
    FinishSpaceBlock(block, needs, BlitKernelUse::Required);
    return 1;
}

std::uint32_t EncodeUavClearUint(const UavClearDescription& op, const std::uint32_t (&values)[4],
                                 const BlitMemory& memory, LayoutClient& client)
{
    return EncodeUavClear(op, values, memory, client);
}

std::uint32_t EncodeUavClearFloat(const UavClearDescription& op, const float (&values)[4], const BlitMemory& memory,
                                  LayoutClient& client)
{
    return EncodeUavClear(op, values, memory, client);
}

}  // namespace VANTO
