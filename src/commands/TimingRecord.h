// A timing record of a command list: the GPU's timestamps at the start and the end of the list's work,
// written into 8-byte slots of the list's timing buffer, and one more per marker. Lists created with
// bits 0-1 of their creation flags set keep one; submission hands the markers to the kernel as tags.
#pragma once

#include "commands/CommandBuffer.h"
#include "commands/StateBuffer.h"

#include <array>
#include <cstdint>
#include <vector>

namespace VANTO {

class Adapter;

// With the flag bit set, the start stores the timing registers instead of a timestamp packet.
inline constexpr std::uint32_t kTimingByRegisters = 0x2;
inline constexpr std::uint32_t kTimingFlags = 0x3;

// A register-store packet of reg to address; under settings word 45 bit 21 followed by a load of the
// store-guard register from the same address.
ReservedSpace EmitGuardedRegisterStore(CommandBuffer& buffer, std::uint32_t reg, std::uint64_t address,
                                       const Adapter& adapter);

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

    // Markers: one entry per marker (its low word, after the bundle-replay marker), the high word of the
    // newest, and the base the entries of a replayed bundle add to (0 outside a replay).
    std::vector<std::uint32_t> entries;
    std::uint32_t tagBase = 0;
    std::uint32_t bundleReplayMarker = 0;

    // What submission copies into the list's command memory when lists are chained with submission
    // tracking on: pre-encoded blocks with the places they go, the tag template and the tag entries.
    // The list's code that encodes them is still to come; until then every location is null and there
    // are no tag entries.
    struct Tag {
        std::uint32_t* location = nullptr;   // a 32-bit location in the list's command memory
        std::uint32_t value = 0;
        std::uint32_t allocation = 0;
    };
    std::array<std::uint32_t, 4> startBlock{};
    std::array<std::uint32_t, 4> endBlock{};
    std::array<std::uint32_t, 6> closingBlock{};
    std::uint32_t* startLocation = nullptr;
    std::uint32_t* endLocation = nullptr;
    std::uint32_t* closingLocation = nullptr;
    std::uint64_t chainTarget = 0;
    std::array<std::uint32_t, 4> tagTemplate{};
    std::vector<Tag> tags;
    // The lists submission hands over when it walks the tags itself (tracking off).
    std::vector<std::uint32_t*> tagLocations;
    std::vector<std::uint32_t> tagValues;
    std::vector<std::uint32_t> allocationValues;
};

// Takes the start slot and writes what fills it into the record's command buffer.
void StartTimingRecord(TimingRecord& record, std::uint32_t flags, const Adapter& adapter);
// With the register flag: counts one slot less in the timing buffer's current chunk and writes the end
// timestamp into the slot the start took for it; always notes the timing buffer's node.
void EndTimingRecord(TimingRecord& record, const Adapter& adapter);
// A marker: a timestamp into a new slot (with flag bit 1, the timing registers into a second one too),
// then the marker's entry (low word after the bundle-replay marker) and its high word as the tag base.
void EmitTimingRecordTimestamp(TimingRecord& record, std::uint32_t low, std::uint32_t high, const Adapter& adapter);

}  // namespace VANTO
