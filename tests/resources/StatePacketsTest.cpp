/*
 * Checks the packet and state-record writers against exact bit patterns. Buffers start from a
 * nonzero fill or from marker values, so a skipped dword, a write past the end or a field that
 * spills into its neighbours shows as a mismatch. The tests share no state and can run in any
 * order.
 */
#include "resources/views/StatePackets.h"

#include <gtest/gtest.h>

#include <cstring>

namespace VANTO {
namespace {

TEST(StatePackets, SamplePatternPacketPutsEverySampleAtTheCentre)
{
    // One dword longer than the nine compared, so that the tenth can show a write past the end.
    std::uint32_t packet[10];
    std::memset(packet, 0xCD, sizeof packet);
    EmitSamplePatternPacket(packet);
    const std::uint32_t expected[9] = {0x791C0007u, 0x88888888u, 0x88888888u, 0x88888888u, 0x88888888u,
                                       0x88888888u, 0x88888888u, 0x88888888u, 0x00888888u};
    EXPECT_EQ(0, std::memcmp(packet, expected, sizeof expected));
    EXPECT_EQ(packet[9], 0xCDCDCDCDu);
}

TEST(StatePackets, SamplePositionsPackTwoNibblesPerSample)
{
    std::uint8_t positions[32];
    for (int i = 0; i < 32; ++i) {
        positions[i] = static_cast<std::uint8_t>(i & 0xF);
    }
    positions[31] = 0x1F;   // an out-of-range value keeps to its own nibble
    std::uint32_t pattern[6] = {1, 2, 3, 4, 5, 6};
    PackSamplePositions16(pattern, positions);
    // The 32 nibbles fill pattern[1] to pattern[4], the first in the lowest four bits: values 0 to
    // 7 give 0x76543210. Elements 0 and 5 are guards.
    EXPECT_EQ(pattern[0], 1u);
    EXPECT_EQ(pattern[1], 0x76543210u);
    EXPECT_EQ(pattern[2], 0xFEDCBA98u);
    EXPECT_EQ(pattern[3], 0x76543210u);
    EXPECT_EQ(pattern[4], 0xFEDCBA98u);
    EXPECT_EQ(pattern[5], 6u);
}

TEST(StatePackets, ZeroStateRecordsClearExactlyTheirSize)
{
    struct Case {
        void (*zero)(void*);
        std::size_t size;
    };
    for (const Case& c : {Case{ZeroStateRecord68, 68}, Case{ZeroStateRecord40, 40}}) {
        unsigned char buffer[72];
        std::memset(buffer, 0xAA, sizeof buffer);
        c.zero(buffer);
        for (std::size_t i = 0; i < sizeof buffer; ++i) {
            EXPECT_EQ(buffer[i], i < c.size ? 0 : 0xAA) << "size " << c.size << " byte " << i;
        }
    }
}

TEST(StatePackets, PacketAddressAndCachePolicyFields)
{
    std::uint32_t packet[11];
    std::memset(packet, 0xEE, sizeof packet);
    SetPacketAddress32(packet, 0xFFFF876543210FFFull);
    EXPECT_EQ(packet[7], 0xEEEEEEEEu);
    // Bits 47 to 5 survive: 0x43210FFF loses its low five bits and becomes 0x43210FE0, and
    // 0xFFFF8765 loses its upper half.
    EXPECT_EQ(packet[8], 0x43210FE0u);
    EXPECT_EQ(packet[9], 0x8765u);
    EXPECT_EQ(packet[10], 0xEEEEEEEEu);

    std::uint32_t word = 0xFFFFFFFFu;
    SetPacketCachePolicy(word, 0);
    EXPECT_EQ(word, 0xFFFF80FFu);
    SetPacketCachePolicy(word, 0x85);   // only seven bits are taken
    // The field is bits 14 to 8, so 0x85 is cut to 5; the 8 in the result is bit 15, which was set
    // before.
    EXPECT_EQ(word, 0xFFFF85FFu);
}

}  // namespace
}  // namespace VANTO
