// A timing record of a command list: the GPU's timestamps at the start and the end of the list's work,
// written into 8-byte slots of the list's timing buffer. Lists created with bits 0-1 of their creation
// flags set keep one; submission reads the slots.
#pragma once

#include "commands/CommandBuffer.h"
#include "commands/StateBuffer.h"

#include <cstdint>

namespace VANTO {

class Adapter;

// With the flag bit set, the start stores the timing registers instead of a timestamp packet.
inline constexpr std::uint32_t kTimingByRegisters = 0x2;
inline constexpr std::uint32_t kTimingFlags = 0x3;

struct TimingRecord {
    CommandBuffer* commandBuffer = nullptr;   // the list's mode-0 buffer
    StateBuffer* timingBuffer = nullptr;
    std::uint32_t flags = 0;
    const CommandBufferNode* startNode = nullptr;   // the timing buffer's position when the record started
    std::uint32_t startOffset = 0;
    ReservedSpace startSlot;
    ReservedSpace startPackets[2];   // the timestamp flush, or the two register stores
    ReservedSpace endSlot;
    ReservedSpace endPacket;
    const CommandBufferNode* endNode = nullptr;   // the timing buffer's node when the record ended
};

// Takes the start slot and writes what fills it into the record's command buffer.
void StartTimingRecord(TimingRecord& record, std::uint32_t flags, const Adapter& adapter);
// With the register flag: counts one slot less in the timing buffer's current chunk and writes the end
// timestamp into the slot the start took for it; always notes the timing buffer's node.
void EndTimingRecord(TimingRecord& record, const Adapter& adapter);

}  // namespace VANTO
