// Viewports and scissor rectangles: records in dynamic state, pointed at by pointer packets in the 3D
// command buffer. Scissors set by the application wait for the next draw.
#include "commands/CommandList.h"
#include "commands/DynamicState.h"
#include "commands/FixedFunctionState.h"
#include "commands/PacketWriters.h"
#include "core/Exception.h"
#include "entry/Adapter.h"
#include "pipeline/PipelineState.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace VANTO {

namespace {

using List = CommandListRyl9;
namespace pd = platform::ddi;

// A list has only its base binding record, which writes the whole arrays.
constexpr std::uint32_t kRecordsWritten = kMaxViewports;
// 16 dwords are 64 bytes, which is why the pointer to these records is masked with 63 and the
// others with 31.
constexpr std::uint32_t kClipViewportDwords = 16;
constexpr std::uint32_t kDepthRangeBytes = 8;
constexpr std::uint32_t kScissorBytes = 8;
constexpr std::uint32_t kRecordAlignment = 32;
constexpr float kGuardBand = 32768.0f;
constexpr std::int32_t kMaxScissorCoordinate = 16383;
// Both minimum coordinates are 16383. With the maximum dword left at 0, the minimum lies beyond
// the maximum and the rectangle covers nothing.
constexpr std::uint32_t kEmptyScissor = 0x3FFF3FFF;
constexpr std::uint8_t kClampExemptScissors = 1u << 2;

std::uint32_t Bits(float f) { return std::bit_cast<std::uint32_t>(f); }

// The truncated edge as an extent: negative edges count as 0.
std::uint32_t Extent(float edge)
{
    // Written as a negated comparison so that NaN also ends up as 0.
    if (!(edge > 0.0f)) {
        return 0;
    }
    // 4294967040 is the largest float below 2^32. Converting anything above the 32-bit range would
    // be undefined, so larger edges stop at the same value, 0xFFFFFF00.
    return edge >= 4294967040.0f ? 0xFFFFFF00u : static_cast<std::uint32_t>(edge);
}

std::uint32_t PointerLow(const ReservedSpace& record, std::uint32_t mask)
{
    // Keeps the low 32 bits of the address and clears the bits under mask, which are not part of
    // the pointer field.
    return static_cast<std::uint32_t>(record.gpuAddress) & ~mask;
}

// Depth testing without depth writes, in the last depth-stencil state packet: DW1 bit 3 set, bit 1 clear.
bool DepthTestsOnly(List& list)
{
    const std::optional<ReservedSpace>& packet = list.State().depthStencilState;
    if (!packet || packet->cpuAddress == nullptr) {
        return false;
    }
    const std::uint32_t dw1 = packet->Dwords()[1];
    return (dw1 & 0x2) == 0 && (dw1 & 0x8) != 0;
}

// Fills a record that the caller has already zeroed and given guard-band defaults. For a viewport
// at 0,0 of 1920x1080, the scales are 960 and -540, the centre is 960,540 and the inclusive edges
// are 0 to 1919 and 0 to 1079.
void EncodeClipViewport(std::uint32_t* dw, pd::D3D12DDI_VIEWPORT v)
{
    const float x = v.TopLeftX;
    const float y = v.TopLeftY;
    const float w = v.Width;
    const float h = v.Height;
    const float m00 = w * 0.5f;
    const float m11 = h * -0.5f;
    const float m30 = x + w * 0.5f;
    const float m31 = y + h * 0.5f;
    dw[0] = Bits(m00);
    dw[1] = Bits(m11);
    dw[2] = Bits(v.MaxDepth - v.MinDepth);
    dw[3] = Bits(m30);
    dw[4] = Bits(m31);
    dw[5] = Bits(v.MinDepth);
    dw[12] = Bits(x);
    dw[13] = Bits(x + w - 1.0f);
    dw[14] = Bits(h >= 0.0f ? y : y + h);
    // A negative height means y is the lower edge: y = 1080 with h = -1080 gives the same 0 to
    // 1079 as the upright viewport.
    dw[15] = Bits(h >= 0.0f ? y + h - 1.0f : y - 1.0f);
    // A zero width or height would divide by zero below, so such a viewport keeps the caller's -1
    // to 1 guard band.
    if (w != 0.0f && h != 0.0f) {
        // d is minus half the absolute height for either sign of h, so dw[10] stays the lower
        // bound and dw[11] the upper. For 1920x1080 at 0,0 the bounds are about -33.1 to 33.1
        // across and -59.7 to 59.7 down.
        const float d = h >= 0.0f ? m11 : -m11;
        dw[9] = Bits((kGuardBand - m30) / m00);
        dw[8] = Bits(-(kGuardBand - m30) / m00);
        dw[10] = Bits((kGuardBand - m31) / d);
        dw[11] = Bits(-(kGuardBand - m31) / d);
    }
}

bool ScissorIsEmpty(const pd::D3D12DDI_RECT& r)
{
    return !(r.right >= 0 && r.left <= kMaxScissorCoordinate && r.right > r.left && r.bottom >= 0 &&
             r.top <= kMaxScissorCoordinate && r.bottom > r.top);
}

// Takes the largest right and bottom edge of the saved rectangles, so the clamp can tell with two
// comparisons whether any of them reaches past the target. Must run again whenever the saved
// rectangles change.
void RecomputeScissorExtent(FixedFunctionState& fixed)
{
    fixed.scissorExtent[0] = 0;
    fixed.scissorExtent[1] = 0;
    for (std::uint32_t i = 0; i < fixed.scissorCount; ++i) {
        fixed.scissorExtent[0] = std::max(fixed.scissorExtent[0], fixed.scissors[i].right);
        fixed.scissorExtent[1] = std::max(fixed.scissorExtent[1], fixed.scissors[i].bottom);
    }
}

// (field + 1) >> mip, at least 1.
std::uint32_t MipExtent(std::uint32_t field, std::uint32_t mip)
{
    // The mask drops neighbouring fields, so callers may pass a dword that is only shifted. A
    // field of 1919 at mip 1 gives 1920 >> 1 = 960.
    return std::max<std::uint32_t>(((field & 0x3FFF) + 1) >> mip, 1);
}

// The render-target extent: the depth-stencil view's, else the first bound render target's.
SurfaceExtent RenderTargetExtent(const FixedFunctionState& fixed)
{
    if (fixed.depthStencilPresent != 0) {
        // This dword packs the mip level in bits 0-3, width minus 1 in bits 4-17 and height minus
        // 1 in bits 18-31.
        const std::uint32_t dw = fixed.depthStencil.depthBuffer[4];
        return {MipExtent(dw >> 4, dw & 0xF), MipExtent(dw >> 18, dw & 0xF)};
    }
    for (unsigned slot = 0; slot < kRenderTargetBindingSlots; ++slot) {
        RenderTargetDescriptor target{};
        std::memcpy(&target, fixed.renderTargets.data() + slot * kRenderTargetRecordBytes, kRenderTargetRecordBytes);
        // Slots may have gaps, so the search goes on past unbound ones.
        if (target.resource != nullptr) {
            const std::uint32_t mip = target.state.dw[5] & 0xF;
            return {MipExtent(target.state.dw[2], mip), MipExtent(target.state.dw[2] >> 16, mip)};
        }
    }
    return {};
}

// The call's array: refused past the saved array's size; outside a replay it becomes the saved copy
// (zeros for a null pointer).
template <typename T>
const T* SaveArray(List& list, std::uint32_t count, const void* array, std::array<T, kMaxViewports>& saved,
                   std::uint32_t& savedCount)
{
    list.RequireRecording();
    // Checked before anything is saved: a larger count would overrun the saved array, and a
    // refused call leaves the saved state as it was.
    if (count > kMaxViewports) {
        Throw(E_INVALIDARG);
    }
    const auto* given = static_cast<const T*>(array);
    // A replay leaves the saved copy alone. The result is the caller's own pointer either way, so
    // it can be null even with a nonzero count.
    if (list.FixedFunction().replaying == 0) {
        saved = {};
        if (given != nullptr) {
            std::copy_n(given, count, saved.begin());
        }
        savedCount = count;
    }
    return given;
}

}  // namespace

