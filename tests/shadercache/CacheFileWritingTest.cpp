#include "CacheFiles.h"

#include "shadercache/ByteOrder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace {

using namespace ShaderCacheTest;
using ShaderCache::CacheEntry;
using ShaderCache::ShaderCacheConfig;
using ShaderCache::ShaderCacheFileBacked;

constexpr std::uint32_t kRecordOverhead = 62 + 12;  // record header and compressed blob header

// Random bytes whose compressed form is exactly compressedSize bytes long.
Bytes PayloadCompressingTo(std::uint32_t seed, std::uint32_t compressedSize)
{
    for (std::size_t size = compressedSize > 64 ? compressedSize - 64 : 1;; ++size) {
        Bytes bytes = PayloadOf(seed, size);
        std::uint32_t got = CompressedSizeOf(bytes);
        if (got == compressedSize) {
            return bytes;
        }
        if (got > compressedSize) {
            ADD_FAILURE() << "no payload compresses to " << compressedSize;
            return bytes;
        }
    }
}

// A fresh cache without eviction reads the file back whole.
void ExpectFileHolds(const std::map<std::uint32_t, Bytes>& expected)
{
    auto reader = CacheOn(kCachePath);
    ASSERT_TRUE(reader->ReloadFile(false));
    EXPECT_EQ(reader->GetFileBytesUsed(), FileSizeOf(kCachePath)) << "every byte belongs to a record";
    EXPECT_EQ(reader->GetEntryCount(), expected.size());
    for (const auto& [key, bytes] : expected) {
        EXPECT_EQ(EntryBytes(*reader, KeyOf(key)), bytes) << "key " << key;
    }
}

TEST(CacheFileWriting, AppendsCompressedRecordsAfterTheHeader)
{
    WriteFileBytes(kCachePath, FileHeaderBytes());
    auto cache = CacheOn(kCachePath);
    ASSERT_TRUE(cache->ReloadFile(false));
    Bytes expected = FileHeaderBytes();
    std::map<std::uint32_t, Bytes> stored;
    for (std::uint32_t i = 1; i <= 3; ++i) {
        stored[i] = PayloadOf(i, 500 * i, i == 2);
        std::uint64_t offset = expected.size();
        ASSERT_TRUE(Store(*cache, KeyOf(i), stored[i]));
        Append(expected, CompressedRecord(KeyOf(i), stored[i]));
        CacheEntry entry;
        ASSERT_TRUE(cache->CopyEntry(KeyOf(i), entry));
        EXPECT_EQ(entry.GetFileOffset(), offset);
        EXPECT_EQ(entry.GetStoredSize(), CompressedSizeOf(stored[i]));
    }
    EXPECT_EQ(ReadFileBytes(kCachePath), expected);
    EXPECT_EQ(cache->GetFileBytesUsed(), expected.size());
    EXPECT_TRUE(cache->IsFileUnchanged());
    ExpectFileHolds(stored);
}

// The file is grown to just below the default maximum by a dead record whose padding is a hole.
void MakeFileOfSize(std::uint64_t size)
{
    Bytes record = CompressedRecord(KeyOf(0), PayloadOf(0, 10), 0, true);
    auto padding = static_cast<std::uint32_t>(size - 26 - record.size());
    ShaderCache::Bytes::Store<std::uint32_t>(record.data() + 44, 12 + CompressedSizeOf(PayloadOf(0, 10)) + padding);
    ShaderCache::Bytes::Store<std::uint32_t>(record.data() + 62 + 4, padding);
    Bytes file = FileHeaderBytes();
    Append(file, record);
    WriteFileBytes(kCachePath, file);
    std::filesystem::resize_file(LinuxOf(kCachePath), size);
}

