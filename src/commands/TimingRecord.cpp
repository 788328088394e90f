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

std::uint32_t& SlotCounter(const CommandBufferNode& node) { return *reinterpret_cast<std::uint32_t*>(node.Cpu()); }

ReservedSpace TakeSlot(StateBuffer& timing)
{
    const ReservedSpace slot = timing.Reserve(kSlotBytes);
    ++SlotCounter(*timing.Current());
    return slot;
}

ReservedSpace EmitTimestamp(CommandBuffer& buffer, std::uint64_t slot, const Adapter& adapter)
{
    return EmitFlush(buffer, adapter.Setting(3, 16) ? kStallingTimestampFlush : kTimestampFlush, slot);
}

ReservedSpace EmitRegisterStore(CommandBuffer& buffer, std::uint32_t reg, std::uint64_t address, const Adapter& adapter)
{
    const ReservedSpace space = buffer.ReserveWithRegisterReload(address, adapter.Setting(45, 21));
    std::uint32_t* dw = WritePacket(space.cpuAddress, Packet::RegisterStore);
    dw[1] = reg;
    SetRegisterMemAddress(dw, address);
    return space;
}

}  // namespace

void StartTimingRecord(TimingRecord& record, std::uint32_t flags, const Adapter& adapter)
{
    StateBuffer& timing = *record.timingBuffer;
    record.flags = flags;
    record.startNode = timing.Current();
    record.startOffset = record.startNode != nullptr ? timing.WriteOffset(*record.startNode) : 0;
    record.startSlot = TakeSlot(timing);
    if ((flags & kTimingByRegisters) == 0) {
        record.startPackets[0] = EmitTimestamp(*record.commandBuffer, record.startSlot.gpuAddress, adapter);
        return;
    }
    record.startPackets[0] = EmitRegisterStore(*record.commandBuffer, kTimingLow, record.startSlot.gpuAddress, adapter);
    record.startPackets[1] =
        EmitRegisterStore(*record.commandBuffer, kTimingHigh, record.startSlot.gpuAddress + 4, adapter);
    record.endSlot = TakeSlot(timing);
}

void EndTimingRecord(TimingRecord& record, const Adapter& adapter)
{
    StateBuffer& timing = *record.timingBuffer;
    if ((record.flags & kTimingByRegisters) != 0 && timing.Current() != nullptr && timing.Current()->HasMemory()) {
        --SlotCounter(*timing.Current());
        record.endPacket = EmitTimestamp(*record.commandBuffer, record.endSlot.gpuAddress, adapter);
    }
    record.endNode = timing.Current();
}

}  // namespace VANTO
