/*
 * Pins the values, text forms, byte forms and ordering of the 64-bit and 256-bit hashes and of the
 * key that pairs them. Expected values come from calling CityHash directly, through Crc256Of for
 * the 256-bit hash, so what is checked is which bytes the classes feed to it and how they lay out
 * the result. The key tests build on this: the 64-bit half has to be CityHash64 over the 32 bytes
 * of the other half, except after a clear or a read of a stored form.
 */
#include "shadercache/ShaderCache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using ShaderCache::Hash256;
using ShaderCache::Hash64;
using ShaderCache::Key;
using ShaderCache::uint256_t;

// Lays the four words out low byte first whatever the host's byte order: byte 9, for instance, is
// words[1] shifted right by 8.
uint256_t Crc256Of(const void* data, std::uint32_t size)
{
    std::uint64_t words[4];
    CityHashCrc256(data, size, words);
    uint256_t bytes;
    for (int i = 0; i < 32; ++i) {
        bytes[i] = static_cast<std::uint8_t>(words[i / 8] >> (8 * (i % 8)));
    }
    return bytes;
}

TEST(Hash64, TextFormIsSixteenDigitsMostSignificantFirstAndRoundTrips)
{
    Hash64 h(0x0123456789ABCDEFull);
    EXPECT_EQ(h.ToString(), "0123456789abcdef");
    Hash64 parsed;
    parsed.FromString(h.ToString());
    EXPECT_EQ(parsed.GetValue(), h.GetValue());
    EXPECT_EQ(Hash64().ToString(), "0000000000000000");

    // A single character is a group of its own: the most significant byte.
    parsed.FromString("1");
    EXPECT_EQ(parsed.GetValue(), 0x0100000000000000ull);
}

TEST(Hash64, SerialisesLittleEndianAndHashesStrings)
{
    std::vector<std::uint8_t> bytes;
    Hash64(0x1122334455667788ull).Serialize(bytes);
    // The byte form runs opposite to the text form: the low byte comes first here, the high one in
    // ToString.
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11}));

    const std::string text = "pixel shader";
    EXPECT_EQ(Hash64(text).GetValue(), CityHash64(text.data(), static_cast<std::uint32_t>(text.size())));
    Hash64 computed;
    computed.Compute(text.data(), static_cast<std::uint32_t>(text.size()));
    EXPECT_TRUE(computed.Equals(Hash64(text)));
    // A signed comparison would take the all-ones value for -1 and put it below 1.
    EXPECT_TRUE(Hash64(1).Less(Hash64(0xFFFFFFFFFFFFFFFFull)));
    EXPECT_FALSE(Hash64(2).Less(Hash64(2)));
}

struct HexCase {
    const char* text;
    std::vector<std::uint8_t> leading;  // expected first bytes; the rest of the 32 are zero
};

TEST(Hash256, FromStringReadsTwoCharacterHexGroups)
{
    // Seventy digits make 35 groups, three more than the 32 bytes can take.
    const std::string seventy(70, 'f');
    const HexCase cases[] = {
        {"0a1b2c3d4e", {0x0a, 0x1b, 0x2c, 0x3d, 0x4e}},  // 10 characters: bytes 0 to 4
        {"ABcd", {0xab, 0xcd}},
        {"7", {0x07}},
        {" 5\t6", {0x05, 0x06}},     // leading white space in a group is skipped
        {"5 x1g2", {0x05, 0x00}},    // reading stops at a non-digit; no digits read as 0
        {"-1+2", {0x00, 0x00}},      // no signs
        {"", {}},
        {seventy.c_str(), std::vector<std::uint8_t>(32, 0xff)},  // groups past byte 31 are ignored
    };
    for (const auto& c : cases) {
        Hash256 h;
        h.FromString(c.text);
        uint256_t expected{};
        std::copy(c.leading.begin(), c.leading.end(), expected.begin());
        EXPECT_EQ(h.GetValue(), expected) << '"' << c.text << '"';
    }

    Hash256 h(std::string("round trip"));
    EXPECT_EQ(h.ToString().size(), 64u);
    Hash256 parsed;
    parsed.FromString(h.ToString());
    EXPECT_TRUE(parsed.Equals(h));
}

TEST(Hash256, ConstructorsHashTheirBytesWithCrc256)
{
    const std::string narrow = "abc";
    EXPECT_EQ(Hash256(narrow).GetValue(), Crc256Of("abc", 3));

    // Wide text is hashed as its UTF-16 code units, little-endian.
    const std::uint8_t utf16[] = {'a', 0, 'b', 0, 0xAC, 0x20};
    // The euro sign is the one unit with a non-zero high byte: 0x20AC has to be hashed as 0xAC,
    // 0x20. Hashing UTF-8 or swapped units would give another value.
    EXPECT_EQ(Hash256(std::u16string(u"ab\u20AC")).GetValue(), Crc256Of(utf16, sizeof(utf16)));

    // A Hash64 is hashed through its eight bytes in the order Serialize writes them, low byte 0x08
    // first.
    const std::uint8_t le[] = {0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01};
    EXPECT_EQ(Hash256(Hash64(0x0102030405060708ull)).GetValue(), Crc256Of(le, sizeof(le)));

    // Text form: byte 0 (the low byte of the first word) first.
    std::uint64_t words[4];
    CityHashCrc256("abc", 3, words);
    char first[3];
    // The mask limits the number to two digits, which with the final NUL fill the three characters
    // exactly.
    std::snprintf(first, sizeof(first), "%02x", static_cast<unsigned>(words[0] & 0xff));
    EXPECT_EQ(Hash256(narrow).ToString().substr(0, 2), first);
}

