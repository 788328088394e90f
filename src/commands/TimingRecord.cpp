/*
 * Writes GPU timing values into 8-byte slots of a timing buffer, pairing each slot with the
 * packets in the command buffer that fill it. The start fills its slot with one timestamp flush or
 * two register stores, and in the register case also takes the slot that the end fills later. The
 * end therefore relies on the flags and end slot left by the start, so the start must run first.
 * Markers take slots of their own at any point.
 */
#include "commands/TimingRecord.h"

#include "commands/PacketWriters.h"
#include "entry/Adapter.h"

namespace VANTO {

namespace {

constexpr std::uint32_t kTimestampFlush = 0x0000C000;
constexpr std::uint32_t kStallingTimestampFlush = 0x0010C000;   // settings word 3 bit 16
constexpr std::uint32_t kTimingLow = 0x2358;
constexpr std::uint32_t kTimingHigh = 0x235C;
constexpr std::uint32_t kSlotBytes = 8;

// The first dword of a timing chunk's memory holds the number of slots taken in it.
std::uint32_t& SlotCounter(const CommandBufferNode& node) { return *reinterpret_cast<std::uint32_t*>(node.Cpu()); }

ReservedSpace TakeSlot(StateBuffer& timing)
{
    const ReservedSpace slot = timing.Reserve(kSlotBytes);
    // Current() is read after Reserve, so the count goes to the chunk that is current once the
    // slot is reserved.
    ++SlotCounter(*timing.Current());
    return slot;
}

ReservedSpace EmitTimestamp(CommandBuffer& buffer, std::uint64_t slot, const Adapter& adapter)
{
    return EmitFlush(buffer, adapter.Setting(3, 16) ? kStallingTimestampFlush : kTimestampFlush, slot);
}

}  // namespace

ReservedSpace EmitGuardedRegisterStore(CommandBuffer& buffer, std::uint32_t reg, std::uint64_t address,
                                       const Adapter& adapter)
{
    const ReservedSpace space = buffer.ReserveWithRegisterReload(address, adapter.Setting(45, 21));
    std::uint32_t* dw = WritePacket(space.cpuAddress, Packet::RegisterStore);
    dw[1] = reg;
    SetRegisterMemAddress(dw, address);
    return space;
}

void StartTimingRecord(TimingRecord& record, std::uint32_t flags, const Adapter& adapter)
{
    StateBuffer& timing = *record.timingBuffer;
    record.flags = flags;
    // The position is noted before the slot is taken, so it marks the place ahead of the record's
    // first slot; with no chunk yet the offset is 0.
    record.startNode = timing.Current();
    record.startOffset = record.startNode != nullptr ? timing.WriteOffset(*record.startNode) : 0;
    record.startSlot = TakeSlot(timing);
    if ((flags & kTimingByRegisters) == 0) {
        record.startPackets[0] = EmitTimestamp(*record.commandBuffer, record.startSlot.gpuAddress, adapter);
        return;
    }
    record.startPackets[0] =
        EmitGuardedRegisterStore(*record.commandBuffer, kTimingLow, record.startSlot.gpuAddress, adapter);
    // The high half goes 4 bytes after the low one, so the slot reads as one little-endian 64-bit
    // value.
    record.startPackets[1] =
        EmitGuardedRegisterStore(*record.commandBuffer, kTimingHigh, record.startSlot.gpuAddress + 4, adapter);
    record.endSlot = TakeSlot(timing);
}

void EndTimingRecord(TimingRecord& record, const Adapter& adapter)
{
    StateBuffer& timing = *record.timingBuffer;
    // Without the register flag the start took no end slot, so no end packet is written.
    if ((record.flags & kTimingByRegisters) != 0 && timing.Current() != nullptr && timing.Current()->HasMemory()) {
        --SlotCounter(*timing.Current());
        record.endPacket = EmitTimestamp(*record.commandBuffer, record.endSlot.gpuAddress, adapter);
    }
    record.endNode = timing.Current();
}

void EmitTimingRecordTimestamp(TimingRecord& record, std::uint32_t low, std::uint32_t high, const Adapter& adapter)
{
    StateBuffer& timing = *record.timingBuffer;
    const ReservedSpace slot = TakeSlot(timing);
    EmitTimestamp(*record.commandBuffer, slot.gpuAddress, adapter);
    if ((record.flags & kTimingByRegisters) != 0) {
        const ReservedSpace registers = TakeSlot(timing);
        EmitGuardedRegisterStore(*record.commandBuffer, kTimingLow, registers.gpuAddress, adapter);
        EmitGuardedRegisterStore(*record.commandBuffer, kTimingHigh, registers.gpuAddress + 4, adapter);
    }
    record.tagBase = high;
    // With a replay marker of 0x100, a low word of 5 is stored as 0x105.
    record.entries.push_back(record.bundleReplayMarker + low);
}

}  // namespace VANTO