// At the default maximum, without eviction: a record that would pass the limit is not written and the
// cache is full; whole records fill the file up to the limit exactly, and the next load reads it all.
TEST(CacheFileWriting, FillsTheDefaultMaximumAndTheFileIsStillReadWhole)
{
    constexpr std::uint64_t kMax = 0x10000000;
    constexpr std::uint32_t kLeft = 600;
    MakeFileOfSize(kMax - kLeft);
    auto cache = CacheOn(kCachePath);
    ASSERT_TRUE(cache->ReloadFile(false));
    ASSERT_EQ(cache->GetFileBytesUsed(), kMax - kLeft);

    const Bytes tooBig = PayloadCompressingTo(1, kLeft - kRecordOverhead + 1);
    EXPECT_FALSE(Store(*cache, KeyOf(1), tooBig));
    EXPECT_TRUE(cache->IsFull());
    EXPECT_EQ(FileSizeOf(kCachePath), kMax - kLeft) << "nothing written";
    EXPECT_EQ(EntryBytes(*cache, KeyOf(1)), tooBig) << "the entry stays in memory";

    const Bytes fits = PayloadCompressingTo(2, kLeft - kRecordOverhead - 100);
    ASSERT_TRUE(Store(*cache, KeyOf(2), fits));
    const Bytes last = PayloadCompressingTo(3, 100 - kRecordOverhead);
    ASSERT_TRUE(Store(*cache, KeyOf(3), last));
    EXPECT_EQ(FileSizeOf(kCachePath), kMax);
    EXPECT_FALSE(Store(*cache, KeyOf(4), {})) << "not even an empty record fits any more";
    EXPECT_EQ(FileSizeOf(kCachePath), kMax);

    ExpectFileHolds({{2, fits}, {3, last}});
}

TEST(CacheFileWriting, FewerBytesLeftThanARecordNeedsAppendNothing)
{
    constexpr std::uint32_t kMax = 4096;
    for (std::uint32_t left : {kRecordOverhead - 1, 62u, 12u, 0u}) {
        MakeFileOfSize(kMax - left);
        auto cache = CacheOn(kCachePath, ShaderCacheConfig().SetMaxFileSize(kMax));
        ASSERT_TRUE(cache->ReloadFile(false));
        EXPECT_FALSE(Store(*cache, KeyOf(1), {})) << left;
        EXPECT_TRUE(cache->IsFull());
        EXPECT_EQ(FileSizeOf(kCachePath), kMax - left);
    }
}

// Appending until the cache is full leaves a file a servicing load (which refuses anything over the
// maximum) and a reload both read whole.
TEST(CacheFileWriting, AFileFilledByAppendingStaysWithinItsMaximum)
{
    constexpr std::uint32_t kMax = 8192;
    WriteFileBytes(kCachePath, FileHeaderBytes());
    auto cache = CacheOn(kCachePath, ShaderCacheConfig().SetMaxFileSize(kMax));
    ASSERT_TRUE(cache->ReloadFile(false));
    std::map<std::uint32_t, Bytes> stored;
    for (std::uint32_t i = 0; !cache->IsFull(); ++i) {
        Bytes bytes = PayloadOf(i, 300 + i * 37 % 400);
        if (Store(*cache, KeyOf(i), bytes)) {
            stored[i] = bytes;
        }
    }
    EXPECT_LE(FileSizeOf(kCachePath), kMax);
    ShaderCacheFileBacked servicing(kDevice, 0, ShaderCacheConfig().SetMaxFileSize(kMax));
    EXPECT_TRUE(servicing.LoadFile(kCachePath));
    EXPECT_EQ(servicing.GetEntryCount(), stored.size());
    ExpectFileHolds(stored);
}

// A read that stopped at a bad checksum counts fewer bytes than the file has; the room left is
// measured from the file's real end.
TEST(CacheFileWriting, TheRoomLeftCountsTheWholeFile)
{
    constexpr std::uint32_t kMax = 4096;
    Bytes bad = CompressedRecord(KeyOf(9), PayloadOf(9, 3200));
    bad[54] ^= 1;
    Bytes file = FileHeaderBytes();
    Append(file, CompressedRecord(KeyOf(8), PayloadOf(8, 500)));
    Append(file, bad);
    WriteFileBytes(kCachePath, file);
    auto cache = CacheOn(kCachePath, ShaderCacheConfig().SetMaxFileSize(kMax));
    ASSERT_FALSE(cache->ReloadFile(false));
    ASSERT_EQ(cache->GetFileBytesUsed(), 0u);
    ASSERT_GT(file.size() + 400 + kRecordOverhead, kMax);
    EXPECT_FALSE(Store(*cache, KeyOf(1), PayloadOf(1, 400)));
    EXPECT_TRUE(cache->IsFull());
    EXPECT_EQ(FileSizeOf(kCachePath), file.size());
}