TEST(Hash256, OrdersAsBytesFromByteZeroAndComparesOnlyWithItsOwnKind)
{
    uint256_t low{};
    uint256_t high{};
    low[31] = 0xff;  // a late byte does not outweigh an early one
    high[0] = 0x01;
    EXPECT_TRUE(Hash256(low).Less(Hash256(high)));
    EXPECT_FALSE(Hash256(high).Less(Hash256(low)));
    EXPECT_FALSE(Hash256(high).Less(Hash256(high)));

    // Bound to a const reference, the temporary lives to the end of the test. The base type hides
    // from the call that its argument is a Hash64.
    const ShaderCache::ISerializableStructure& asHash64 = Hash64(0);
    EXPECT_FALSE(Hash256().Equals(asHash64));
    EXPECT_TRUE(Hash256().EqualsSerializable(Hash256()));
    EXPECT_TRUE(Hash256(low).NotEquals(Hash256(high)));
}

// The 64-bit half is the hash of the zero bytes and so not zero itself, which tells this key from
// a cleared one, whose 64-bit half is 0.
TEST(Key, FromThirtyTwoZeroBytes)
{
    const uint256_t zeros{};
    Key key(zeros);
    EXPECT_EQ(key.GetHash64().GetValue(), CityHash64(zeros.data(), 32));
    EXPECT_NE(key.GetHash64().GetValue(), 0u);
    EXPECT_EQ(std::memcmp(key.GetHash256Value(), zeros.data(), 32), 0);
    // Only the 256-bit half appears in the text, two digits for each of its 32 bytes.
    EXPECT_EQ(key.ToString(), std::string(64, '0'));
}

TEST(Key, EveryConstructionRecomputesHash64)
{
    const std::string bytes = "bytecode and state";
    const auto size = static_cast<std::uint32_t>(bytes.size());
    const uint256_t crc = Crc256Of(bytes.data(), size);
    // Taken over the 32 hash bytes, not over the original data, so every way to the same 256 bits
    // has to end in the same 64.
    const std::uint64_t expected64 = CityHash64(crc.data(), 32);

    ShaderCache::Buffer buffer(size);
    std::memcpy(buffer.GetData(), bytes.data(), size);
    // Declared first and assigned afterwards, so that the assignment operators run and not the
    // constructors.
    Key assigned;
    assigned = buffer;
    Key fromAssign;
    fromAssign.Assign(bytes.data(), size);
    Key fromHash;
    fromHash = Hash256(crc);
    Key parsed;
    parsed.FromString(Hash256(crc).ToString());

    // The braced list holds copies, so this also checks that copying keeps both halves.
    for (const Key& k : {Key(bytes.data(), size), Key(buffer), Key(Hash256(crc)), assigned, fromAssign, fromHash,
                         parsed}) {
        EXPECT_EQ(std::memcmp(k.GetHash256Value(), crc.data(), 32), 0);
        EXPECT_EQ(k.GetHash64().GetValue(), expected64);
    }

    Key cleared(crc);
    cleared.Clear();
    EXPECT_EQ(cleared.GetHash64().GetValue(), 0u);
    EXPECT_TRUE(cleared.Equals(Key()));
}

TEST(Key, SerialisesHash64FirstAndReadsHashesAsStored)
{
    uint256_t value{};
    value[0] = 0xAB;
    Key key(value);
    std::vector<std::uint8_t> bytes;
    key.Serialize(bytes);
    // 8 bytes of the 64-bit half, then 32 of the 256-bit half, which therefore starts at byte 8.
    ASSERT_EQ(bytes.size(), 40u);
    Hash64 stored64;
    stored64.Deserialize(bytes.data(), 8);
    EXPECT_EQ(stored64.GetValue(), key.GetHash64().GetValue());
    EXPECT_EQ(bytes[8], 0xAB);

    // A stored hash64 that does not belong to hash256 is kept.
    bytes[0] ^= 0xFF;
    Key read;
    read.Deserialize(bytes);
    EXPECT_EQ(std::memcmp(read.GetHash256Value(), value.data(), 32), 0);
    // Byte 0 is the low byte of the 64-bit half, so flipping its bits changes the value by exactly
    // 0xFF. A hash recomputed on reading would not show that.
    EXPECT_EQ(read.GetHash64().GetValue(), key.GetHash64().GetValue() ^ 0xFF);
    EXPECT_FALSE(read.Equals(key));
}

TEST(Key, OrdersByHash64AloneAndHashesByItsLowWord)
{
    // Two keys that share hash64 but not hash256: unordered, yet unequal.
    std::vector<std::uint8_t> bytes;
    Key a(uint256_t{});
    a.Serialize(bytes);
    // The last byte of the 256-bit half; bytes 0 to 7, the 64-bit half, stay equal in both keys.
    bytes[39] = 1;
    Key b;
    b.Deserialize(bytes);
    // Neither is less, so a container ordered by Less alone would take a and b for one key; Equals
    // has to tell them apart.
    EXPECT_FALSE(a.Less(b));
    EXPECT_FALSE(b.Less(a));
    EXPECT_FALSE(a.Equals(b));

    Key c(uint256_t{1});
    // Exactly one direction holds, whichever hash is the smaller, so the two values need not be
    // known here.
    EXPECT_NE(a.Less(c), c.Less(a));
    // The result depends on the argument, not on the object called: a returns the low 32 bits of
    // c's hash.
    EXPECT_EQ(a.GetHashValue(c), static_cast<std::uint32_t>(c.GetHash64().GetValue()));
    Key same(uint256_t{1});
    EXPECT_TRUE(c.Equals(same));
    EXPECT_EQ(a.GetHashValue(c), a.GetHashValue(same));
}

}  // namespace
