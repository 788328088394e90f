// Bundles: command lists of type 1 that encode nothing. Each call the runtime sends through the bundle
// table is recorded as a call of the same slot's entry in the adapter's copy of the direct table, with
// copies of the argument data it points at; ExecuteBundle on a direct list replays the calls in order
// with that list's handle, so they are encoded there as if the application had made them.
#pragma once

#include "commands/CommandListFwd.h"
#include "commands/RecordedCalls.h"
#include "platform/ddi/DdiHandles.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace VANTO {

// The direct-table entry a bundle records for a slot.
platform::ddi::DdiFunction DirectEntry(const CommandListRyl9& bundle, unsigned slot);
// Only a bundle records; a list of another type ignores the call.
bool IsBundle(const CommandListRyl9& list);
void RecordCall(CommandListRyl9& bundle, const RecordedCall& call, std::unique_ptr<CopiedArguments> copies = {});

// The slots whose arguments are values only.
template <unsigned Slot>
struct RecordPlainFn {
    template <typename... A>
    void operator()(CommandListRyl9& bundle, A... args) const
    {
        if (IsBundle(bundle)) {
            RecordCall(bundle, RecordedCall::Bind(DirectEntry(bundle, Slot), args...));
        }
    }
};
template <unsigned Slot>
inline constexpr RecordPlainFn<Slot> RecordPlain{};

// The slots whose pointers are replaced by the bundle's own copies (null stays null).
void RecordRsSetViewports(CommandListRyl9& bundle, std::uint32_t count, const void* viewports);
void RecordRsSetScissorRects(CommandListRyl9& bundle, std::uint32_t count, const void* rects);
void RecordOmSetBlendFactor(CommandListRyl9& bundle, const float* factor);
void RecordSetComputeRoot32BitConstants(CommandListRyl9& bundle, std::uint32_t index, std::uint32_t count,
                                        const void* values, std::uint32_t destOffset);
void RecordSetGraphicsRoot32BitConstants(CommandListRyl9& bundle, std::uint32_t index, std::uint32_t count,
                                         const void* values, std::uint32_t destOffset);
void RecordIaSetIndexBuffer(CommandListRyl9& bundle, const void* view);
void RecordIaSetVertexBuffers(CommandListRyl9& bundle, std::uint32_t startSlot, std::uint32_t count,
                              const void* views);
void RecordSoSetTargets(CommandListRyl9& bundle, std::uint32_t startSlot, std::uint32_t count, const void* views);
void RecordOmSetRenderTargets(CommandListRyl9& bundle, std::uint32_t count,
                              const platform::ddi::D3D12DDI_CPU_DESCRIPTOR_HANDLE* targets, std::uint32_t singleRange,
                              const platform::ddi::D3D12DDI_CPU_DESCRIPTOR_HANDLE* depthStencil);
void RecordSetSamplePositions(CommandListRyl9& bundle, std::uint32_t samplesPerPixel, std::uint32_t pixels,
                              const void* positions);
void RecordWriteBufferImmediate(CommandListRyl9& bundle, std::uint32_t count, const void* parameters,
                                const std::uint32_t* modes);
void RecordExecuteMetaCommand(CommandListRyl9& bundle, platform::ddi::D3D12DDI_HMETACOMMAND metaCommand,
                              const void* data, std::size_t size);
// The shading-rate slot is a no-op that never reads its combiners: the call is recorded without them.
void RecordRsSetShadingRate(CommandListRyl9& bundle, std::uint32_t rate, const std::uint32_t* combiners);

// Bundle slot 1: the recorded calls and their copies go; nothing else of the bundle changes.
void DdiBundleResetCommandList(CommandListRyl9& bundle, platform::ddi::D3D12DDI_HCOMMANDALLOCATOR allocator);

// Direct slot 15: pending transitions first, then the bundle's calls with the list's handle, the list's
// view-instance mask cleared before them and its markers counted on from its newest entry.
void DdiExecuteBundle(CommandListRyl9& list, platform::ddi::D3D12DDI_HCOMMANDLIST bundle);

}  // namespace VANTO
