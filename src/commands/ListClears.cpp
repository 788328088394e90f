/*
 * Clears render targets, depth-stencil views and unordered access views by recording internal
 * blits into the command list. The Ddi functions check their pointers and read the view's record
 * from its descriptor, then hand over to the list's methods. Pending transitions are flushed
 * before the list switches to blit mode, where an op structure is filled and passed to InvokeBlit
 * with its copy pair. Colour and depth clears first choose between a restricted quick path and a
 * general one that takes partial rectangles. Each clear also marks the list state it disturbed as
 * dirty, so that later work sets it up again.
 */
#include "commands/ListClears.h"

#include "blit/Blit.h"
#include "commands/CanonicalAddress.h"
#include "commands/ClearCopyPairs.h"
#include "commands/CommandList.h"
#include "commands/DescriptorReads.h"
#include "commands/PacketWriters.h"
#include "commands/PendingTransitions.h"
#include "core/Exception.h"
#include "entry/Adapter.h"
#include "entry/device/Device.h"
#include "resources/views/HardwareFormatTraits.h"
#include "resources/views/ViewDescriptors.h"

#include <algorithm>
#include <bit>

namespace VANTO {

namespace {

namespace pd = platform::ddi;
using List = CommandListRyl9;
namespace F = SurfaceFields;

// Used by the render target and unordered access clears; the depth clears leave the op's raster
// mode alone.
constexpr std::uint32_t kClearRasterMode = 5;
constexpr std::uint32_t kKernelDispatchWidth = 2;
constexpr std::uint32_t kWholeClearFlush = 0x00105021;
constexpr std::uint32_t kKernelClearFlush = 0x00105000;
// This mask and the fast depth mask share no bit, and together they make up the general depth
// mask: 0x7D | 0x02 = 0x7F.
constexpr std::uint32_t kColourStateDirty = 0x7D;
constexpr std::uint32_t kFastDepthStateDirty = 0x02;
constexpr std::uint32_t kGeneralDepthStateDirty = 0x7F;
// DW1 bit 22 of the depth-buffer packet.
constexpr std::uint32_t kHierarchicalDepthEnable = 1u << 22;
constexpr std::uint32_t kCompressedClearMode = 5;
constexpr std::uint32_t kCapabilityWholeClearBit = 1u << 31;

struct Extent {
    std::uint32_t width = 1;
    std::uint32_t height = 1;
};

// Each extent is halved once per mip and never drops below 1: 1920 x 1080 at mip 3 is 240 x 135.
// Shifting a 32-bit value by 32 or more is undefined in C++, hence the test on the mip.
Extent LevelOf(std::uint32_t width, std::uint32_t height, std::uint32_t mip)
{
    const auto shifted = [mip](std::uint32_t v) { return mip < 32 ? std::max(v >> mip, 1u) : 1u; };
    return {shifted(width), shifted(height)};
}

// The view's level as render targets give it: level-0 extents in DW2, the mip in DW5 bits 3:0.
Extent SurfaceLevel(const SurfaceState& view)
{
    // The surface state stores extents minus one, so 1 is added before the shift.
    return LevelOf(GetSurfaceField(view, F::Width) + 1, GetSurfaceField(view, F::Height) + 1,
                   GetSurfaceField(view, F::MipCount));
}

// Tells whether the rectangle misses part of the level. One that reaches beyond the level misses
// nothing. Widening to 64 bits keeps the comparison signed, so a negative right or bottom edge
// isn't taken for a huge one.
bool LeavesOutAnEdge(const BlitRect& r, Extent level)
{
    return r.left > 0 || r.top > 0 || r.right < static_cast<std::int64_t>(level.width) ||
           r.bottom < static_cast<std::int64_t>(level.height);
}

// Rectangles that a count promises must be there.
const BlitRect* RectsOf(std::uint32_t count, const void* rects)
{
    if (count != 0 && rects == nullptr) {
        Throw(E_INVALIDARG);
    }
    // With a count of 0 the pointer is dropped, so later code sees null whatever the caller
    // passed.
    return count != 0 ? static_cast<const BlitRect*>(rects) : nullptr;
}

// The result depends on the view's format, and both render target paths take the converted words,
// not the floats.
void ConvertColour(const SurfaceState& view, const float (&colour)[4], std::uint32_t (&converted)[4])
{
    const std::uint32_t format = GetSurfaceField(view, F::Format);
    for (unsigned i = 0; i < 4; ++i) {
        converted[i] = ConvertClearColorComponent(format, colour[i]);
    }
}

// Decides whether a render target clear may take the whole-view path. Each test can only rule it
// out, and the kernel path then does the work, so a new restriction can be added here without
// touching the callers.
bool WholeViewAllowed(List& list, const RenderTargetDescriptor& view, const std::uint32_t (&converted)[4],
                      std::uint32_t rectCount, const BlitRect* rects)
{
    const AdapterSwitches& switches = list.GetAdapter().Switches();
    const std::uint32_t auxMode = GetSurfaceField(view.state, F::AuxMode);
    // Mode 5 is avoided only if the switch is on and the adapter also reports the capability bit;
    // either one alone changes nothing.
    const bool avoidMode5 = switches.wholeClearAvoidsMode5 && (switches.capabilityWord & kCapabilityWholeClearBit) != 0;
    // No rectangle means the whole view. The first rectangle is read only when the count is
    // exactly 1, so a null array with a count of 0 is never touched.
    if (rectCount >= 2 || (rectCount == 1 && LeavesOutAnEdge(rects[0], SurfaceLevel(view.state)))) {
        return false;
    }
    if (auxMode != 1 && auxMode != kCompressedClearMode) {
        return false;
    }
    if (list.State().predicationActive != 0 || view.compression == 0) {
        return false;
    }
    if (avoidMode5 && auxMode == kCompressedClearMode) {
        return false;
    }
    // Without a clear colour buffer the whole-view path passes no colour of its own, so the colour
    // must already stand in dwords 12 to 15 of the surface state. The match is bit for bit, and
    // one differing component sends the clear to the kernel path.
    if (view.clearColorBuffer == 0) {
        for (unsigned i = 0; i < 4; ++i) {
            if (converted[i] != view.state.dw[12 + i]) {
                return false;
            }
        }
        return true;
    }
    // With a clear colour buffer any colour will do, since the op carries it, but the view must be
    // marked as covering the whole resource.
    return view.wholeResource != 0;
}

// The op keeps pointers to the view and the rectangles, not copies, so both must outlive the
// InvokeBlit call that reads them.
template <typename Op>
void SetKernelClearHead(Op& op, List& list, const SurfaceState& view, const BlitRect* rects, std::uint32_t count)
{
    SetBlitHead(op, list, 1);
    op.rasterModeIndex = kClearRasterMode;
    op.rects = rects;
    op.rectCount = count;
    op.surfaceState = &view;
}

// What both depth clears take of the call and the view (the view's packets live as long as the call).
template <typename Op>
void FillDepthClear(Op& op, const DepthStencilDescriptor& view, std::uint32_t flags, std::uint8_t stencil,
                    std::uint32_t rectCount, const BlitRect* rects, float depth)
{
    // The depth travels as its raw float bits, not as a converted integer: 1.0 becomes 0x3F800000.
    op.clearDepth = std::bit_cast<std::uint32_t>(depth);
    op.stencilClearValue = stencil;
    op.clearFlags = flags;
    op.sampleCount = view.sampleCount;
    op.rectCount = rectCount;
    op.rects = rects;
    op.depthBufferPacket = view.depthBuffer;
    op.hizPacket = view.hierarchicalDepth;
    op.stencilPacket = view.stencilBuffer;
}

// Shared body of the integer and float clears, which differ only in op type, value type and copy
// pair. The blit mode comes first because the op is set up against the list in that mode, and
// completion is emitted only after the blit is recorded.
template <typename Op, typename Values, typename Pair>
void ClearUnorderedAccessView(List& list, const SurfaceState& view, const Values& values, const BlitRect* rects,
                              std::uint32_t count, const Pair& pair)
{
    list.SwitchPipelineMode(PipelineMode::Blit);
    Op op;
    SetKernelClearHead(op, list, view, rects, count);
    std::copy(std::begin(values), std::end(values), op.values);
    InvokeBlit(list, op, pair, {.dispatchWidth = kKernelDispatchWidth});
    EmitUavClearCompletion(list);
    MarkStateDirty(list, kColourStateDirty);
}

// Common front of both unordered access entry points; the member pointer picks the typed clear.
// The resource handle is only checked for presence, since the view comes from the CPU descriptor.
template <typename Values>
void UavClearBody(List& list, pd::D3D12DDI_CPU_DESCRIPTOR_HANDLE cpu, pd::D3D12DDI_HRESOURCE resource,
                  const Values* values, std::uint32_t rectCount, const void* rects,
                  void (List::*clear)(const SurfaceState&, const Values (&)[4], const BlitRect*, std::uint32_t))
{
    if (resource.pDrvPrivate == nullptr || values == nullptr) {
        Throw(E_INVALIDARG);
    }
    const BlitRect* given = RectsOf(rectCount, rects);
    const SurfaceState view = DescriptorReads(list.GetDevice()).UnorderedAccess(cpu.ptr);
    FlushPendingTransitions(list);
    // A single rectangle that covers the view is turned into no rectangle, so the clear below
    // treats it as a whole-view clear.
    if (rectCount == 1 && !IsPartialViewRect(view, rectCount, given)) {
        rectCount = 0;
        given = nullptr;
    }
    // The clear methods take a reference to an array of four, which a plain pointer cannot bind
    // to, so the values are copied into one.
    Values copy[4];
    std::copy(values, values + 4, copy);
    (list.*clear)(view, copy, given, rectCount);
}

}  // namespace

// No rectangle is never partial, and two or more always count as partial, even if together they
// cover the view. Only a single rectangle is measured against the view.
bool IsPartialViewRect(const SurfaceState& view, std::uint32_t rectCount, const BlitRect* rects)
{
    if (rectCount != 1) {
        return rectCount != 0;
    }
    Extent level = SurfaceLevel(view);
    if (GetSurfaceField(view, F::Type) == static_cast<std::uint32_t>(SurfaceType::Buffer)) {
        // A buffer view spreads its element count minus one over three fields: width from bit 0,
        // height from bit 7 and depth from bit 21. For 1000 elements the stored 999 is width 103
        // and height 7, since 7 * 128 + 103 = 999.
        const std::uint32_t count = (GetSurfaceField(view, F::Width) | GetSurfaceField(view, F::Height) << 7 |
                                     GetSurfaceField(view, F::Depth) << 21) +
                                    1;
        // A raw buffer counts bytes while its rectangles are measured in dwords, so 4096 bytes
        // make a level 1024 wide and 1 high.
        const bool raw = GetSurfaceField(view, F::Format) == kRawBufferSurfaceFormat;
        level = {raw ? count / 4 : count, 1};
    }
    return LeavesOutAnEdge(rects[0], level);
}

void List::ClearRenderTargetView(const RenderTargetDescriptor& view, const float (&colour)[4], std::uint32_t rectCount,
                                 const BlitRect* rects)
{
    FlushPendingTransitions(*this);
    std::uint32_t converted[4];
    // Converted before the choice of path, because the choice compares these words with the ones
    // in the surface state.
    ConvertColour(view.state, colour, converted);
    if (!WholeViewAllowed(*this, view, converted, rectCount, rects)) {
        ClearRenderTargetViewKernel(view, converted, rectCount, rects);
        return;
    }
    SwitchPipelineMode(PipelineMode::Blit);
    WholeRenderTargetClearOp op;
    op.surfaceState = &view.state;
    // The new colour goes into the op together with the buffer address, and deferred packets are
    // flagged as pending on the list. Without such a buffer the colour is known to match the
    // surface state, so neither is needed.
    if (view.clearColorBuffer != 0) {
        op.clearColorAddress = view.clearColorBuffer;
        std::copy(std::begin(converted), std::end(converted), op.clearColor);
        FixedFunction().deferredPacketsPending = 1;
    }
    ClearRenderTargetViewWhole(op);
}

// Expects the caller to have switched to blit mode and filled in the surface state and any clear
// colour; only the head and raster mode are added here.
void List::ClearRenderTargetViewWhole(WholeRenderTargetClearOp& op)
{
    SetBlitHead(op, *this, 0);
    op.rasterModeIndex = kClearRasterMode;
    InvokeBlit(*this, op, ListClearCopyPairs().wholeRenderTargetClear, {});
    // The flush follows the blit in the command buffer, so it acts on what the clear has written.
    EmitFlush(CurrentCommandBuffer(), kWholeClearFlush, device_->BufferSet().GpuAddress(), 0);
    MarkStateDirty(*this, kColourStateDirty);
}

// Takes colours already converted for the view's format, and rectangles that may cover only part
// of it.
void List::ClearRenderTargetViewKernel(const RenderTargetDescriptor& view, const std::uint32_t (&colour)[4],
                                       std::uint32_t rectCount, const BlitRect* rects)
{
    const SurfaceState state = view.state;
    SwitchPipelineMode(PipelineMode::Blit);
    RenderTargetClearOp op;
    SetBlitHead(op, *this, 1);
    op.rasterModeIndex = kClearRasterMode;
    std::copy(std::begin(colour), std::end(colour), op.clearColor);
    op.clearColorAddress = view.clearColorBuffer;
    op.rectCount = rectCount;
    op.rects = rects;
    op.surfaceState = &state;
    // The callback reads the surface-state chunk at the time InvokeBlit calls it, not before the
    // call, so the base address belongs to the chunk current at that point. If there is none, the
    // op keeps its initial base.
    InvokeBlit(*this, op, ListClearCopyPairs().renderTargetClearKernel, {.dispatchWidth = kKernelDispatchWidth},
               [this](RenderTargetClearOp& filled, const BlitMemory&) {
                   if (const CommandBufferNode* chunk = SurfaceStates().Current()) {
                       filled.surfaceStateBase = chunk->GpuAddress();
                   }
               });
    EmitFlush(CurrentCommandBuffer(), kKernelClearFlush, device_->BufferSet().GpuAddress(), 0);
    MarkStateDirty(*this, kColourStateDirty);
}

void List::ClearDepthStencilView(const DepthStencilDescriptor& view, std::uint32_t flags, std::uint8_t stencil,
                                 std::uint32_t rectCount, const BlitRect* rects, float depth)
{
    FlushPendingTransitions(*this);
    // The fast path needs hierarchical depth enabled in the view's packet and at most one
    // rectangle; the tests below can only withdraw it.
    bool fast = rectCount < 2 && (view.depthBuffer[1] & kHierarchicalDepthEnable) != 0;
    if (fast && rectCount == 1) {
        // Dword 4 holds the mip in bits 3:0, the width minus one in bits 17:4 and the height minus
        // one from bit 18. A 1024 x 768 surface at mip 1 gives a level of 512 x 384.
        const std::uint32_t dw4 = view.depthBuffer[4];
        const Extent level = LevelOf(((dw4 >> 4) & 0x3FFF) + 1, (dw4 >> 18) + 1, dw4 & 0xF);
        const BlitRect& r = rects[0];
        fast = level.width <= static_cast<std::uint32_t>(r.right) - static_cast<std::uint32_t>(r.left) &&
               level.height <= static_cast<std::uint32_t>(r.bottom) - static_cast<std::uint32_t>(r.top);
    }
    // An ordered comparison: a NaN depth never equals the optimized one.
    fast = fast && depth == std::bit_cast<float>(view.clearValue.value[0]);
    // The depth must equal the view's own clear value, compared as floats, so -0.0 matches 0.0.
    // Any other depth takes the general path.
    if (fast) {
        ClearDepthStencilViewFast(view, flags, stencil, rectCount, rects, depth);
    } else {
        ClearDepthStencilViewGeneral(view, flags, stencil, rectCount, rects, depth);
    }
}

std::uint32_t List::ClearDepthStencilViewFast(const DepthStencilDescriptor& view, std::uint32_t flags,
                                              std::uint8_t stencil, std::uint32_t rectCount, const BlitRect* rects,
                                              float depth)
{
    SwitchPipelineMode(PipelineMode::Blit);
    FastDepthClearOp op;
    // The head's last argument follows the list's predication here, while the general depth clear
    // always passes 1.
    SetBlitHead(op, *this, State().predicationActive != 0 ? 1 : 0);
    FillDepthClear(op, view, flags, stencil, rectCount, rects, depth);
    // The dirty mask goes in with the blit options, so unlike the colour clears there is no
    // separate MarkStateDirty call.
    return InvokeBlit(*this, op, ListClearCopyPairs().fastDepthClear, {.stateDirty = kFastDepthStateDirty});
}

// Takes any depth and any number of rectangles, and marks more state dirty than the fast clear
// does. It returns InvokeBlit's result, which ClearDepthStencilView ignores.
std::uint32_t List::ClearDepthStencilViewGeneral(const DepthStencilDescriptor& view, std::uint32_t flags,
                                                 std::uint8_t stencil, std::uint32_t rectCount, const BlitRect* rects,
                                                 float depth)
{
    SwitchPipelineMode(PipelineMode::Blit);
    DepthStencilClearOp op;
    SetBlitHead(op, *this, 1);
    FillDepthClear(op, view, flags, stencil, rectCount, rects, depth);
    // The clear parameters carry the clear depth: the hierarchical-depth buffer's clear value.
    op.clearParamsDepth = op.clearDepth;
    return InvokeBlit(*this, op, ListClearCopyPairs().depthStencilClear, {.stateDirty = kGeneralDepthStateDirty});
}

// The parameter order, rectangles before their count, must stay the same as in the float version,
// because UavClearBody calls both through one member pointer type.
void List::ClearUnorderedAccessViewUint(const SurfaceState& view, const std::uint32_t (&values)[4],
                                        const BlitRect* rects, std::uint32_t rectCount)
{
    ClearUnorderedAccessView<UavClearUintOp>(*this, view, values, rects, rectCount, ListClearCopyPairs().uavClearUint);
}

void List::ClearUnorderedAccessViewFloat(const SurfaceState& view, const float (&values)[4], const BlitRect* rects,
                                         std::uint32_t rectCount)
{
    ClearUnorderedAccessView<UavClearFloatOp>(*this, view, values, rects, rectCount,
                                              ListClearCopyPairs().uavClearFloat);
}

// The GPU descriptor handle is left unnamed and unused; the view is read through the CPU handle.
void DdiClearUnorderedAccessViewUint(CommandListRyl9& list, pd::D3D12DDI_GPU_DESCRIPTOR_HANDLE,
                                     pd::D3D12DDI_CPU_DESCRIPTOR_HANDLE cpu, pd::D3D12DDI_HRESOURCE resource,
                                     const std::uint32_t* values, std::uint32_t rectCount, const void* rects)
{
    UavClearBody(list, cpu, resource, values, rectCount, rects, &List::ClearUnorderedAccessViewUint);
}

void DdiClearUnorderedAccessViewFloat(CommandListRyl9& list, pd::D3D12DDI_GPU_DESCRIPTOR_HANDLE,
                                      pd::D3D12DDI_CPU_DESCRIPTOR_HANDLE cpu, pd::D3D12DDI_HRESOURCE resource,
                                      const float* values, std::uint32_t rectCount, const void* rects)
{
    UavClearBody(list, cpu, resource, values, rectCount, rects, &List::ClearUnorderedAccessViewFloat);
}

void DdiClearRenderTargetView(CommandListRyl9& list, pd::D3D12DDI_CPU_DESCRIPTOR_HANDLE view, const float* colour,
                              std::uint32_t rectCount, const void* rects)
{
    // The checks and the descriptor read come before any call on the list, so a call that throws
    // here has recorded nothing.
    if (colour == nullptr) {
        Throw(E_INVALIDARG);
    }
    const BlitRect* given = RectsOf(rectCount, rects);
    const RenderTargetDescriptor record = DescriptorReads(list.GetDevice()).RenderTarget(view.ptr);
    // Gives the list's method the array of four that its reference parameter requires.
    const float copy[4] = {colour[0], colour[1], colour[2], colour[3]};
    list.ClearRenderTargetView(record, copy, rectCount, given);
}

void DdiClearDepthStencilView(CommandListRyl9& list, pd::D3D12DDI_CPU_DESCRIPTOR_HANDLE view, std::uint32_t flags,
                              float depth, std::uint8_t stencil, std::uint32_t rectCount, const void* rects)
{
    const BlitRect* given = RectsOf(rectCount, rects);
    const DepthStencilDescriptor record = DescriptorReads(list.GetDevice()).DepthStencil(view.ptr);
    // The depth moves from before the stencil value to the end of the argument list, so take care
    // when changing either signature.
    list.ClearDepthStencilView(record, flags, stencil, rectCount, given, depth);
}

}  // namespace VANTO