// Records written into the slot of another never reach the record after that slot.
class NeighbourTest : public ::testing::TestWithParam<std::uint8_t> {
protected:
    std::unique_ptr<ShaderCacheFileBacked> Evicting()
    {
        auto cache = CacheOn(kCachePath, ShaderCacheConfig().SetEvictionPolicy(GetParam()));
        EXPECT_TRUE(cache->ReloadFile(false));
        return cache;
    }
    const Bytes neighbour_ = PayloadOf(100, 700);
};

// A dead raw record of data and padding C holds a compressed record of C - 4 at the most: its blob
// header is four bytes shorter.
TEST_P(NeighbourTest, ADeadRawRecordTakesFourBytesLessThanItsCapacity)
{
    const Bytes rawData = PayloadOf(50, 3000);
    for (std::uint32_t compressed : {3000u, 2997u, 2996u}) {
        Bytes file = FileHeaderBytes();
        Append(file, RawRecord(KeyOf(50), rawData, 0, true));
        Append(file, CompressedRecord(KeyOf(100), neighbour_));
        WriteFileBytes(kCachePath, file);
        auto cache = Evicting();
        const Bytes incoming = PayloadCompressingTo(1, compressed);
        ASSERT_TRUE(Store(*cache, KeyOf(1), incoming));
        CacheEntry entry;
        ASSERT_TRUE(cache->CopyEntry(KeyOf(1), entry));
        EXPECT_EQ(entry.GetFileOffset() == 26, compressed <= 2996) << compressed;
        ExpectFileHolds({{1, incoming}, {100, neighbour_}});
    }
}

// A dead compressed record keeps the capacity of its own data and padding, below its class.
TEST_P(NeighbourTest, ASlotBelowItsClassCapacityTakesNoLargerRecord)
{
    Bytes file = FileHeaderBytes();
    const Bytes deadData = PayloadOf(50, 2500);
    Append(file, CompressedRecord(KeyOf(50), deadData, 0, true));  // bucket 2, well below 3071
    Append(file, CompressedRecord(KeyOf(100), neighbour_));
    WriteFileBytes(kCachePath, file);
    auto cache = Evicting();
    const Bytes larger = PayloadCompressingTo(1, CompressedSizeOf(deadData) + 40);
    const Bytes smaller = PayloadCompressingTo(2, CompressedSizeOf(deadData) - 40);
    ASSERT_TRUE(Store(*cache, KeyOf(1), larger));
    ASSERT_TRUE(Store(*cache, KeyOf(2), smaller));
    CacheEntry entry;
    ASSERT_TRUE(cache->CopyEntry(KeyOf(2), entry));
    EXPECT_EQ(entry.GetFileOffset(), 26u) << "the smaller record takes the slot, padded to fill it";
    ExpectFileHolds({{1, larger}, {2, smaller}, {100, neighbour_}});
}

// Each read tells the policy of every record again; one slot is still handed out once.
TEST_P(NeighbourTest, RereadingTheFileHandsEachSlotOutOnce)
{
    Bytes file = FileHeaderBytes();
    Append(file, CompressedRecord(KeyOf(50), PayloadOf(50, 3000), 0, true));
    Append(file, CompressedRecord(KeyOf(100), neighbour_));
    WriteFileBytes(kCachePath, file);
    auto cache = Evicting();
    ASSERT_TRUE(cache->ReloadFile(false));
    ASSERT_TRUE(cache->ReloadFile(false));
    const Bytes first = PayloadOf(1, 2000);
    const Bytes second = PayloadOf(2, 2100);
    ASSERT_TRUE(Store(*cache, KeyOf(1), first));
    ASSERT_TRUE(Store(*cache, KeyOf(2), second));
    ExpectFileHolds({{1, first}, {2, second}, {100, neighbour_}});
}