// Gives the size without applying the mip level, unlike RenderTargetExtent; the fields store size
// minus 1, so 1919 means 1920.
SurfaceExtent DepthBufferExtent(const FixedFunctionState& fixed)
{
    if (fixed.depthStencilPresent == 0) {
        return {};
    }
    const std::uint32_t dw = fixed.depthStencil.depthBuffer[4];
    return {((dw >> 4) & 0x3FFF) + 1, ((dw >> 18) & 0x3FFF) + 1};
}

void EncodeClipViewports(List& list, std::uint32_t* records, std::uint32_t recordCount, std::uint32_t count,
                         const pd::D3D12DDI_VIEWPORT* viewports, bool clamp)
{
    FixedFunctionState& fixed = list.FixedFunction();
    const bool trackExtent = list.GetAdapter().Setting(46, 6);
    const SurfaceExtent depth = DepthBufferExtent(fixed);
    // Viewports are cut to the depth buffer only on request, while depth is tested but not
    // written, and when the buffer is at least 2x2.
    const bool fitToDepth = clamp && DepthTestsOnly(list) && depth.width >= 2 && depth.height >= 2;
    for (std::uint32_t i = 0; i < recordCount; ++i) {
        std::uint32_t* dw = records + kClipViewportDwords * i;
        std::memset(dw, 0, kClipViewportDwords * sizeof *dw);
        // Defaults for records past count and for viewports without area: a guard band of -1 to 1,
        // everything else 0.
        dw[8] = Bits(-1.0f);
        dw[9] = Bits(1.0f);
        dw[10] = Bits(-1.0f);
        dw[11] = Bits(1.0f);
        if (i >= count || viewports == nullptr) {
            continue;
        }
        pd::D3D12DDI_VIEWPORT v = viewports[i];
        // Measured before the fit below, so the extent reflects the viewport as given. It only
        // grows here; EncodeViewports resets it first.
        if (trackExtent) {
            fixed.viewportExtent[0] = std::max(fixed.viewportExtent[0], Extent(v.TopLeftX + v.Width));
            fixed.viewportExtent[1] = std::max(fixed.viewportExtent[1], Extent(v.TopLeftY + v.Height));
        }
        if (fitToDepth) {
            const auto width = static_cast<float>(depth.width);
            const auto height = static_cast<float>(depth.height);
            if (v.TopLeftX + v.Width > width) {
                // With a depth buffer 1024 wide, x = 100 and width 1000 end at 1100, so the width
                // becomes 924. A viewport starting at or beyond 1024 gets width 0 and keeps the
                // default guard band.
                v.Width = v.TopLeftX < width ? width - v.TopLeftX : 0.0f;
            }
            if (v.TopLeftY + v.Height > height) {
                v.Height = v.TopLeftY < height ? height - v.TopLeftY : 0.0f;
            }
        }
        EncodeClipViewport(dw, v);
    }
}

