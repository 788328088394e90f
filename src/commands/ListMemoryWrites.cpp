/*
 * Records immediate buffer writes and small atomic copies as packets in the list's current command
 * buffer, with no blit. The two Ddi entries hand over to the list methods; the copy entry first
 * refuses null handles. An immediate write flushes pending transitions and gives the list a
 * pipeline mode if it has none, while a copy goes straight to its packets. The copy passes its
 * value from packet to packet in registers, so their order is part of the result.
 */
#include "commands/ListMemoryWrites.h"

#include "commands/CommandList.h"
#include "commands/PacketAddress.h"
#include "commands/PacketWriters.h"
#include "commands/PendingTransitions.h"
#include "commands/ResourceSurfaceFacts.h"
#include "core/Exception.h"

#include <cstring>

namespace VANTO {

namespace {

namespace pd = platform::ddi;
using List = CommandListRyl9;

constexpr std::uint32_t kComputeListType = 2;
constexpr std::uint64_t kLowestWritableAddress = 0x100;
// Eight bytes of address, four of value and four that are not read.
constexpr std::uint32_t kImmediateParameterBytes = 16;

// Atomic packets: the marker store, the 32-bit and 64-bit reads, and the 64-bit store of the values
// registers 0x2600-0x2604 hold.
constexpr std::uint32_t kMarkerStoreAtomic = 0x17A40409;
constexpr std::uint32_t kRead32Atomic = 0x17870709;
constexpr std::uint32_t kRead64Atomic = 0x178F2709;
constexpr std::uint32_t kStore64Atomic = 0x178A2409;
// Where an atomic packet leaves the value it read, and the operand registers of the store.
constexpr std::uint32_t kAtomicResultLow = 0x2620;
constexpr std::uint32_t kAtomicResultHigh = 0x2624;
constexpr std::uint32_t kOperandLow = 0x2600;
constexpr std::uint32_t kOperandHigh = 0x2604;
constexpr std::uint32_t kPredicateOn = 0x00800003;
constexpr std::uint32_t kPredicateOff = 0x00800000;
// The whole sequence, predicate packets included, is made room for before its first packet.
constexpr std::uint32_t kSequence32Bytes = 68;
constexpr std::uint32_t kSequence64Bytes = 128;

struct ImmediateParameter {
    std::uint64_t address;
    std::uint32_t value;
};

void EnterModeIfNone(List& list)
{
    if (list.CurrentMode() == PipelineMode::None) {
        list.SwitchPipelineMode(list.Type() == kComputeListType ? PipelineMode::Compute : PipelineMode::ThreeD);
    }
}

void EmitAtomic(CommandBuffer& buffer, std::uint32_t header, std::uint64_t address, std::uint32_t value = 0)
{
    // The packet is initialised first; header, address and value then replace their own dwords.
    // The 64-bit store leaves the value at 0, as its data comes from the operand registers.
    std::uint32_t* dw = buffer.Reserve44().Dwords();
    InitMiAtomicPacket(dw);
    dw[0] = header;
    SetMiAtomicAddress(dw, address);
    dw[3] = value;
}

}  // namespace

void List::WriteBufferImmediate(std::uint32_t count, const void* parameters, const std::uint32_t* modes)
{
    if (count == 0 || parameters == nullptr) {
        return;
    }
    FlushPendingTransitions(*this);
    const auto* bytes = static_cast<const std::uint8_t*>(parameters);
    for (std::uint32_t i = 0; i < count; ++i) {
        ImmediateParameter p;
        // The parameters are an untyped byte block, so the fields are copied out with no demand on
        // its alignment: parameter 2 has its address at byte 32 and its value at byte 40.
        std::memcpy(&p.address, bytes + i * kImmediateParameterBytes, sizeof p.address);
        std::memcpy(&p.value, bytes + i * kImmediateParameterBytes + 8, sizeof p.value);
        if (p.address < kLowestWritableAddress) {
            continue;
        }
        // Reached only for a parameter that is written, so a call whose addresses are all too low
        // leaves the mode alone. The buffer is fetched after the switch, so it is the one current
        // in the new mode.
        EnterModeIfNone(*this);
        CommandBuffer& buffer = CurrentCommandBuffer();
        if (modes != nullptr && modes[i] == kImmediateWriteMarkerOut) {
            EmitAtomic(buffer, kMarkerStoreAtomic, p.address, p.value);
        } else {
            EmitMemoryDwordWrite(buffer, p.address, p.value);
        }
    }
}

void List::AtomicCopyBuffer(Resource* dst, std::uint64_t dstOffset, Resource* src, std::uint64_t srcOffset,
                            std::uint64_t width)
{
    if (dst == nullptr || src == nullptr) {
        return;
    }
    CommandBuffer& buffer = CurrentCommandBuffer();
    const bool predicated = State().predicationActive != 0;
    // The flag is read once for both ends, so an opened bracket is also closed. A width other than
    // 4 or 8 leaves it empty.
    if (predicated) {
        *buffer.Reserve(4, width == 8 ? kSequence64Bytes : kSequence32Bytes).Dwords() = kPredicateOn;
    }
    const std::uint64_t from = src->GpuAddress() + srcOffset;
    const std::uint64_t to = dst->GpuAddress() + dstOffset;
    if (width == 4) {
        EmitAtomic(buffer, kRead32Atomic, from);
        EmitRegisterStore(buffer, kAtomicResultLow, to);
    } else if (width == 8) {
        EmitAtomic(buffer, kRead64Atomic, from);
        // The 64-bit store takes its value from the operand registers, so both halves of the
        // result must be moved there before it.
        EmitRegisterCopy(buffer, kAtomicResultLow, kOperandLow);
        EmitRegisterCopy(buffer, kAtomicResultHigh, kOperandHigh);
        EmitAtomic(buffer, kStore64Atomic, to);
    }
    if (predicated) {
        *buffer.Reserve(4).Dwords() = kPredicateOff;
    }
}

void DdiWriteBufferImmediate(CommandListRyl9& list, std::uint32_t count, const void* parameters,
                             const std::uint32_t* modes)
{
    list.WriteBufferImmediate(count, parameters, modes);
}

void DdiAtomicCopyBuffer(CommandListRyl9& list, pd::D3D12DDI_BUFFER_LOCATION dst, pd::D3D12DDI_BUFFER_LOCATION src,
                         std::uint64_t width)
{
    if (dst.hResource.pDrvPrivate == nullptr || src.hResource.pDrvPrivate == nullptr) {
        Throw(E_INVALIDARG);
    }
    list.AtomicCopyBuffer(ResourceOrNull(dst.hResource), dst.Offset, ResourceOrNull(src.hResource), src.Offset, width);
}

}  // namespace VANTO