// With no room left, a new record evicts an old one of its class and takes its slot exactly; the
// evicted record's dead mark and the others survive a reload.
TEST_P(NeighbourTest, EvictionReusesTheVictimsSlotInPlace)
{
    constexpr std::uint32_t kMax = 16384;
    WriteFileBytes(kCachePath, FileHeaderBytes());
    auto cache = CacheOn(kCachePath, ShaderCacheConfig().SetEvictionPolicy(GetParam()).SetMaxFileSize(kMax));
    ASSERT_TRUE(cache->ReloadFile(false));
    std::map<std::uint32_t, Bytes> stored;
    std::uint32_t i = 0;
    for (; FileSizeOf(kCachePath) + 3071 + kRecordOverhead <= kMax; ++i) {
        stored[i] = PayloadOf(i, 2800);
        ASSERT_TRUE(Store(*cache, KeyOf(i), stored[i]));
    }
    const std::uint64_t size = FileSizeOf(kCachePath);
    const Bytes incoming = PayloadOf(999, 2900);
    ASSERT_TRUE(Store(*cache, KeyOf(999), incoming));
    EXPECT_EQ(FileSizeOf(kCachePath), size) << "written in place";
    EXPECT_EQ(cache->GetEntryCount(), stored.size()) << "one victim left the cache";
    for (auto it = stored.begin(); it != stored.end(); ++it) {
        CacheEntry entry;
        if (!cache->CopyEntry(KeyOf(it->first), entry)) {
            stored.erase(it);
            break;
        }
    }
    stored[999] = incoming;
    ExpectFileHolds(stored);

    // Marked dead, it is gone from the next read; nothing else changes.
    cache->GetEvictionPolicy().MarkForEviction(KeyOf(999), CompressedSizeOf(incoming));
    ShaderCache::CacheEntryMap noQueuedEntries;
    cache->GetEvictionPolicy().ApplyUpdates(noQueuedEntries, *cache->GetCacheFile());
    stored.erase(999);
    ExpectFileHolds(stored);
}

// The only record to evict belongs to a key that shares the new key's 64-bit hash: it is another key's
// record, so its entry leaves the cache with it rather than stay pointing at the new record.
TEST_P(NeighbourTest, AVictimSharingTheNewKeysHash64LeavesTheCache)
{
    const auto victim = KeyOf(1);
    const auto incoming = CollidingKey(victim);
    const Bytes victimData = PayloadOf(1, 2800);
    const Bytes incomingData = PayloadOf(2, 2700);
    WriteFileBytes(kCachePath, FileHeaderBytes());
    // Room for one record of the class only.
    const auto config = ShaderCacheConfig().SetEvictionPolicy(GetParam()).SetMaxFileSize(4000);
    auto cache = CacheOn(kCachePath, config);
    ASSERT_TRUE(cache->ReloadFile(false));
    ASSERT_TRUE(Store(*cache, victim, victimData));
    const std::uint64_t size = FileSizeOf(kCachePath);
    ASSERT_TRUE(Store(*cache, incoming, incomingData));
    EXPECT_EQ(FileSizeOf(kCachePath), size) << "written in the victim's slot";
    EXPECT_EQ(EntryBytes(*cache, victim), (Bytes{0xDE, 0xAD})) << "the victim's entry is gone";
    EXPECT_EQ(EntryBytes(*cache, incoming), incomingData);
    EXPECT_EQ(cache->GetEntryCount(), 1u);

    auto reader = CacheOn(kCachePath);
    ASSERT_TRUE(reader->ReloadFile(false));
    EXPECT_EQ(EntryBytes(*reader, incoming), incomingData);
    EXPECT_EQ(reader->GetEntryCount(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Policies, NeighbourTest, ::testing::Values(1, 2),
                         [](const auto& info) { return info.param == 1 ? "LRU" : "Randomized"; });

}  // namespace