void EncodeViewports(List& list, std::uint32_t count, const pd::D3D12DDI_VIEWPORT* viewports, bool clamp)
{
    FixedFunctionState& fixed = list.FixedFunction();
    fixed.viewportExtent[0] = 0;
    fixed.viewportExtent[1] = 0;
    CommandBuffer& buffer = list.ModeBuffer(PipelineMode::ThreeD);
    StateBuffer& dynamic = list.DynamicStateBuffer();

    const ReservedSpace clip = AllocateDynamicStateSpace(dynamic, kRecordsWritten * kClipViewportDwords * 4);
    EncodeClipViewports(list, clip.Dwords(), kRecordsWritten, count, viewports, clamp);
    EmitPacket(buffer, Packet::SfClipViewportPointers)[1] = PointerLow(clip, 63);

    const ReservedSpace depth = dynamic.ReserveAligned(kRecordsWritten * kDepthRangeBytes, kRecordAlignment);
    for (std::uint32_t i = 0; i < kRecordsWritten; ++i) {
        const bool given = i < count && viewports != nullptr;
        // Records without a viewport get the full depth range, 0 to 1.
        const float range[2] = {given ? viewports[i].MinDepth : 0.0f, given ? viewports[i].MaxDepth : 1.0f};
        std::memcpy(depth.cpuAddress + kDepthRangeBytes * i, range, sizeof range);
    }
    EmitPacket(buffer, Packet::CcViewportPointers)[1] = PointerLow(depth, 31);
}

void EncodeScissorRects(List& list, std::uint32_t count, const pd::D3D12DDI_RECT* rects)
{
    const ReservedSpace records =
        list.DynamicStateBuffer().ReserveAligned(kRecordsWritten * kScissorBytes, kRecordAlignment);
    std::uint32_t* dw = records.Dwords();
    std::memset(dw, 0, kRecordsWritten * kScissorBytes);
    for (std::uint32_t i = 0; i < count && i < kRecordsWritten; ++i) {
        // A null array yields all-zero rectangles, which count as empty and are written as
        // kEmptyScissor.
        const pd::D3D12DDI_RECT r = rects != nullptr ? rects[i] : pd::D3D12DDI_RECT{};
        if (ScissorIsEmpty(r)) {
            dw[2 * i] = kEmptyScissor;
            continue;
        }
        const auto xmin = static_cast<std::uint32_t>(std::max(r.left, 0));
        const auto ymin = static_cast<std::uint32_t>(std::max(r.top, 0));
        // The API's right and bottom are exclusive, the record's are inclusive. The rectangle
        // 10,20 to 110,220 becomes 0x0014000A and 0x00DB006D, that is 10,20 to 109,219.
        const auto xmax = static_cast<std::uint32_t>(std::min(std::max(r.right - 1, 0), kMaxScissorCoordinate));
        const auto ymax = static_cast<std::uint32_t>(std::min(std::max(r.bottom - 1, 0), kMaxScissorCoordinate));
        dw[2 * i] = ymin << 16 | xmin;
        dw[2 * i + 1] = ymax << 16 | xmax;
    }
    EmitPacket(list.ModeBuffer(PipelineMode::ThreeD), Packet::ScissorStatePointers)[1] = PointerLow(records, 31);
}

