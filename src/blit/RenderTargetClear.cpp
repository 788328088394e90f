// Render-target clears, one draw per slice of the view: the whole view with the render-target
// fast-clear bit and no kernel, or rectangles and partial views with the solid-fill kernel.
#include "blit/BlitKernelTable.h"
#include "blit/BlitTemplates.h"
#include "blit/ClearRectVertices.h"
#include "blit/ClearSteps.h"
#include "blit/KernelSelection.h"
#include "blit/Operations.h"
#include "blit/SpaceRules.h"

#include <cstring>

namespace VANTO {

namespace {

namespace F = SurfaceFields;

// The encoders place slice i's surface state at 64 * i, so this stride has to match the size
// ClearNeeds reserves for each slice.
constexpr std::uint32_t kSurfaceStateBytes = 64;
constexpr std::uint32_t kWholeDrawBytes = 44;
constexpr std::uint32_t kKernelDrawBytes = 144;
constexpr std::uint32_t kWholeVertexBytes = sizeof(PlainVertexData);

// Dwords of the packets the encoders patch, from the start of their piece.
namespace whole {
// Dword 142 of piece 0. The offsets from kMultisample to kStoresEnd count from the start of piece
// 1, and the last two from the start of one slice's draw in piece 2.
constexpr unsigned kRaster = 568 / 4;
constexpr unsigned kMultisample = 40 / 4;
constexpr unsigned kVertexBuffers = 48 / 4;
constexpr unsigned kStoreMarker = 68 / 4;
constexpr unsigned kStoreRecord = 88 / 4;
constexpr unsigned kStoresEnd = 124 / 4;
constexpr unsigned kBindingTablePointers = 0;
constexpr unsigned kPrimitive = 16 / 4;
}  // namespace whole

namespace kernel {
// Counts within piece 0; kPixelShader and kMultisample count within piece 1, and the rest from the
// start of one slice's draw in piece 2, where the clear-colour copies come first.
constexpr unsigned kRaster = 612 / 4;
constexpr unsigned kPixelShader = 40 / 4;
constexpr unsigned kMultisample = 88 / 4;
constexpr unsigned kCopies = 0;
constexpr unsigned kVertexBuffers = 80 / 4;
constexpr unsigned kBindingTablePointers = 100 / 4;
constexpr unsigned kPrimitive = 116 / 4;
}  // namespace kernel

// The slices of the view: its render-target extent + 1 from its minimum array element.
struct Slices {
    std::uint32_t first;
    std::uint32_t count;
};

Slices SlicesOf(const SurfaceState& view)
{
    // The extent field holds the count less one, so a stored 5 means 6 slices and a stored 0 still
    // means one.
    return {GetSurfaceField(view, F::FirstArraySlice), GetSurfaceField(view, F::ViewExtent) + 1};
}

// The view's surface state for slice s: its minimum array element s, and as render-target extent the
// slices left from s on for a 3D view, the view's depth field otherwise.
SurfaceState SliceSurface(const SurfaceState& view, Slices slices, std::uint32_t s)
{
    // Works on a copy, so the caller's view stays as it was for the next slice. Here s is the
    // absolute array element, not the loop index.
    SurfaceState state = view;
    SetSurfaceField(state, F::FirstArraySlice, s);
    const bool is3D = GetSurfaceField(view, F::Type) == static_cast<std::uint32_t>(SurfaceType::ThreeD);
    // The field again holds a count less one. For a 3D view with first 2 and count 4, slice 3 gets
    // 2 + 4 - 3 - 1 = 2, meaning the three slices 3, 4 and 5.
    SetSurfaceField(state, F::ViewExtent,
                    is3D ? slices.first + slices.count - s - 1 : GetSurfaceField(view, F::Depth));
    return state;
}

// Writes slice i's surface state and binding table; answers the table's offset for the draw.
std::uint64_t WriteSliceBinding(const BlitMemory& memory, std::uint32_t i, const SurfaceState& state)
{
    // Here i counts from 0, whatever the view's first slice is. The offset is worked out even
    // without a CPU mapping, because the binding table entry and the draw still refer to it; slice
    // 2 lies 128 bytes in.
    const std::uint64_t surfaceOffset = memory.surfaceStates.address + std::uint64_t{kSurfaceStateBytes} * i;
    if (memory.surfaceStates.cpu != nullptr) {
        std::memcpy(memory.surfaceStates.cpu + std::size_t{kSurfaceStateBytes} * i, &state, sizeof state);
    }
    if (memory.bindingTables.cpu != nullptr) {
        WriteBindingTable(memory.bindingTables.cpu + std::size_t{kClearBindingTableBytes} * i, surfaceOffset);
    }
    return memory.bindingTables.address + std::uint64_t{kClearBindingTableBytes} * i;
}

// The sizes both clears share: their templates, and the slices' draws, binding tables and surface
// states.
SpaceNeeds ClearNeeds(const SurfaceState& view, const BlitTemplate& pipeline, const BlitTemplate& pixelStage,
                      std::uint32_t drawBytes, std::uint32_t tailBytes, const BlitTemplate& dynamicState)
{
    // Held in 64 bits so that the products below cannot wrap before FinishSpaceBlock tests them
    // against 32 bits. Vertex data is left to the caller, since the two clears count their
    // rectangles differently.
    const std::uint64_t n = SlicesOf(view).count;
    SpaceNeeds needs;
    needs.stateCommandBytes = pipeline.bytes;
    needs.pixelCommandBytes = pixelStage.bytes;
    needs.drawCommandBytes = drawBytes * n;
    needs.tailCommandBytes = tailBytes;
    needs.dynamicStateBytes = dynamicState.bytes;
    needs.bindingTableBytes = kClearBindingTableBytes * n;
    needs.surfaceStateBytes = kSurfaceStateBytes * n;
    return needs;
}

// The whole-view clear's piece 1: state pointers, sample count, the vertex buffer of its one
// rectangle, and the stores that write the resource's clear-colour record (zeroed without one).
void WriteWholePixelStage(const WholeRenderTargetClearOp& op, const BlitMemory& memory, std::uint32_t policy)
{
    // The caller has checked that both piece 1 and the vertex mapping exist; neither is tested
    // again here. The template must be copied before the patches below, or it would overwrite
    // them.
    const SurfaceState& view = *op.surfaceState;
    std::uint32_t* dw = CopyTemplate(memory.commandPieces[1], WholeRtClearPixelStageTemplate);
    PointAtDynamicState(dw, memory.dynamicState.address);
    SetMultisampleCount(dw + whole::kMultisample, view);
    BuildSurfaceClearRectVertices(view, memory.vertexData.cpu);
    SetVertexBuffer(dw + whole::kVertexBuffers, memory.vertexData.address, kWholeVertexBytes, policy);

    const std::uint64_t a = op.clearColorAddress;
    // Without a record address, the 14 dwords from byte 68 up to byte 124 are cleared. A zero
    // dword is a no-op to the command streamer, so the piece keeps its length and nothing is
    // stored.
    if (a == 0) {
        std::memset(dw + whole::kStoreMarker, 0, 4 * (whole::kStoresEnd - whole::kStoreMarker));
        return;
    }
    SetClearColorRecordStores(dw + whole::kStoreMarker, dw + whole::kStoreRecord, a, view.dw[0], op.clearColor);
}

// The kernel clear's copies of the resource's clear colour into the slice's surface state, so the
// draw clears to the colour the resource keeps; without a record the copies become no-ops.
void WriteClearColourCopies(std::uint32_t* dw, const RenderTargetClearOp& op, std::uint64_t surfaceOffset)
{
    // Four packets of kCopyMemMemDwords dwords, 4 bytes each, are blanked, which leaves the
    // surface state as the CPU wrote it.
    if (op.clearColorAddress == 0) {
        std::memset(dw + kernel::kCopies, 0, 4 * 4 * kCopyMemMemDwords);
        return;
    }
    // The copies need a full address, while surfaceOffset is relative to the surface-state heap,
    // so the heap's base is added. They stand ahead of the primitive in the same draw, so the
    // colour is requested before the slice is drawn.
    SetClearColorCopies(dw + kernel::kCopies, op.clearColorAddress, op.surfaceStateBase + surfaceOffset);
}

}  // namespace

std::uint32_t CalcWholeRenderTargetClearSize(const WholeRenderTargetClearOp& op, CopySpaceBlock& block)
{
    // A missing view is not a failure of the calculator: the answer is whatever RecordNothing
    // gives, and the encoder for its part writes nothing.
    if (op.surfaceState == nullptr) {
        return RecordNothing(block);
    }
    SpaceNeeds needs = ClearNeeds(*op.surfaceState, WholeRtClearPipelineTemplate, WholeRtClearPixelStageTemplate,
                                  kWholeDrawBytes, WholeRtClearFlushTemplate.bytes, WholeRtClearDynamicStateTemplate);
    needs.vertexDataBytes = std::uint64_t{kWholeVertexBytes} * SlicesOf(*op.surfaceState).count;
    // The answer is 1 even if the sizes were too large; FinishSpaceBlock then leaves the block
    // empty, and that is the caller's only sign of it.
    FinishSpaceBlock(block, needs, BlitKernelUse::None);
    return 1;
}

// Must be given the same view as the size calculator, because the slice count taken from it
// decides how far the loop writes into the reserved areas. Missing pieces are skipped one by one
// and the answer is still 1.
std::uint32_t EncodeWholeRenderTargetClear(const WholeRenderTargetClearOp& op, const BlitMemory& memory,
                                           LayoutClient& client)
{
    if (op.surfaceState == nullptr) {
        return 0;
    }
    const SurfaceState& view = *op.surfaceState;
    const std::uint32_t policy = ClearVertexCachePolicy(client);
    WriteClearPipeline(memory, WholeRtClearPipelineTemplate, whole::kRaster, op.rasterModeIndex,
                       WholeRtClearDynamicStateTemplate, view);
    // Both are needed together: the helper writes the rectangle through the vertex mapping and
    // points the piece's vertex buffer at it.
    if (memory.commandPieces[1] != nullptr && memory.vertexData.cpu != nullptr) {
        WriteWholePixelStage(op, memory, policy);
    }
    const Slices slices = SlicesOf(view);
    for (std::uint32_t i = 0; i < slices.count; ++i) {
        SurfaceState state = SliceSurface(view, slices, slices.first + i);
        // With no kernel to output a colour, the clear colour travels in the surface state itself,
        // from dword 12 on. It goes in after SliceSurface, which copies the view's own dwords.
        std::memcpy(&state.dw[12], op.clearColor, sizeof op.clearColor);
        const std::uint64_t table = WriteSliceBinding(memory, i, state);
        if (memory.commandPieces[2] != nullptr) {
            // Draws are packed 44 bytes apart, so slice 2's draw starts at byte 88 of the piece.
            std::uint32_t* dw =
                CopyTemplate(memory.commandPieces[2] + std::size_t{kWholeDrawBytes} * i, WholeRtClearDrawTemplate);
            SetBindingTablePointer(dw + whole::kBindingTablePointers, table);
            SetDrawPredicate(dw + whole::kPrimitive, op.predicate);
        }
    }
    if (memory.commandPieces[3] != nullptr) {
        CopyTemplate(memory.commandPieces[3], WholeRtClearFlushTemplate);
    }
    return 1;
}

std::uint32_t CalcRenderTargetClearKernelSize(const RenderTargetClearOp& op, CopySpaceBlock& block)
{
    if (op.surfaceState == nullptr) {
        return RecordNothing(block);
    }
    SpaceNeeds needs = ClearNeeds(*op.surfaceState, RtClearKernelPipelineTemplate, RtClearKernelPixelStageTemplate,
                                  kKernelDrawBytes, sizeof kStatisticsOn, RtClearKernelDynamicStateTemplate);
    // A missing or empty list counts as one rectangle. A list holding nothing but empty rectangles
    // counts as 0 and reserves no vertex bytes.
    std::uint64_t rects = 1;
    if (op.rects != nullptr && op.rectCount != 0) {
        rects = 0;
        for (std::uint32_t i = 0; i < op.rectCount; ++i) {
            const BlitRect& r = op.rects[i];
            // Only rectangles with a positive width and height need vertices: of (0, 0, 16, 16)
            // and (8, 8, 8, 20), given as left, top, right, bottom, the second has no width, so
            // the count is 1.
            rects += r.right > r.left && r.bottom > r.top ? 1 : 0;
        }
    }
    needs.vertexDataBytes = kColourVertexRecordBytes * rects;
    // Has to run before FinishSpaceBlock, which looks up the code size by the block's kernel id
    // and empties the block when there is none.
    SelectFillKernel(*op.surfaceState, block);
    FinishSpaceBlock(block, needs, BlitKernelUse::Required);
    return 1;
}

std::uint32_t EncodeRenderTargetClearKernel(const RenderTargetClearOp& op, const BlitMemory& memory,
                                            LayoutClient& client)
{
    // The id comes from the space block by way of the memory record. An id without a table entry
    // ends the encoder before anything is written.
    const BlitKernelRecord* record = FindBlitKernel(memory.kernelId);
    if (op.surfaceState == nullptr || record == nullptr) {
        return 0;
    }
    const SurfaceState& view = *op.surfaceState;
    const std::uint32_t policy = ClearVertexCachePolicy(client);
    // Stays 0 without a CPU mapping of the vertex data, and the draws below then carry a vertex
    // count of 0.
    std::uint32_t rects = 0;
    if (memory.vertexData.cpu != nullptr) {
        rects = BuildClearRectVertices(op.rectCount, op.rects, op.clearColor, memory.vertexData.cpu, view);
    }
    CopyKernelCode(memory.kernelCode, *record);
    WriteClearPipeline(memory, RtClearKernelPipelineTemplate, kernel::kRaster, op.rasterModeIndex,
                       RtClearKernelDynamicStateTemplate, view);
    if (memory.commandPieces[1] != nullptr) {
        std::uint32_t* dw = CopyTemplate(memory.commandPieces[1], RtClearKernelPixelStageTemplate);
        PointAtDynamicState(dw, memory.dynamicState.address);
        SetPixelShaderKernel(dw + kernel::kPixelShader, *record, memory.kernelCode.address);
        SetMultisampleCount(dw + kernel::kMultisample, view);
    }
    const Slices slices = SlicesOf(view);
    for (std::uint32_t i = 0; i < slices.count; ++i) {
        // Runs before the test of piece 2, so surface states and binding tables are written even
        // when no draws are.
        const std::uint64_t table = WriteSliceBinding(memory, i, SliceSurface(view, slices, slices.first + i));
        if (memory.commandPieces[2] == nullptr) {
            continue;
        }
        std::uint32_t* dw =
            CopyTemplate(memory.commandPieces[2] + std::size_t{kKernelDrawBytes} * i, RtClearKernelDrawTemplate);
        // The same offset WriteSliceBinding used for slice i; if the two differed, the colour
        // would land in a state this draw does not bind.
        WriteClearColourCopies(dw, op, memory.surfaceStates.address + std::uint64_t{kSurfaceStateBytes} * i);
        // Every slice's draw reads the same vertices, which were built once before the loop.
        SetVertexBuffer(dw + kernel::kVertexBuffers, memory.vertexData.address, kColourVertexRecordBytes * rects,
                        policy);
        SetBindingTablePointer(dw + kernel::kBindingTablePointers, table);
        SetDrawPredicate(dw + kernel::kPrimitive, op.predicate);
        // A rectangle list takes three vertices per rectangle, so 2 rectangles make 6.
        SetDrawVertexCount(dw + kernel::kPrimitive, 3 * rects);
    }
    if (memory.commandPieces[3] != nullptr) {
        WriteStatisticsOn(memory.commandPieces[3]);
    }
    return 1;
}

}  // namespace VANTO
