/*
 * Fills fixed bit layouts in storage the caller owns, either as whole dwords or, for the cache
 * policy, as one field within a word; nothing is kept between calls, and each pointer must reach
 * the last dword written.
 */
#include "resources/views/StatePackets.h"

#include <cstring>

namespace VANTO {

namespace {

// 3DSTATE_SAMPLE_PATTERN: nine dwords, length field 7.
constexpr std::uint32_t kSamplePatternHeader = 0x791C0007u;
// 8/16 in both directions: the pixel centre for every sample.
constexpr std::uint32_t kCentredPositions = 0x88888888u;
constexpr std::uint32_t kCentredPositionsLastRow = 0x00888888u;

// The length field counts the packet's dwords less two: 7 + 2 = 9.
static_assert((kSamplePatternHeader & 0xFF) + 2 == kSamplePatternPacketDwords);

}  // namespace

void EmitSamplePatternPacket(std::uint32_t* packet)
{
    packet[0] = kSamplePatternHeader;
    for (std::uint32_t i = 1; i < 8; ++i) {
        packet[i] = kCentredPositions;
    }
    packet[8] = kCentredPositionsLastRow;
}

void PackSamplePositions16(std::uint32_t* pattern, const std::uint8_t (&positions)[32])
{
    for (int k = 0; k < 4; ++k) {
        std::uint32_t word = 0;
        for (int i = 0; i < 8; ++i) {
            // Positions are four-bit; a wider value must not spill into its neighbour.
            word |= static_cast<std::uint32_t>(positions[8 * k + i] & 0xF) << (4 * i);
        }
        // Dword 0 stays as the caller left it; k = 1 packs positions 8 to 15 into dword 2.
        pattern[k + 1] = word;
    }
}

void ZeroStateRecord68(void* record)
{
    std::memset(record, 0, 68);
}

void ZeroStateRecord40(void* record)
{
    std::memset(record, 0, 40);
}

void SetPacketAddress32(std::uint32_t* packet, std::uint64_t address)
{
    // Both dwords are replaced whole, so other fields in them must be set afterwards. A low half
    // of 0x1234567F is stored as 0x12345660.
    packet[8] = static_cast<std::uint32_t>(address) & ~0x1Fu;
    packet[9] = static_cast<std::uint32_t>(address >> 32) & 0xFFFFu;
}

void SetPacketCachePolicy(std::uint32_t& word, std::uint32_t index)
{
    constexpr std::uint32_t mask = 0x7Fu << 8;
    word = (word & ~mask) | ((index << 8) & mask);
}

}  // namespace VANTO