// Writes the saved scissors cut to the render target, but only if one reaches past it.
// scissorsClamped tells the caller the outcome: 1 means they are already written, 0 means nothing
// was emitted and the caller still has to write them.
void ClampScissorsToRenderTarget(List& list)
{
    FixedFunctionState& fixed = list.FixedFunction();
    const PipelineState* pipeline = list.Binding().graphics;
    if (pipeline != nullptr && (pipeline->clampExemptFlags & kClampExemptScissors) != 0) {
        fixed.scissorsClamped = 0;
        return;
    }
    const SurfaceExtent target = RenderTargetExtent(fixed);
    const auto width = static_cast<std::int32_t>(target.width);
    const auto height = static_cast<std::int32_t>(target.height);
    // An extent of 0 means no target is known, and cutting to it would empty every scissor.
    if (width == 0 || height == 0 || (width >= fixed.scissorExtent[0] && height >= fixed.scissorExtent[1])) {
        fixed.scissorsClamped = 0;
        return;
    }
    // Works on a copy so the saved rectangles keep the application's values, and a later, larger
    // target is clamped from those. For a 1280x720 target, an edge pair of 1920,1080 becomes
    // 1280,720.
    std::array<pd::D3D12DDI_RECT, kMaxViewports> clamped = fixed.scissors;
    for (std::uint32_t i = 0; i < fixed.scissorCount; ++i) {
        clamped[i].right = std::min(clamped[i].right, width);
        clamped[i].bottom = std::min(clamped[i].bottom, height);
    }
    list.ModeBuffer(PipelineMode::ThreeD).Reserve(0, kScissorBytes);
    EncodeScissorRects(list, fixed.scissorCount, clamped.data());
    // The scissors are now in the command buffer, so they no longer wait for the next draw.
    fixed.stateRestoreMask &= ~restore_bit::kScissors;
    fixed.scissorsClamped = 1;
}

void DdiRsSetViewports(List& list, std::uint32_t count, const void* viewports)
{
    const auto* given = SaveArray(list, count, viewports, list.FixedFunction().viewports,
                                  list.FixedFunction().viewportCount);
    FixedFunctionState& fixed = list.FixedFunction();
    // Sized for two packets because EncodeViewports emits two pointers, one for the clip records
    // and one for the depth ranges.
    list.ModeBuffer(PipelineMode::ThreeD).Reserve(0, 2 * PacketBytes(Packet::SfClipViewportPointers));
    EncodeViewports(list, count, given, false);
    fixed.stateRestoreMask &= ~restore_bit::kViewports;
}

void DdiRsSetScissorRects(List& list, std::uint32_t count, const void* rects)
{
    const auto* given =
        SaveArray(list, count, rects, list.FixedFunction().scissors, list.FixedFunction().scissorCount);
    FixedFunctionState& fixed = list.FixedFunction();
    // Outside a replay the call only saves and marks the rectangles, since the clamp depends on
    // the pipeline and render target, which may still change before the draw.
    if (count > 0 && fixed.replaying == 0) {
        fixed.stateRestoreMask |= restore_bit::kScissors;
        RecomputeScissorExtent(fixed);
        return;
    }
    if (count > 0) {
        ClampScissorsToRenderTarget(list);
        // The clamp has already written the rectangles; writing the given ones after it would
        // replace the clamped pointer.
        if (fixed.scissorsClamped != 0) {
            return;
        }
    }
    // Reached with a count of 0, or in a replay that needed no clamp.
    list.ModeBuffer(PipelineMode::ThreeD).Reserve(0, kScissorBytes);
    EncodeScissorRects(list, count, given);
    fixed.stateRestoreMask &= ~restore_bit::kScissors;
}

}  // namespace VANTO
