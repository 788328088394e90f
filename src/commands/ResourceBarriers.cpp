/*
 * Turns each barrier into two kinds of work: flush packets, which ApplyBarrierFlush writes as soon
 * as a barrier is translated, and surface operations, which AnalyzeTransition only notes in a
 * ResourceOperationRecord for ApplyResourceOperations to run afterwards. The list's
 * BarrierFlushRecord carries what has been flushed from one barrier to the next, so later barriers
 * skip packets already written. The DDI entry points clear that record when their array ends.
 * ApplyPendingTransition does not clear it, so a caller that brings its own transitions has to
 * look after the record itself.
 */
#include "commands/ResourceBarriers.h"

#include "commands/AuxSurfaceOperations.h"
#include "commands/BlitInvocation.h"
#include "commands/CanonicalAddress.h"
#include "commands/CommandList.h"
#include "commands/PacketWriters.h"
#include "commands/PostProcessing.h"
#include "commands/ResourceSurfaceFacts.h"
#include "core/Exception.h"
#include "entry/Adapter.h"
#include "entry/ddi/HandleLookup.h"
#include "entry/device/Device.h"
#include "platform/ddi/BarrierArgs.h"
#include "resources/ResourceInfo.h"
#include "resources/views/SurfaceFormatTable.h"

#include <cstring>

