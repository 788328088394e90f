// The seeded word hash and its byte form: values pinned against the published mix steps computed
// apart, the seed's halves, and where the byte form steps and where it does not.
#include "shadercache/HashDwords64.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

constexpr std::uint64_t kEmpty = 0x71374491B5C0FBCFull;

TEST(HashDwords64Seeded, WithoutWordsTheSeedComesBackAndAZeroSeedIsTheEmptyValue)
{
    EXPECT_EQ(HashDwords64Seeded(nullptr, 0, 0), kEmpty);
    EXPECT_EQ(HashDwords64Seeded(nullptr, 0, 0x0123456789ABCDEFull), 0x0123456789ABCDEFull);
    const std::uint32_t words[3] = {1, 2, 3};
    // The empty value as a seed starts exactly where seed 0 does.
    EXPECT_EQ(HashDwords64Seeded(words, 3, kEmpty), HashDwords64Seeded(words, 3, 0));
    EXPECT_EQ(HashDwords64(words, 3), HashDwords64Seeded(words, 3, 0));
}

TEST(HashDwords64Seeded, MatchesTheMixStepsWithTheSeedHighHalfInBAndLowHalfInC)
{
    const std::uint32_t words[3] = {1, 2, 3};
    EXPECT_EQ(HashDwords64Seeded(words, 3, 0), 0x32C8B2D3E2CAA1C6ull);
    EXPECT_EQ(HashDwords64Seeded(words, 3, 0x0123456789ABCDEFull), 0x624ACDB3896BCAACull);
    // A seed whose low half is 0 is still a seed.
    const std::uint32_t seven = 7;
    EXPECT_EQ(HashDwords64Seeded(&seven, 1, 0xFFFFFFFF00000000ull), 0x596F0D75763F6C75ull);
}

TEST(HashWideStringBytes64, ARemainderTakesOneMoreZeroPaddedWordAndWholeWordsNone)
{
    const char16_t abc[] = u"abc";   // 6 bytes: one word, then two bytes
    EXPECT_EQ(HashWideStringBytes64(abc, 6), 0x74BEE6F37F325870ull);
    const std::uint32_t padded[2] = {0x00620061, 0x00000063};
    EXPECT_EQ(HashWideStringBytes64(abc, 6), HashDwords64(padded, 2));
    // 4 bytes: one word step and no final step.
    EXPECT_EQ(HashWideStringBytes64(abc, 4), HashDwords64(padded, 1));
    // Unaligned bytes are read as they lie.
    std::uint8_t bytes[9] = {};
    std::memcpy(bytes + 1, abc, 6);
    EXPECT_EQ(HashWideStringBytes64(bytes + 1, 6), HashWideStringBytes64(abc, 6));
    EXPECT_EQ(HashWideStringBytes64(nullptr, 0), kEmpty);
}

}  // namespace
