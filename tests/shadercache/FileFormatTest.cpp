/*
 * Fixes the on-disk layout of the cache file header, the record header and the stored blob forms,
 * together with the checksum that covers a blob. The tests serialise an object, check sizes,
 * offsets and literal bytes, and read it back where a round trip matters. The equality rules are
 * tested too, since both header types leave some fields out of the comparison. A failure here
 * means that files already written would be read differently.
 */
#include "shadercache/CacheFileHeader.h"
#include "shadercache/FileLayout.h"
#include "shadercache/ShaderCache.h"
#include "shadercache/ShaderHeader.h"

#include "TestBytes.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <vector>

namespace {

using ShaderCache::Buffer;
using ShaderCache::CacheFileHeader;
using ShaderCache::CompressedBuffer;
using ShaderCache::DeviceIdentifier;
using ShaderCache::PciBusAddress;
using ShaderCache::ShaderHeader;

using namespace ShaderCacheTest;

const DeviceIdentifier kDevice(0x1A2B, 4, PciBusAddress(0, 2, 0));

// Copies instead of casting the pointer, because record fields sit at unaligned offsets such as
// 49. The result is in the host's byte order.
template <typename T>
T At(const Bytes& bytes, std::size_t offset)
{
    T v;
    std::memcpy(&v, bytes.data() + offset, sizeof(v));
    return v;
}

TEST(CacheFileHeader, SerialisesMagicIdentityAndRunningBuildStamp)
{
    const Bytes bytes = Serialized(CacheFileHeader(kDevice, 1));
    // Four bytes of magic, seven of device identity and fifteen of build stamp, so the stamp
    // starts at offset 11.
    ASSERT_EQ(bytes.size(), 26u);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 11),
              (Bytes{0x4F, 0x56, 0x53, 0x43, 0x2B, 0x1A, 0x04, 0x00, 0x00, 0x02, 0x00}));
    const auto& stamp = ShaderCache::RunningBuildStamp();
    EXPECT_EQ(Bytes(bytes.begin() + 11, bytes.end()), Bytes(stamp.begin(), stamp.end()));
    for (std::uint8_t c : stamp) {
        EXPECT_TRUE(std::isalnum(c)) << static_cast<int>(c);
    }

    CacheFileHeader read(0);
    read.Deserialize(bytes);
    EXPECT_TRUE(read.IsValid(kDevice));
    EXPECT_TRUE(read.GetDevice().Equals(kDevice));
    EXPECT_EQ(read.GetMagic(), CacheFileHeader::kMagic);
}

TEST(CacheFileHeader, IsValidChecksMagicIdentityAndStampWhenAsked)
{
    ShaderCache::BuildStamp otherStamp;
    otherStamp.fill('0');
    struct Case {
        const char* what;
        std::uint32_t magic;
        const std::uint8_t* stamp;
        DeviceIdentifier device;
        std::uint8_t check;
        bool valid;
    };
    const std::uint8_t* running = ShaderCache::RunningBuildStamp().data();
    const Case cases[] = {
        {"this build", CacheFileHeader::kMagic, running, kDevice, 1, true},
        {"another build, checked", CacheFileHeader::kMagic, otherStamp.data(), kDevice, 1, false},
        {"another build, unchecked", CacheFileHeader::kMagic, otherStamp.data(), kDevice, 0, true},
        {"another revision", CacheFileHeader::kMagic, running, DeviceIdentifier(0x1A2B, 5, PciBusAddress(0, 2, 0)), 0,
         false},
        {"another magic", 0x4353564Eu, running, kDevice, 0, false},
    };
    // The last two rows turn the stamp check off, so they can fail only through the revision or
    // through the magic, which differs from the real one in its lowest byte alone.
    for (const auto& c : cases) {
        EXPECT_EQ(CacheFileHeader(c.magic, c.stamp, c.device, c.check).IsValid(kDevice), c.valid) << c.what;
    }
}