namespace VANTO {

namespace {

namespace BarrierType = platform::ddi::BarrierType;
namespace BarrierFlag = platform::ddi::BarrierFlag;

// Resource states.
constexpr std::uint32_t kUnorderedAccess = 0x8;
constexpr std::uint32_t kRenderTarget = 0x4;
constexpr std::uint32_t kDepthWrite = 0x10;
constexpr std::uint32_t kNonPixelShaderResource = 0x40;
constexpr std::uint32_t kCopyDest = 0x400;
constexpr std::uint32_t kCopySource = 0x800;
constexpr std::uint32_t kResolveDest = 0x1000;
constexpr std::uint32_t kResolveSource = 0x2000;
constexpr std::uint32_t kAccelerationStructure = 0x400000;
// Leaving one of them (or common) asks for the cache invalidation.
constexpr std::uint32_t kReadStates = 0x1002BE9;
// Leaving one of them asks for a write flush.
constexpr std::uint32_t kWriteStates = 0x151C;
// Render target, copy destination and resolve destination (0x4, 0x400, 0x1000) count as one kind
// of write: a flush for one of them covers the others too.
constexpr std::uint32_t kRenderTargetWrites = 0x1404;
// Entering one of them asks for the vertex-cache invalidation.
constexpr std::uint32_t kVertexFetchStates = 0x403;
// Vertex and constant buffer, index buffer, stream out.
constexpr std::uint32_t kVertexStreamStates = 0x103;
// Entering stream out or indirect argument forces the write flush.
constexpr std::uint32_t kForcingStates = 0x300;
// Render target and unordered access: a compression surface written by either.
constexpr std::uint32_t kCompressedWrites = kRenderTarget | kUnorderedAccess;

constexpr std::uint32_t kInvalidateFirstFlush = 0x00100000;
constexpr std::uint32_t kInvalidateFlush = 0x00000C0C;
constexpr std::uint32_t kVertexInvalidateFlush = 0x00000010;
constexpr std::uint32_t kUavBarrierFlush = 0x00100420;

// The interface version on which a transition into unordered access leaves compression as it is.
constexpr std::uint32_t kInterfaceKeepingUavCompression = 0xC0014;
// Codes for ApplyHizOp. A resolve takes 1 when the subresource index is valid and 8 when it is
// not; operation 2 is only asked for with a valid index.
constexpr std::uint32_t kHizResolve = 1;
constexpr std::uint32_t kHizResolveOutOfRange = 8;
constexpr std::uint32_t kHizOp2 = 2;

// A transition's resource; a handle that names none is E_INVALIDARG.
Resource& TransitionResource(platform::ddi::D3D12DDI_HRESOURCE handle) { return GetExistingObject(handle); }

// No resource of this driver opts out of write flushes.
constexpr bool OptsOutOfFlushes(const Resource&) { return false; }

// SubresourceCount is mips times slices and leaves planes out. With 10 mips and 6 slices, 0 to 59
// and kAllSubresources pass, while 60, the first index of a second plane, does not.
bool ValidSubresource(const Resource& r, std::uint32_t subresource)
{
    return subresource == kAllSubresources || subresource < SubresourceCount(r);
}

// Both forms flush and invalidate for an aliasing barrier: the memory changes hands between resources.
void AliasingFlush(CommandListRyl9& list)
{
    // The request names no resource, which sends it down the fullFlushDone path of
    // ApplyBarrierFlush: several aliasing barriers in one call share a single write flush. That
    // path leaves the covered flags alone, so a later transition out of a write state still
    // flushes for itself.
    BarrierRequest request;
    request.writeFlush = true;
    request.invalidate = true;
    ApplyBarrierFlush(list.State().barrierFlushes, list, request);
}

void UavBarrierFlush(CommandListRyl9& list)
{
    // A transition out of unordered access sets the same uavBarrier request, so whichever comes
    // first writes the packet and the other adds nothing.
    BarrierRequest request;
    request.uavBarrier = true;
    ApplyBarrierFlush(list.State().barrierFlushes, list, request);
}

void TranslateTransition(CommandListRyl9& list, const PendingTransition& barrier, ResourceOperationRecord& operations)
{
    // The begin half of a split transition leaves the operations record empty, so neither flushes
    // nor surface work happen until the end half arrives with the same states.
    if ((barrier.flags & BarrierFlag::BeginOnly) != 0) {
        return;
    }
    AccumulateTransitionFlush(list.State().barrierFlushes, list, barrier);
    AnalyzeTransition(list, barrier, operations);
}

// Read and depth-write masks of a resource with hierarchical depth.
struct HizMasks {
    std::uint32_t read;
    std::uint32_t depth;
};

HizMasks HizMasksOf(const Resource& r)
{
    // Tested before the format, so a multisampled resource gets these masks whatever its format.
    // They put kNonPixelShaderResource among the reads, so 0x10 to 0x40 resolves here but not with
    // a single sample, where 0x40 is in the depth mask.
    if (r.Description().sampleCount > 1) {
        return {0x28C0, 0x20};
    }
    const std::uint32_t format = r.Description().format;
    // The two pairs differ in where kCopySource (0x800) belongs. Going from 0x10 to 0x800 asks for
    // a resolve with format 45, where it is a read, but not with format 40, where it is in the
    // depth mask.
    return format >= 44 && format <= 46 ? HizMasks{0x2800, 0xE0} : HizMasks{0x2000, 0x8E0};
}

// Bits 31:29 of the surface dword by resource type.
std::uint32_t SurfaceTypeCode(std::uint32_t type)
{
    switch (type) {
    case 2:
        return 1;
    case 3:
        return 2;
    case 4:
        return 3;
    case 6:
        return 4;
    default:
        return 0;
    }
}

// Handles each record of a DDI barrier array; the call's cache record is cleared however the call ends,
// so a failed call leaves nothing that would keep the next one from writing its own operations.
template <typename Record>
void ApplyBarrierArray(CommandListRyl9& list, std::uint32_t count, const void* barriers, bool legacy)
{
    struct ClearAtEnd {
        BarrierFlushRecord& record;
        ~ClearAtEnd() { record.Clear(); }
    } clear{list.State().barrierFlushes};
    // A null array is accepted when the count is 0; the call then writes nothing.
    if (count != 0 && barriers == nullptr) {
        Throw(E_INVALIDARG);
    }
    const auto* bytes = static_cast<const std::uint8_t*>(barriers);
    for (std::uint32_t i = 0; i < count; ++i) {
        Record record;
        // The stride follows the record form: element 2 starts at byte 64 in the newer form and at
        // byte 48 in the older one. Copying each record out means the caller's array needs no
        // particular alignment.
        std::memcpy(&record, bytes + std::size_t{i} * sizeof(Record), sizeof(Record));
        PendingTransition barrier;
        barrier.type = record.Type;
        barrier.flags = record.Flags;
        // The transition fields are copied whatever the type. Later code uses the resource only
        // for transitions and type 3, and the states only for transitions, so their content does
        // not matter for the other types.
        barrier.resource = record.Transition.hResource;
        barrier.subresource = record.Transition.Subresource;
        barrier.stateBefore = record.Transition.StateBefore;
        barrier.stateAfter = record.Transition.StateAfter;
        ApplyPendingTransition(list, barrier, legacy);
    }
}

}  // namespace

void DdiResourceBarrier(CommandListRyl9& list, std::uint32_t count, const void* barriers)
{
    ApplyBarrierArray<platform::ddi::D3D12DDI_RESOURCE_BARRIER>(list, count, barriers, false);
}

void DdiResourceBarrierLegacy(CommandListRyl9& list, std::uint32_t count, const void* barriers)
{
    ApplyBarrierArray<platform::ddi::D3D12DDI_RESOURCE_BARRIER_LEGACY>(list, count, barriers, true);
}

// Every barrier, of a call or pending, goes through here. A transition to the common and present state
// also hands its resource to the post-processing passes.
void ApplyPendingTransition(CommandListRyl9& list, const PendingTransition& transition, bool legacy)
{
    // A fresh record for each barrier: its surface operations are issued before the next barrier's
    // flushes and cannot leak into that barrier.
    ResourceOperationRecord operations;
    const bool isTransition = transition.type == BarrierType::Transition;
    // Checked before translation, because TransitionResource needs a real object. A begin-only
    // transition without a resource is let through, as it would do no work anyway.
    if (isTransition && transition.resource.pDrvPrivate == nullptr) {
        if ((transition.flags & BarrierFlag::BeginOnly) == 0) {
            Throw(E_INVALIDARG);
        }
    } else {
        if (legacy) {
            TranslateLegacyBarrier(list, transition, operations);
        } else {
            TranslateBarrier(list, transition, operations);
        }
        if (isTransition && transition.stateAfter == 0) {
            CollectForPostProcessing(list, transition.resource);
        }
    }
    // Has to follow the translation, which fills the record and has by then written the flushes
    // these operations come after.
    ApplyResourceOperations(list, operations);
}

void TranslateBarrier(CommandListRyl9& list, const PendingTransition& barrier, ResourceOperationRecord& operations)
{
    switch (barrier.type) {
    case BarrierType::Transition:
        TranslateTransition(list, barrier, operations);
        break;
    case BarrierType::UnorderedAccess:
        UavBarrierFlush(list);
        break;
    case BarrierType::Type3: {
        Resource* resource = ResourceOrNull(barrier.resource);
        // The two halves of a split type 3 barrier share the work: begin-only flushes the writes,
        // end-only invalidates, and an unsplit one does both. Operation 2 is asked for only with
        // the end-only flag, and always on subresource 0, which every resource has. A null
        // resource is allowed and simply gets no surface work.
        BarrierRequest request;
        request.resource = resource;
        request.fullFlush = (barrier.flags & BarrierFlag::EndOnly) == 0;
        request.invalidate = (barrier.flags & BarrierFlag::BeginOnly) == 0;
        ApplyBarrierFlush(list.State().barrierFlushes, list, request);
        operations.resource = resource;
        operations.subresource = 0;
        operations.hizOp2 =
            (barrier.flags & BarrierFlag::EndOnly) != 0 && resource != nullptr && HasHierarchicalDepth(*resource);
        break;
    }
    case BarrierType::Aliasing:
        AliasingFlush(list);
        break;
    default:
        break;
    }
}

// The older form has no type 3; its other barriers are the newer form's.
void TranslateLegacyBarrier(CommandListRyl9& list, const PendingTransition& barrier,
                            ResourceOperationRecord& operations)
{
    if (barrier.type != BarrierType::Type3) {
        TranslateBarrier(list, barrier, operations);
    }
}

void AccumulateTransitionFlush(BarrierFlushRecord& record, CommandListRyl9& list, const PendingTransition& transition)
{
    Resource& resource = TransitionResource(transition.resource);
    const std::uint32_t before = transition.stateBefore;
    const std::uint32_t after = transition.stateAfter;
    BarrierRequest request;
    request.resource = &resource;
    request.subresource = transition.subresource;
    // Common is 0 and matches no mask, so it needs its own test. Unordered access (0x8) is in both
    // the read and the write mask: as the first barrier of a call, 0x8 to 0x40 writes the
    // invalidation, the write flush and the UAV flush.
    request.invalidate = (before & kReadStates) != 0 || before == 0;
    if ((before & kWriteStates) != 0) {
        request.writeFlush = true;
        request.renderTargetWrite = (before & kRenderTargetWrites) != 0;
        request.depthWrite = (before & kDepthWrite) != 0;
        request.uavWrite = (before & kUnorderedAccess) != 0;
        request.forcedFlush = (after & kForcingStates) != 0;
    }
    request.uavBarrier = (before & kUnorderedAccess) != 0;
    // Copy destination is one of the vertex-fetch states, but counts only when the resource was in
    // a vertex-stream state before: 0x1 to 0x400 asks for the invalidation, 0x800 to 0x400 does
    // not.
    request.vertexInvalidation =
        (after & kVertexFetchStates) != 0 && ((after & kCopyDest) == 0 || (before & kVertexStreamStates) != 0);
    // Compared for equality, so a combined state such as 0x2800 does not set the mark.
    request.copySourceRead =
        (AuxFlags(resource) & kAuxLibraryCompression) != 0 && (after == kCopySource || after == kResolveSource);
    request.accelerationStructure =
        (before & kAccelerationStructure) != 0 && (after == 0 || (after & kNonPixelShaderResource) != 0);
    ApplyBarrierFlush(record, list, request);
}

// Packets go out in a fixed order: invalidation, full flush, write flush, UAV flush. The record's
// flags suppress repeats until it is cleared, except for the full flush, which is written each
// time it is requested.
void ApplyBarrierFlush(BarrierFlushRecord& record, CommandListRyl9& list, const BarrierRequest& request)
{
    CommandBuffer& buffer = list.CurrentCommandBuffer();
    Device& device = list.GetDevice();
    if (request.invalidate && !record.invalidationDone) {
        EmitFlush(buffer, kInvalidateFirstFlush);
        EmitConditionalEmptyFlush(device, buffer);
        EmitFlush(buffer, kInvalidateFlush);
        record.invalidationDone = true;
        // Only with the invalidation this barrier wrote.
        if (request.vertexInvalidation && !record.vertexInvalidationDone) {
            ApplyCanonicalGpuAddress(device, EmitFlush(buffer, kVertexInvalidateFlush).Dwords());
            record.vertexInvalidationDone = true;
        }
    }
    if (request.fullFlush) {
        EmitScratchWriteFlush(device, buffer);
        record.renderTargetCovered = record.uavCovered = record.depthCovered = true;
    }
    if (request.writeFlush) {
        if (request.resource != nullptr && !OptsOutOfFlushes(*request.resource)) {
            // Leaving render target, render target, depth write, render target in one call writes
            // three flushes: the second is covered by the first, depth is not covered, and the
            // depth barrier drops the render-target cover.
            const bool uncovered = (request.renderTargetWrite && !record.renderTargetCovered) ||
                                   (request.depthWrite && !record.depthCovered) ||
                                   (request.uavWrite && !record.uavCovered);
            if (request.forcedFlush || uncovered) {
                EmitScratchWriteFlush(device, buffer);
            }
            // The flags are replaced, not added to, even when no flush was written. Forgetting
            // cover can cost an extra flush but never skips one.
            record.renderTargetCovered = request.renderTargetWrite;
            record.depthCovered = request.depthWrite;
            record.uavCovered = request.uavWrite;
        } else if (!record.fullFlushDone) {
            EmitScratchWriteFlush(device, buffer);
            record.fullFlushDone = true;
        }
    }
    if (request.uavBarrier && !record.uavFlushDone) {
        EmitFlush(buffer, kUavBarrierFlush);
        record.uavFlushDone = true;
    }
    // The last two requests write no packet; they only leave a mark in the record.
    if (request.copySourceRead) {
        record.copySourceMark = true;
    }
    if (request.accelerationStructure) {
        record.accelerationStructureMark = true;
    }
}

void AnalyzeTransition(CommandListRyl9& list, const PendingTransition& transition, ResourceOperationRecord& operations)
{
    Resource& r = TransitionResource(transition.resource);
    const std::uint32_t s = transition.subresource;
    const std::uint32_t b = transition.stateBefore;
    const std::uint32_t a = transition.stateAfter;
    // Set even when no operation follows, since ApplyResourceOperations returns early without a
    // resource and would then skip the hand-over at its end.
    operations.resource = &r;
    operations.subresource = s;
    const std::uint32_t flags = AuxFlags(r);
    if ((flags & kAuxHierarchicalDepth) != 0) {
        const HizMasks masks = HizMasksOf(r);
        const std::uint32_t w = masks.depth | kDepthWrite;
        const std::uint32_t q = masks.read | kCopyDest | kResolveDest;
        // Leaving a depth state for a reading, copy or resolve destination, or common state needs
        // the resolve. The index is not checked here, because an invalid one selects another
        // operation code later.
        if ((b & w) != 0 && ((a & q) != 0 || a == 0)) {
            operations.hizResolve = true;
        }
        // The way back: from common or one of those states into a depth state. Leaving exactly
        // copy destination asks for it whatever state follows.
        if (ValidSubresource(r, s) && (((b == 0 || (b & q) != 0) && (a & w) != 0) || b == kCopyDest)) {
            operations.hizOp2 = true;
        }
    }
    if ((flags & kAuxRenderTargetCompression) != 0) {
        // The read mask includes unordered access, so render target to unordered access (0x4 to
        // 0x8) resolves as well.
        if (((b & kCompressedWrites) != 0 && (a == 0 || (a & kReadStates) != 0)) ||
            ((b & kWriteStates) != 0 && a == kCopyDest)) {
            operations.compressionResolve = true;
        }
    }
    if ((flags & kAuxSurfaceCompression) != 0) {
        if (a == kUnorderedAccess && list.GetDevice().Interface() != kInterfaceKeepingUavCompression) {
            operations.compressionOp = true;
        }
        // The rewrite is carried out only together with a compression operation or resolve. From
        // 0x8 to common both are set, because 0x8 is also a read state in the test below.
        if (b == kUnorderedAccess) {
            operations.descriptorRewrite = true;
        }
        if ((a == 0 && (b & kReadStates) != 0) || b == kCopyDest || b == kRenderTarget) {
            operations.compressionOp = true;
        }
    }
    // Tracked during analysis, so an immediate hand-over in ApplyResourceOperations already
    // includes this resource.
    TrackResourceForTransition(list, r, a);
}

void ApplyResourceOperations(CommandListRyl9& list, const ResourceOperationRecord& operations)
{
    list.CurrentModeSlot();
    if (operations.resource == nullptr) {
        return;
    }
    Resource& r = *operations.resource;
    const std::uint32_t s = operations.subresource;
    if (operations.compressionOp || operations.compressionResolve) {
        // The descriptor write is recorded ahead of the resolve of the same surface.
        if (operations.descriptorRewrite) {
            WriteSurfaceDescriptor(list, r);
        }
        list.ResolveAuxSurface(r, s, operations.compressionOp, operations.compressionResolve, false);
    }
    if (operations.hizResolve) {
        list.ApplyHizOp(r, s, ValidSubresource(r, s) ? kHizResolve : kHizResolveOutOfRange, 0);
    }
    if (operations.hizOp2) {
        list.ApplyHizOp(r, s, kHizOp2, 0);
    }
    // Comes last, after the surface operations on the resource have been issued.
    if (list.GetDevice().Tracking().immediateHandOver != 0) {
        list.HandOverTrackedResources();
    }
}

void WriteSurfaceDescriptor(CommandListRyl9& list, const Resource& resource)
{
    const std::uint64_t clear = ClearColorBuffer(resource);
    const ResourceInfo* layout = resource.MainLayout();
    // Without a clear-colour buffer there is nothing to write into.
    if (clear == 0 || layout == nullptr) {
        return;
    }
    // These writes go to the list's blit-mode buffer, not to the current command buffer the
    // flushes use.
    CommandBuffer& buffer = list.ModeBuffer(PipelineMode::Blit);
    EmitMemoryDwordWrite(buffer, clear + 4, 1);
    // Each field is masked to its width so that it cannot spill into its neighbour; bit 27 stays
    // 0. Type 3 with 6 slices, format code 0xC7, both alignment codes 1 and tile mode 3 gives
    // 0x531D7000. A volume never sets bit 28, as ArraySize counts it as one slice.
    const std::uint32_t surface = SurfaceTypeCode(resource.Description().type) << 29 |
                                  (ArraySize(resource) > 1 ? 1u << 28 : 0) |
                                  (GetSurfaceFormatCode(resource.Description().format) & 0x1FF) << 18 |
                                  (layout->GetVerticalAlignmentCode() & 0x3) << 16 |
                                  (layout->GetHorizontalAlignmentCode() & 0x3) << 14 |
                                  (layout->GetSurfaceTileMode() & 0x3) << 12;
    EmitMemoryDwordWrite(buffer, clear + 8, surface);
}

void TrackResourceForTransition(CommandListRyl9& list, Resource& resource, std::uint32_t stateAfter)
{
    // Only a return to common is of interest, and nothing is added while the list reports a
    // hand-over in progress.
    if (stateAfter != 0 || list.HandingOver()) {
        return;
    }
    const ResourceTracking& tracking = list.GetDevice().Tracking();
    // Byte 0 goes with the separate-stencil record and byte 1 with the hierarchical-depth record.
    // One matching pair is enough, and the resource is then added once even if both match.
    if ((tracking.trackingBytes[0] != 0 && TrackedAuxRecord(resource, 0) != nullptr) ||
        (tracking.trackingBytes[1] != 0 && TrackedAuxRecord(resource, 1) != nullptr)) {
        list.TrackResource(&resource);
    }
}

void EmitConditionalEmptyFlush(const Device& device, CommandBuffer& buffer)
{
    if (device.GetAdapter().Setting(35, 21)) {
        EmitFlush(buffer, 0);
    }
}

}  // namespace VANTO
