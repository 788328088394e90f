// Resource barriers (command-list slot 17, in its newer 32-byte and older 24-byte forms). The driver
// tracks no resource states: each barrier becomes a few cache operations, merged with what earlier
// barriers of the same call wrote, and operations on the resource's hierarchical-depth and compression
// surfaces. The list's pending transitions are translated the same way.
//
// Cache operations of a call: leaving a read state (or common) invalidates the caches once (flushes
// 0x100000, the optional empty flush, 0xC0C), entering a vertex, index or copy-destination state also
// invalidates the vertex cache (0x10) the first time; leaving a write state writes the scratch-write
// flush 0x105021 unless the kinds of write it asks for are covered already; a UAV barrier writes
// 0x100420 once.
#pragma once

#include "commands/CommandListFwd.h"
#include "commands/PendingTransitions.h"

#include <cstdint>

namespace VANTO {

class Device;
class CommandBuffer;
class Resource;
struct BarrierFlushRecord;

// What one barrier asks of the caches.
struct BarrierRequest {
    Resource* resource = nullptr;
    std::uint32_t subresource = 0;
    bool writeFlush = false;
    bool invalidate = false;
    bool renderTargetWrite = false;   // these three only with the write flush
    bool depthWrite = false;
    bool uavWrite = false;
    bool uavBarrier = false;
    bool vertexInvalidation = false;
    bool copySourceRead = false;
    bool forcedFlush = false;
    bool fullFlush = false;
    bool accelerationStructure = false;
};

// What one barrier asks of the resource's surfaces.
struct ResourceOperationRecord {
    Resource* resource = nullptr;
    std::uint32_t subresource = 0;
    bool hizResolve = false;
    bool hizOp2 = false;
    bool compressionResolve = false;
    bool compressionOp = false;
    bool descriptorRewrite = false;
};

// Slot 17: the newer form (interface 0xC0014 on) and the older one. A transition without the
// begin-only flag and without a resource is E_INVALIDARG; the barriers before it stay written.
void DdiResourceBarrier(CommandListRyl9& list, std::uint32_t count, const void* barriers);
void DdiResourceBarrierLegacy(CommandListRyl9& list, std::uint32_t count, const void* barriers);

// One barrier of either form, as a pending-transition record holds it.
void TranslateBarrier(CommandListRyl9& list, const PendingTransition& barrier, ResourceOperationRecord& operations);
void TranslateLegacyBarrier(CommandListRyl9& list, const PendingTransition& barrier,
                            ResourceOperationRecord& operations);

void AccumulateTransitionFlush(BarrierFlushRecord& record, CommandListRyl9& list, const PendingTransition& transition);
void ApplyBarrierFlush(BarrierFlushRecord& record, CommandListRyl9& list, const BarrierRequest& request);
void AnalyzeTransition(CommandListRyl9& list, const PendingTransition& transition, ResourceOperationRecord& operations);
void ApplyResourceOperations(CommandListRyl9& list, const ResourceOperationRecord& operations);

// The resource's surface dword and a 1 into its clear-colour buffer, so its compression state follows a
// transition out of unordered access.
void WriteSurfaceDescriptor(CommandListRyl9& list, const Resource& resource);
// A resource returning to the common state is tracked for the device's tracking objects.
void TrackResourceForTransition(CommandListRyl9& list, Resource& resource, std::uint32_t stateAfter);
// Under settings word 35 bit 21, a flush packet with nothing to do.
void EmitConditionalEmptyFlush(const Device& device, CommandBuffer& buffer);

}  // namespace VANTO
