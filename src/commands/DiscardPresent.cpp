/*
 * Records a discard as hierarchical-depth operations and auxiliary-surface resolves per
 * subresource, then a write to the clear-colour buffer. The present entries share RunPresent,
 * which checks the arguments, flushes pending transitions, clears the output record, resolves the
 * source if needed and collects a PresentOutcome. Each entry then lays that outcome out in its own
 * record format, so the outputs must be written after RunPresent returns.
 */
#include "commands/DiscardPresent.h"

#include "commands/AuxSurfaceOperations.h"
#include "commands/CommandList.h"
#include "commands/CommandQueue.h"
#include "commands/PendingTransitions.h"
#include "commands/ResourceSurfaceFacts.h"
#include "core/Exception.h"
#include "entry/Adapter.h"
#include "entry/device/Device.h"
#include "platform/ddi/PresentArgs.h"

#include <algorithm>
#include <cstring>

namespace VANTO {

namespace {

namespace pd = platform::ddi;

constexpr std::uint32_t kHizOp2 = 2;

// Output record words.
constexpr unsigned kSourceAllocationWord = 0;
// These are dword indices: word 65 starts at byte 260, word 130 at byte 520. The legacy resolved
// word, 196, ends at byte 788 and so still fits the oldest record of 792 bytes.
constexpr unsigned kDestinationAllocationWord = 65;
constexpr unsigned kResolvedWord = 130;
constexpr unsigned kLegacyDestinationWord = 1;
constexpr unsigned kLegacyContextWord = 2;
constexpr unsigned kLegacyResolvedWord = 196;

// The copy through memcpy lets the record be untyped memory of no particular alignment.
void SetWord(void* record, unsigned word, std::uint32_t value)
{
    std::memcpy(static_cast<std::uint8_t*>(record) + 4 * word, &value, sizeof value);
}

std::uint32_t AllocationOf(const Resource* resource) { return resource != nullptr ? resource->AllocationHandle() : 0; }

// The queue's current context record; none before its first submission.
const ContextRecord* CurrentContext(CommandQueue& queue)
{
    // The index is compared before Records() is indexed; out of range gives null, which the
    // writers turn into context 0.
    const std::uint32_t index = queue.CurrentRecord();
    return index < CommandQueue::kRecordCount ? &queue.Records()[index] : nullptr;
}

struct PresentOutcome {
    Resource* source = nullptr;
    Resource* destination = nullptr;
    bool resolved = false;
    const ContextRecord* context = nullptr;
};

// The steps every version shares, after the checks; the output record is cleared.
PresentOutcome RunPresent(CommandListRyl9& list, pd::D3D12DDI_HCOMMANDQUEUE queueHandle, const void* args,
                          void* output, std::size_t outputBytes)
{
    // Tested before the flush and the memset, so this failure leaves both the list and the output
    // record untouched.
    if (args == nullptr || output == nullptr) {
        Throw(E_INVALIDARG);
    }
    CommandQueue& queue = GetExistingObject(queueHandle);
    const auto& present = *static_cast<const pd::D3D12DDIARG_PRESENT*>(args);
    // Transitions still waiting go into the list ahead of the resolve below, which must find the
    // source in its new state.
    FlushPendingTransitions(list);
    std::memset(output, 0, outputBytes);

    PresentOutcome outcome;
    // The last source; a count of 0 names none.
    if (present.SrcSurfaceCount != 0 && present.pSrcSurfaces != nullptr) {
        // With three sources this takes element 2; the earlier ones are not looked at.
        outcome.source = ResourceOrNull(present.pSrcSurfaces[present.SrcSurfaceCount - 1].hSurface);
    }
    Device& device = list.GetDevice();
    if (outcome.source != nullptr && (AuxFlags(*outcome.source) & kAuxCompressionBits) != 0 &&
        device.GetAdapter().Switches().presentCompressed) {
        const std::uint32_t flags = AuxFlags(*outcome.source);
        // The two compression flags are passed on separately, so a source with just one of them
        // sets just that argument.
        list.ResolveAuxSurface(*outcome.source, kAllSubresources, (flags & kAuxSurfaceCompression) != 0,
                               (flags & kAuxRenderTargetCompression) != 0, false);
        outcome.resolved = true;
    }
    // Counted whether or not there was a source or a resolve.
    device.PresentCounter().fetch_add(1);
    outcome.destination = ResourceOrNull(present.hDstResource);
    outcome.context = CurrentContext(queue);
    return outcome;
}

void WriteLegacyOutputs(const PresentOutcome& outcome, void* output)
{
    // The legacy layouts name the source even when nothing was resolved, unlike DdiPresent.
    SetWord(output, kSourceAllocationWord, AllocationOf(outcome.source));
    SetWord(output, kLegacyDestinationWord, AllocationOf(outcome.destination));
    SetWord(output, kLegacyContextWord, outcome.context != nullptr ? outcome.context->contexts[0] : 0);
    SetWord(output, kLegacyResolvedWord, outcome.resolved ? 1 : 0);
}

}  // namespace

void DdiDiscardResource(CommandListRyl9& list, pd::D3D12DDI_HRESOURCE handle, const void* regionArgument)
{
    Resource& resource = GetExistingObject(handle);
    const auto* region = static_cast<const pd::D3D12DDI_DISCARD_REGION*>(regionArgument);
    if (region != nullptr && region->NumRects != 0) {
        return;
    }
    // Without a region these values stand: one pass of the loop, with kAllSubresources as the
    // subresource.
    std::uint32_t first = kAllSubresources;
    std::uint32_t count = 1;
    if (region != nullptr) {
        // Only subresources the resource has: a run past them would record work for nothing, and a
        // huge one would not end.
        const std::uint32_t total = SubresourceCount(resource) * PlaneCount(resource);
        first = region->FirstSubresource;
        // The comparison comes first because total - first is unsigned and would wrap. With 10
        // subresources, first 8 and a request for 5, the count is 2; with first 12 it is 0 and the
        // loop does not run.
        count = first < total ? std::min(region->NumSubresources, total - first) : 0;
    }
    const std::uint32_t flags = AuxFlags(resource);
    const bool compressed = HasAuxSurface(resource) && (flags & kAuxCompressionBits) != 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t subresource = region != nullptr ? first + i : kAllSubresources;
        if (HasHierarchicalDepth(resource)) {
            list.ApplyHizOp(resource, subresource, kHizOp2, 0);
        }
        if (compressed) {
            // Only the last argument is set here, where Present leaves it false and sets the other
            // two from the flags.
            list.ResolveAuxSurface(resource, subresource, false, false, true);
        }
    }
    const std::uint64_t clear = ClearColorBuffer(resource);
    // A zero address means there is no clear-colour buffer to write.
    if (compressed && clear != 0) {
        if (!HasHierarchicalDepth(resource)) {
            // The render-target binding's clear-colour copies must run again before the next draw.
            list.FixedFunction().deferredPacketsPending = 1;
        }
        // The write is recorded in blit mode, so the switch has to precede it; PrepareDraw
        // switches back to 3D for the next draw.
        list.SwitchPipelineMode(PipelineMode::Blit);
        WriteClearColorBufferDword(list, clear, 0);
    }
}

