/*
 * Checks, dword by dword, the functions that store a 64-bit address in a packet, the initialiser
 * of the atomic packet and the length lookup of the packet table. The setters share one
 * table-driven loop, which runs them on a buffer filled with a guard value and compares the whole
 * buffer afterwards; the tests behind it pin literal results for single packets.
 */
#include "commands/PacketAddress.h"

#include <gtest/gtest.h>

#include <array>

namespace {

using namespace VANTO;

using Setter = void (*)(std::uint32_t*, std::uint64_t);

struct SetterCase {
    const char* name;
    Setter set;
    unsigned low;           // the address field's low dword
    std::uint32_t keep;     // low-dword bits the setter keeps
    // True when bit 47 is repeated into bits 48-63 of the stored address. When false, the setter
    // leaves the upper half of the high dword as it found it.
    bool canonical;
};

void SetFrom(std::uint32_t* p, std::uint64_t a) { SetRegisterMemAddressFrom(p, &a); }

const SetterCase kSetters[] = {
    {"SetBatchStartAddress", SetBatchStartAddress, 1, 0x3, false},
    {"SetMiAtomicAddress", SetMiAtomicAddress, 1, 0x3, false},
    {"SetCopyMemMemDestination", SetCopyMemMemDestination, 1, 0x3, true},
    {"SetCopyMemMemSource", SetCopyMemMemSource, 3, 0x3, true},
    {"SetRegisterMemAddress", SetRegisterMemAddress, 2, 0x3, true},
    {"SetRegisterMemAddressFrom", SetFrom, 2, 0x3, true},
    {"SetStateBaseDword16Address", SetStateBaseDword16Address, 16, 0xFFF, true},
};

TEST(PacketAddress, SettersFillTheirFieldKeepLowBitsAndTouchNothingElse)
{
    const std::uint64_t addresses[] = {0x00008123456789ACull, 0x00000000FFFFF000ull, 0x0000FFFFFFFFFFFCull, 0};
    for (const SetterCase& c : kSetters) {
        for (std::uint64_t a : addresses) {
            std::array<std::uint32_t, 20> p;
            p.fill(0xDDDDDDDD);
            p[c.low] = 0xFFFFFFFF;   // every packet bit below the field is set and must survive
            // Starting at zero lets one expectation serve both forms: a setter that leaves the
            // upper 16 bits alone must still show zero there.
            p[c.low + 1] = 0;
            c.set(p.data(), a);
            SCOPED_TRACE(c.name);
            // For 0x00008123456789AC a keep mask of 0x3 gives 0x456789AF, and one of 0xFFF gives
            // 0x45678FFF.
            EXPECT_EQ(p[c.low], (static_cast<std::uint32_t>(a) & ~c.keep) | c.keep);
            const std::uint32_t high = static_cast<std::uint32_t>(a >> 32);
            const bool bit47 = (a >> 47) & 1;
            EXPECT_EQ(p[c.low + 1], c.canonical && bit47 ? (high | 0xFFFF0000u) : (high & 0xFFFFu));
            for (unsigned i = 0; i < p.size(); ++i) {
                if (i != c.low && i != c.low + 1) {
                    EXPECT_EQ(p[i], 0xDDDDDDDDu) << "dword " << i;
                }
            }
        }
    }
}

TEST(PacketAddress, BatchStartAndCopyDestinationOnABit47Address)
{
    std::uint32_t start[3] = {0x18800101, 0x3, 0};
    SetBatchStartAddress(start, 0x00008123456789ACull);
    EXPECT_EQ(start[1], 0x456789AFu);
    EXPECT_EQ(start[2], 0x00008123u);

    std::uint32_t copy[5] = {0x17000003, 0x3, 0, 0, 0};
    SetCopyMemMemDestination(copy, 0x00008123456789ACull);
    EXPECT_EQ(copy[1], 0x456789AFu);
    EXPECT_EQ(copy[2], 0xFFFF8123u);
}

TEST(PacketAddress, Low16FormKeepsTheHighDwordsUpperBits)
{
    std::uint32_t p[3] = {0, 0, 0xABCD0000};
    SetBatchStartAddress(p, 0x0000812300000000ull);
    EXPECT_EQ(p[2], 0xABCD8123u);
}

TEST(PacketAddress, InitMiAtomicPacketZeroesTheOperands)
{
    std::array<std::uint32_t, 12> p;
    p.fill(0xFFFFFFFF);
    InitMiAtomicPacket(p.data());
    EXPECT_EQ(p[0], 0x17840009u);
    // The header's low byte, 9, plus 2 makes 11 dwords, so dword 11 is the first one past the
    // packet and keeps its fill.
    for (unsigned i = 1; i < 11; ++i) {
        EXPECT_EQ(p[i], 0u);
    }
    EXPECT_EQ(p[11], 0xFFFFFFFFu);
}

TEST(PacketTable, StateBaseAddressDecodesBothLengths)
{
    const PacketInfo* row = FindPacket(0x6101000E);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row, &PacketOf(Packet::StateBaseAddress));
    // One row serves both lengths, as the length comes from the header passed in: 0x11 + 2 = 19
    // and 0xE + 2 = 16.
    EXPECT_EQ(PacketDwords(*row, 0x61010011), 19u);
    EXPECT_EQ(PacketDwords(*row, 0x6101000E), 16u);
}

}  // namespace
