/*
 * Records the packets that make the GPU load a 64-bit value from a buffer, compare it with zero
 * and keep the result in two registers. DdiSetPredication checks the list and the range first,
 * then emits the packets, and last notes in the list's state whether predication is on.
 */
#include "commands/Predication.h"

#include "commands/CommandList.h"
#include "commands/PacketWriters.h"
#include "commands/ResourceRanges.h"
#include "entry/ddi/HandleLookup.h"
#include "resources/Resource.h"

namespace VANTO {

namespace {

constexpr std::uint32_t kPredicateResult = 0x2418;
constexpr std::uint32_t kPredicateResult2 = 0x241C;
// The two 64-bit values the predicate packet compares.
constexpr std::uint32_t kPredicateSource = 0x2400;
constexpr std::uint32_t kPredicateReference = 0x2408;
constexpr std::uint64_t kPredicateValueBytes = 8;

}  // namespace

void EmitPredicationOff(CommandBuffer& buffer)
{
    EmitRegisterWrite(buffer, kPredicateResult, 1);
    EmitRegisterWrite(buffer, kPredicateResult2, 1);
}

void EmitPredicationPackets(CommandBuffer& buffer, bool enable, std::uint64_t address, std::uint32_t operation)
{
    if (!enable) {
        EmitPredicationOff(buffer);
        return;
    }
    EmitRegisterLoad(buffer, kPredicateSource, address);
    // Each load fills one 32-bit register, so the value and the reference take two each, low half
    // first.
    EmitRegisterLoad(buffer, kPredicateSource + 4, address + 4);
    EmitRegisterWrite(buffer, kPredicateReference, 0);
    EmitRegisterWrite(buffer, kPredicateReference + 4, 0);
    EmitDword(buffer, operation == 1 ? Packet::PredicateNotEqualZero : Packet::PredicateEqualZero, 0);
    // Has to follow the predicate packet, whose result it copies.
    EmitRegisterCopy(buffer, kPredicateResult, kPredicateResult2);
}

void DdiSetPredication(CommandListRyl9& list, platform::ddi::D3D12DDI_HRESOURCE handle, std::uint64_t offset,
                       std::uint32_t operation)
{
    list.RequireRecording();
    const Resource* resource = handle.pDrvPrivate != nullptr ? GetObjectFromHandle(handle) : nullptr;
    const bool enable = resource != nullptr;
    // The 64-bit value the predicate compares lies inside the buffer.
    if (enable) {
        // Checked before a packet is recorded: with offset 16 the buffer must reach at least byte
        // 24.
        RequireBufferRange(*resource, offset, kPredicateValueBytes);
    }
    EmitPredicationPackets(list.CurrentCommandBuffer(), enable, enable ? resource->GpuAddress() + offset : 0,
                           operation);
    list.State().predicationActive = enable ? 1 : 0;
}

}  // namespace VANTO
