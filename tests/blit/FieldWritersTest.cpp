#include "blit/BlitFieldWriters.h"

#include <gtest/gtest.h>

namespace {

using namespace VANTO;

TEST(BufferSurfaceSize, OneEntryClearsTheThreeFieldsAndNothingElse)
{
    SurfaceState s{};
    s.dw[2] = 0xFFFFFFFF;
    s.dw[3] = 0xFFFFFFFF;
    SetBufferSurfaceSize(s, 1);
    EXPECT_EQ(s.dw[2], 0xC000C000u);   // bits 31:30 and 15:14 are not size bits
    EXPECT_EQ(s.dw[3], 0x001FFFFFu);   // the element size and the bits below stay
    EXPECT_EQ(GetBufferSurfaceSize(s), 1u);
}

TEST(BufferSurfaceSize, CountMinusOneIsSplitOverThreeFieldsAndReadBack)
{
    SurfaceState s{};
    SetBufferSurfaceSize(s, 0x12345679);
    const std::uint32_t n = 0x12345678;
    EXPECT_EQ(s.dw[2] & 0x3FFF, n & 0x7F);   // bits 13:7 of DW2 stay 0
    EXPECT_EQ((s.dw[2] >> 16) & 0x3FFF, (n >> 7) & 0x3FFF);
    EXPECT_EQ(s.dw[3] >> 21, n >> 21);
    for (const std::uint32_t count : {1u, 2u, 128u, 129u, 0x200000u, 0x200001u, 0x12345679u, 0xFFFFFFFFu}) {
        SurfaceState t{};
        t.dw[3] = 0x1F;   // an element size of 32 bytes
        SetBufferSurfaceSize(t, count);
        EXPECT_EQ(GetBufferSurfaceSize(t), count) << count;
        EXPECT_EQ(t.dw[3] & 0x3FFFF, 0x1Fu);
    }
}

TEST(SurfaceFormat, LowNineBitsAndTheFlagOfBit12)
{
    SurfaceState s{};
    s.dw[0] = 0xF003FFFF;   // every bit outside the format and its flag
    SetSurfaceFormat(s, 0x10D7);
    EXPECT_EQ(s.dw[0], 0xF003FFFFu | 0x0D7u << 18 | 1u << 27);
    SetSurfaceFormat(s, 0x0D7);
    EXPECT_EQ(s.dw[0], 0xF003FFFFu | 0x0D7u << 18);
    SetSurfaceFormat(s, 0x3FFF);   // bits 11:9 and 13 go nowhere
    EXPECT_EQ(s.dw[0], 0xF003FFFFu | 0x1FFu << 18 | 1u << 27);
}

TEST(PipeControlAddress, KeepsTheTwoLowBitsOfDword2)
{
    std::uint32_t packet[6] = {0x7A000004, 0x1004010, 0x3, 0xFFFFFFFF, 7, 0};
    SetPipeControlAddress(packet, 0xFFFF800012345677ull);
    EXPECT_EQ(packet[2], 0x12345677u);
    EXPECT_EQ(packet[3], 0x8000u);   // bits 47:32, not sign-extended
    packet[2] = 0;
    SetPipeControlAddress(packet, 0x0000123456789ABCull);
    EXPECT_EQ(packet[2], 0x56789ABCu);
    EXPECT_EQ(packet[3], 0x1234u);
    EXPECT_EQ(packet[1], 0x1004010u);
    EXPECT_EQ(packet[4], 7u);
}

}  // namespace