void DdiPresent(CommandListRyl9& list, pd::D3D12DDI_HCOMMANDQUEUE queue, const void* args, void* output, void* wait,
                void* sync)
{
    const PresentOutcome outcome = RunPresent(list, queue, args, output, pd::kPresentOutputBytes);
    // The source is named only when it was resolved; otherwise the word is 0.
    SetWord(output, kSourceAllocationWord, outcome.resolved ? AllocationOf(outcome.source) : 0);
    SetWord(output, kDestinationAllocationWord, AllocationOf(outcome.destination));
    SetWord(output, kResolvedWord, outcome.resolved ? 1 : 0);
    const std::uint32_t context = outcome.context != nullptr ? outcome.context->contexts[0] : 0;
    const std::uint32_t hardwareQueue = outcome.context != nullptr ? outcome.context->hwQueue : 0;
    // Both extra outputs are optional and skipped when null. Without a context record they still
    // get their words, with 0 for the context and the hardware queue.
    if (wait != nullptr) {
        SetWord(wait, 0, context);
        SetWord(wait, 1, 0);
    }
    if (sync != nullptr) {
        SetWord(sync, 0, 1);
        SetWord(sync, 1, hardwareQueue);
    }
}

void DdiPresentLegacy(CommandListRyl9& list, pd::D3D12DDI_HCOMMANDQUEUE queue, const void* args, void* output)
{
    WriteLegacyOutputs(RunPresent(list, queue, args, output, pd::kPresentOutputBytes), output);
}

void DdiPresentOldest(CommandListRyl9& list, pd::D3D12DDI_HCOMMANDQUEUE queue, const void* args, void* output)
{
    // Differs from DdiPresentLegacy only in how many bytes are cleared: clearing the larger size
    // would run past the end of this record.
    WriteLegacyOutputs(RunPresent(list, queue, args, output, pd::kPresentOutputBytesOldest), output);
}

}  // namespace VANTO
