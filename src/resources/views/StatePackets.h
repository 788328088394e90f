// Small writers of hardware state that command lists and pipeline states share with the views:
// the default sample-pattern packet, sample-position packing, state-record zeroing and packet
// address and cache-policy fields.
#pragma once

#include <cstdint>

namespace VANTO {

constexpr std::uint32_t kSamplePatternPacketDwords = 9;

// Writes the sample-pattern packet with every sample at the pixel centre into nine dwords.
void EmitSamplePatternPacket(std::uint32_t* packet);

// Dwords 1..4 of a sample-pattern record from 32 four-bit positions: the byte of sample j holds
// positions[2j] in its low and positions[2j + 1] in its high nibble.
void PackSamplePositions16(std::uint32_t* pattern, const std::uint8_t (&positions)[32]);

// Zero-fill the 68-byte and 40-byte state records of pipeline-state and command-list code.
void ZeroStateRecord68(void* record);
void ZeroStateRecord40(void* record);

// Words 8 and 9 of a state packet: address bits 31..5 (bits 4..0 cleared) and bits 47..32.
void SetPacketAddress32(std::uint32_t* packet, std::uint64_t address);

// Bits 14..8 of a packet word: a 7-bit cache-policy index; the other bits stay.
void SetPacketCachePolicy(std::uint32_t& word, std::uint32_t index);

}  // namespace VANTO