TEST(CacheFileHeader, StampsCountInEqualityOnlyWhenTheLeftHeaderChecks)
{
    ShaderCache::BuildStamp a;
    ShaderCache::BuildStamp b;
    a.fill('A');
    b.fill('B');
    const CacheFileHeader uncheckedA(CacheFileHeader::kMagic, a.data(), kDevice, 0);
    const CacheFileHeader uncheckedB(CacheFileHeader::kMagic, b.data(), kDevice, 0);
    const CacheFileHeader checkedA(CacheFileHeader::kMagic, a.data(), kDevice, 1);
    EXPECT_TRUE(uncheckedA.Equals(uncheckedB));
    // The two lines differ only in which header is on the left, so this equality is not symmetric:
    // whoever wants stamps compared must call it on the checking header.
    EXPECT_FALSE(checkedA.Equals(uncheckedB));
    EXPECT_TRUE(uncheckedB.Equals(checkedA));
    EXPECT_FALSE(uncheckedA.Equals(CacheFileHeader(CacheFileHeader::kMagic, a.data(), DeviceIdentifier(), 0)));
}

TEST(CacheFileHeader, ANullStampIsRefused)
{
    EXPECT_THROW(CacheFileHeader(CacheFileHeader::kMagic, nullptr, kDevice, 0),
                 ShaderCache::SerializableStructureException);
    std::uint8_t stamp[15];
    // Filled with a value other than zero, so the check below proves that CopyStamp itself clears
    // all fifteen bytes when it refuses the source.
    std::memset(stamp, 0xEE, sizeof(stamp));
    EXPECT_FALSE(CacheFileHeader::CopyStamp(stamp, nullptr));
    EXPECT_EQ(Bytes(stamp, stamp + 15), Bytes(15, 0));
}

TEST(ShaderHeader, SerialisesSixtyTwoBytesAtTheRecordOffsets)
{
    const ShaderCache::Key key(ShaderCache::uint256_t{0xAA});
    ShaderHeader h;
    h.SetKey(key);
    h.SetPolicyValue(0x11223344);
    h.SetDataSize(0x55667788);
    h.SetBufferType(ShaderHeader::kRawBuffer);
    h.SetStoredSize(0x99AABBCC);
    h.SetDead(true);
    h.SetChecksum(0x0102030405060708ull);

    const Bytes bytes = Serialized(h);
    // The fields are packed without gaps: 8 bytes of key hash, 32 of key, 4 of policy value, 4 of
    // data size, 1 of type, 4 of stored size, 1 of flags and 8 of checksum make 62.
    ASSERT_EQ(bytes.size(), 62u);
    EXPECT_EQ(At<std::uint64_t>(bytes, 0), key.GetHash64().GetValue());
    EXPECT_EQ(bytes[8], 0xAA);
    EXPECT_EQ(At<std::uint32_t>(bytes, 40), 0x11223344u);
    EXPECT_EQ(At<std::uint32_t>(bytes, 44), 0x55667788u);
    EXPECT_EQ(bytes[48], 0);
    EXPECT_EQ(At<std::uint32_t>(bytes, 49), 0x99AABBCCu);
    EXPECT_EQ(bytes[53], 1);
    // The checksum is stored low half first, so bytes 54 to 57 hold 0x05060708 and the high half
    // follows at 58.
    EXPECT_EQ(At<std::uint32_t>(bytes, 54), 0x05060708u);
    EXPECT_EQ(At<std::uint32_t>(bytes, 58), 0x01020304u);
    // These offsets let a single field of a stored record be overwritten in place, so they must
    // agree with the positions checked above.
    EXPECT_EQ(ShaderHeader::GetPolicyValueOffset(), 40u);
    EXPECT_EQ(ShaderHeader::GetFlagsOffset(), 53u);

    ShaderHeader read;
    read.Deserialize(bytes);
    EXPECT_TRUE(read.Equals(h));
    EXPECT_TRUE(read.IsDead());
    EXPECT_EQ(read.GetBufferType(), ShaderHeader::kRawBuffer);
    EXPECT_EQ(read.GetChecksum().GetValue(), 0x0102030405060708ull);
}

TEST(ShaderHeader, MarkingARecordDeadChangesOnlyTheFlagsByte)
{
    ShaderHeader h(ShaderCache::Key("key", 3), BufferOf({1, 2, 3, 4, 5}), 7);
    const Bytes live = Serialized(h);
    h.SetDead(true);
    Bytes dead = Serialized(h);
    for (std::size_t i = 0; i < live.size(); ++i) {
        // Both sides are booleans: a byte must differ exactly when it is the flags byte, so a
        // missing change fails as well as an extra one.
        EXPECT_EQ(dead[i] != live[i], i == ShaderHeader::GetFlagsOffset()) << i;
    }
    EXPECT_EQ(dead[ShaderHeader::GetFlagsOffset()], 1);
    h.SetDead(false);
    EXPECT_EQ(Serialized(h), live);
}

TEST(ShaderHeader, TakesSizeTypeAndChecksumFromTheBlob)
{
    const ShaderCache::Key key(ShaderCache::uint256_t{3});
    const ShaderHeader empty(key, CompressedBuffer(), 0);
    EXPECT_EQ(empty.GetChecksum().GetValue(), 0x71374491B5C0FBCFull);
    // An empty compressed blob still has its 12-byte form header, and the 62 bytes of the record
    // header bring the record to 74.
    EXPECT_EQ(empty.GetDataSize(), 12u);  // a record of 74 bytes
    EXPECT_EQ(empty.GetBufferType(), ShaderHeader::kCompressedBuffer);
    EXPECT_EQ(empty.GetStoredSize(), 0u);

    Buffer raw = BufferOf({1, 2, 3, 4, 5, 6, 7});
    raw.SetPadding(2);
    const ShaderHeader h(key, raw, 9);
    // The data size counts the 8-byte raw form header, the 7 data bytes and the 2 bytes of
    // padding, 17 in all.
    EXPECT_EQ(h.GetDataSize(), 8u + 7 + 2);
    EXPECT_EQ(h.GetBufferType(), ShaderHeader::kRawBuffer);
    EXPECT_EQ(h.GetPolicyValue(), 9u);
    EXPECT_FALSE(h.IsDead());
    // One whole word is covered; the last three bytes are not.
    EXPECT_EQ(h.GetChecksum().GetValue(), 0xbf075ea023b6895cull);
    // The first four bytes match and the last three do not, and this buffer has no padding set.
    // The equal checksum shows that neither the tail nor the padding enters it.
    EXPECT_EQ(ShaderHeader(key, BufferOf({1, 2, 3, 4, 0, 0, 0}), 9).GetChecksum().GetValue(),
              h.GetChecksum().GetValue());

    // Equality ignores type, flags and checksum but not sizes, key or policy value.
    ShaderHeader other = h;
    other.SetBufferType(ShaderHeader::kCompressedBuffer);
    other.SetDead(true);
    other.SetChecksum(0);
    EXPECT_TRUE(other.Equals(h));
    other.SetPolicyValue(10);
    EXPECT_FALSE(other.Equals(h));
}

TEST(HashDwords64, MixesEveryWholeWordAtAnyAlignment)
{
    // With no words the start value comes back unchanged and the null pointer is not read. It is
    // the same value as the checksum of the empty blob above.
    EXPECT_EQ(HashDwords64(nullptr, 0), 0x71374491B5C0FBCFull);
    std::uint8_t bytes[17];
    for (int i = 0; i < 16; ++i) {
        bytes[i + 1] = static_cast<std::uint8_t>(i + 1);
    }
    // The length counts 32-bit words, so 4 covers all 16 bytes. Index 0 of the array is left out
    // to start the data one byte off the array's beginning.
    EXPECT_EQ(HashDwords64(bytes + 1, 4), 0x1505ffef14b712aull);
}

TEST(FileLayout, ARecordFitsTheSpaceOfADeadRecordThroughItsPadding)
{
    // A dead record of capacity 100 takes a compressed blob of N bytes with padding 100 - N.
    std::vector<std::uint8_t> input(300, 0x5A);
    CompressedBuffer z(input.data(), 300, {});
    // This must hold before the subtraction below: the sizes are unsigned, and a blob over 100
    // bytes would wrap to a huge padding.
    ASSERT_LT(z.GetSize(), 100u);
    z.SetPadding(100 - z.GetSize());
    // The 12-byte form header plus the 100 bytes of the dead record's capacity, however well the
    // blob compressed.
    EXPECT_EQ(z.GetSerializedSize(), 112u);

    const Bytes form = Serialized(z);
    ShaderCache::CompressedBufferFormHeader header;
    std::memcpy(&header, form.data(), sizeof(header));
    EXPECT_EQ(header.uncompressedSize, 300u);
    // Data size and padding are stored separately, so a reader can find the end of the blob and
    // still step over the whole slot.
    EXPECT_EQ(header.buffer.dataSize + header.buffer.padding, 100u);
    // The padding is written out as zero bytes and not merely counted.
    EXPECT_EQ(Bytes(form.begin() + 12 + z.GetSize(), form.end()), Bytes(100 - z.GetSize(), 0));
}

}  // namespace
