#include "OpenedCaches.h"

#include "platform/kernel/FileTestHooks.h"
#include "platform/windows/WideString.h"
#include "shadercache/ByteOrder.h"
#include "shadercache/FileLock.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <future>
#include <vector>

namespace {

using namespace ShaderCacheTest;
using ShaderCache::ShaderCacheConfig;
using ShaderCache::ShaderCacheFileBacked;

constexpr Bytes::value_type kMissing[] = {0xDE, 0xAD};

ShaderCacheConfig ViaUpdate()
{
    return ShaderCacheConfig().SetField18(1);
}

// Another handle of the file, holding its whole-file lock, as another process would.
struct LockedByOther {
    LockedByOther() : file(CacheFilePath(), ShaderCache::CacheFile::kReadWrite)
    {
        EXPECT_TRUE(file.GetFileLock().LockWholeFile(0, Utils::FileLockMode::Exclusive));
    }
    ~LockedByOther() { file.GetFileLock().UnlockWholeFile(); }
    ShaderCache::CacheFile file;
};

TEST(CacheStore, AnEmptyBlobIsNotStoredAndWritesNothing)
{
    auto cache = OpenCache();
    EXPECT_FALSE(StoreNow(*cache, KeyOf(1), {}));
    EXPECT_EQ(ReadFileBytes(CacheFilePath()), FileHeaderBytes());
    EXPECT_EQ(Found(*cache, KeyOf(1)), Bytes(std::begin(kMissing), std::end(kMissing)));
}

TEST(CacheStore, BeforeOpeningNothingIsStored)
{
    ShaderCacheFileBacked cache(kDevice, 3, {});
    EXPECT_FALSE(cache.IsReady());
    EXPECT_FALSE(StoreNow(cache, KeyOf(1), {1, 2, 3, 4}));
}

TEST(CacheStore, APresentKeyIsNotStoredAgainAndTheFileStaysAsItWas)
{
    auto cache = OpenCache();
    ASSERT_TRUE(StoreNow(*cache, KeyOf(1), PayloadOf(1, 2000)));
    Bytes before = ReadFileBytes(CacheFilePath());
    EXPECT_FALSE(StoreNow(*cache, KeyOf(1), PayloadOf(2, 2000)));
    EXPECT_EQ(ReadFileBytes(CacheFilePath()), before);
    EXPECT_EQ(Found(*cache, KeyOf(1)), PayloadOf(1, 2000));
}

// Two keys that share a 64-bit hash are two entries with records of their own: storing or updating
// one never changes what a find of the other gives, in this process or after a reload.
TEST(CacheStore, KeysSharingAHash64NeverReachEachOther)
{
    const auto first = KeyOf(1);
    const auto second = CollidingKey(first);
    ASSERT_FALSE(first.Equals(second));
    const Bytes missing(std::begin(kMissing), std::end(kMissing));
    {
        auto cache = OpenCache();
        ASSERT_TRUE(StoreNow(*cache, first, PayloadOf(1, 500)));
        EXPECT_EQ(Found(*cache, second), missing) << "a find matches the whole key";
    }
    // The update path takes a same-sized blob of a present key and rewrites its record in place.
    for (std::uint32_t round : {2u, 3u}) {
        auto cache = OpenCache(ViaUpdate());
        EXPECT_EQ(StoreNow(*cache, second, PayloadOf(round, 500)), round == 2) << "new the first time";
        EXPECT_EQ(Found(*cache, first), PayloadOf(1, 500)) << round;
        EXPECT_EQ(Found(*cache, second), PayloadOf(round, 500)) << round;
    }
    auto reader = OpenCache();
    EXPECT_EQ(reader->GetEntryCount(), 2u);
    EXPECT_EQ(Found(*reader, first), PayloadOf(1, 500)) << "its record was not written over";
    EXPECT_EQ(Found(*reader, second), PayloadOf(3, 500));
}

TEST(CacheStore, AStoreSeesWhatAnotherProcessStoredSince)
{
    auto a = OpenCache();
    auto b = OpenCache();
    ASSERT_TRUE(StoreNow(*a, KeyOf(1), PayloadOf(1, 800)));
    EXPECT_EQ(Found(*b, KeyOf(1)), Bytes(std::begin(kMissing), std::end(kMissing))) << "finds never read the file";
    ASSERT_TRUE(StoreNow(*b, KeyOf(2), PayloadOf(2, 800)));
    EXPECT_EQ(Found(*b, KeyOf(1)), PayloadOf(1, 800));
    EXPECT_FALSE(StoreNow(*b, KeyOf(1), PayloadOf(1, 800))) << "the record read back is present";
}

// The file reads a store makes to catch up: "<offset> <size>" of each read of the cache file.
std::vector<std::string> ReadsOfTheFile()
{
    std::vector<std::string> reads;
    const std::string prefix = "read " + platform::Utf16ToUtf8(CacheFilePath()) + " ";
    for (const std::string& line : platform::FileCallLog()) {
        if (line.starts_with(prefix)) {
            reads.push_back(line.substr(prefix.size()));
        }
    }
    return reads;
}

// When another process only appended, a store reads what it appended (besides the file header and the
// last record it knew, to tell); when it started the file afresh, the store reads it all again.
TEST(CacheStore, AStoreAfterAnotherProcesssAppendsReadsOnlyThose)
{
    auto a = OpenCache();
    auto b = OpenCache();
    ASSERT_TRUE(StoreNow(*a, KeyOf(1), PayloadOf(1, 800)));
    ASSERT_TRUE(StoreNow(*b, KeyOf(2), PayloadOf(2, 900)));
    const std::uint64_t end = a->GetFileBytesUsed();
    const std::uint64_t appended = FileSizeOf(CacheFilePath()) - end;
    platform::ClearFileCallLog();
    ASSERT_TRUE(StoreNow(*a, KeyOf(3), PayloadOf(3, 700)));
    EXPECT_EQ(ReadsOfTheFile(), (std::vector<std::string>{"0 26", "26 62", std::to_string(end) + " " +
                                                                               std::to_string(appended)}));
    EXPECT_EQ(Found(*a, KeyOf(2)), PayloadOf(2, 900));
    EXPECT_EQ(a->GetFileBytesUsed(), FileSizeOf(CacheFilePath()));

    // Started afresh, with the same header and a longer record where a's last one was.
    ASSERT_TRUE(b->RecoverFile());
    ASSERT_TRUE(StoreNow(*b, KeyOf(4), PayloadOf(4, 4000)));
    ASSERT_GT(FileSizeOf(CacheFilePath()), a->GetFileBytesUsed());
    platform::ClearFileCallLog();
    ASSERT_TRUE(StoreNow(*a, KeyOf(5), PayloadOf(5, 600)));
    const auto reads = ReadsOfTheFile();
    EXPECT_NE(std::find(reads.begin(), reads.end(), "0 " + std::to_string(26 + 74 + CompressedSizeOf(PayloadOf(4, 4000)))),
              reads.end())
        << "the whole file read again";
    EXPECT_EQ(Found(*a, KeyOf(4)), PayloadOf(4, 4000));
    EXPECT_EQ(Found(*a, KeyOf(1)), Bytes(std::begin(kMissing), std::end(kMissing))) << "gone with the reset";
    auto reader = OpenCache();
    EXPECT_EQ(reader->GetEntryCount(), 2u);
    EXPECT_EQ(Found(*reader, KeyOf(5)), PayloadOf(5, 600));
}

TEST(CacheStore, ALockHeldElsewhereFailsTheSynchronousStoreWithItsMessage)
{
    auto cache = OpenCache();
    LockedByOther other;
    try {
        cache->Store(KeyOf(1), BufferOf({1, 2, 3, 4}));
        ADD_FAILURE() << "no exception";
    } catch (const ShaderCache::ShaderCacheFileBackedException& e) {
        EXPECT_STREQ(e.what(), "Failed locking file.");
    }
}

TEST(CacheStore, ALockHeldElsewhereGivesFalseInAsynchronousMode)
{
    auto cache = OpenCache(ShaderCacheConfig().SetMode(1));
    LockedByOther other;
    EXPECT_FALSE(cache->Store(KeyOf(1), BufferOf({1, 2, 3, 4})).get());
}

TEST(CacheStore, AFullFileWithoutEvictionServesFindsAndRefusesStores)
{
    const Bytes first = PayloadOf(1, 300);
    const std::uint32_t fits = 26 + 62 + 12 + CompressedSizeOf(first);
    auto cache = OpenCache(ShaderCacheConfig().SetMaxFileSize(fits + 50));
    ASSERT_TRUE(StoreNow(*cache, KeyOf(1), first));
    EXPECT_TRUE(StoreNow(*cache, KeyOf(2), PayloadOf(2, 300))) << "kept in memory although not written";
    EXPECT_EQ(FileSizeOf(CacheFilePath()), fits);
    EXPECT_FALSE(cache->IsReady());
    EXPECT_EQ(Found(*cache, KeyOf(1)), first);
    EXPECT_EQ(Found(*cache, KeyOf(2)), PayloadOf(2, 300));
    EXPECT_FALSE(StoreNow(*cache, KeyOf(3), PayloadOf(3, 10)));
}

TEST(CacheStore, TheUpdatePathAppendsUncompressedRecords)
{
    auto cache = OpenCache(ViaUpdate());
    ASSERT_TRUE(StoreNow(*cache, KeyOf(1), PayloadOf(1, 400, true)));
    Bytes expected = FileHeaderBytes();
    Append(expected, RawRecord(KeyOf(1), PayloadOf(1, 400, true)));
    EXPECT_EQ(ReadFileBytes(CacheFilePath()), expected);
    EXPECT_EQ(Found(*OpenCache(), KeyOf(1)), PayloadOf(1, 400, true));
}

TEST(CacheStore, TheUpdatePathKeepsTheFileWithinItsMaximumSize)
{
    // The record takes 62 + 8 + 100 bytes after the header.
    for (std::uint32_t maxFileSize : {26u + 170u, 26u + 169u}) {
        std::filesystem::remove(LinuxOf(CacheFilePath()));
        {
            auto cache = OpenCache(ViaUpdate().SetMaxFileSize(maxFileSize));
            EXPECT_TRUE(StoreNow(*cache, KeyOf(1), PayloadOf(1, 100)));
        }
        const bool fits = maxFileSize == 26 + 170;
        EXPECT_EQ(FileSizeOf(CacheFilePath()), fits ? 26u + 170u : 26u) << maxFileSize;
        EXPECT_EQ(OpenCache()->GetEntryCount(), fits ? 1u : 0u) << maxFileSize;
    }
}

TEST(CacheStore, TheUpdatePathRewritesARecordOnlyWithinItsSpace)
{
    const Bytes original = PayloadOf(1, 4000, true);
    {
        auto writer = OpenCache();
        ASSERT_TRUE(StoreNow(*writer, KeyOf(1), original));
        ASSERT_TRUE(StoreNow(*writer, KeyOf(2), PayloadOf(2, 300)));
    }
    const auto size = FileSizeOf(CacheFilePath());
    struct Case {
        Bytes replacement;
        Bytes expected;
    };
    const Bytes fitsCompressed = PayloadOf(7, 4000, true);
    const Bytes fitsNowhere = PayloadOf(8, 4000);
    for (const Case& c : {Case{fitsCompressed, fitsCompressed}, Case{fitsNowhere, fitsCompressed}}) {
        {
            auto cache = OpenCache(ViaUpdate());
            EXPECT_FALSE(StoreNow(*cache, KeyOf(1), c.replacement)) << "no new entry";
            EXPECT_EQ(Found(*cache, KeyOf(1)), c.replacement);
        }
        EXPECT_EQ(FileSizeOf(CacheFilePath()), size);
        auto reader = OpenCache();
        EXPECT_EQ(reader->GetFileBytesUsed(), size) << "every record read back";
        EXPECT_EQ(Found(*reader, KeyOf(1)), c.expected);
        EXPECT_EQ(Found(*reader, KeyOf(2)), PayloadOf(2, 300)) << "the neighbour survives";
    }
}

// A record header may claim more data than its blob's own length fields describe, as readers step over
// it by those fields: the rewrite takes the blob's space, not the claim, and the next record stays.
TEST(CacheStore, ARewriteKeepsToTheBlobsOwnSpaceWhateverTheHeaderClaims)
{
    constexpr std::size_t kDataSizeAt = 44;  // in the record header
    struct Case {
        const char* name;
        Bytes record;
        Bytes replacement;
    };
    const Case cases[] = {
        {"raw", RawRecord(KeyOf(1), PayloadOf(1, 500)), PayloadOf(3, 500)},
        {"compressed", CompressedRecord(KeyOf(1), PayloadOf(1, 500, true), 16), PayloadOf(3, 500, true)},
    };
    const Bytes neighbour = PayloadOf(2, 300);
    for (const Case& c : cases) {
        Bytes first = c.record;
        const auto claimed = ShaderCache::Bytes::Load<std::uint32_t>(first.data() + kDataSizeAt) + 40;
        ShaderCache::Bytes::Store(first.data() + kDataSizeAt, claimed);
        Bytes file = FileHeaderBytes();
        Append(file, first);
        Append(file, CompressedRecord(KeyOf(2), neighbour));
        WriteFileBytes(CacheFilePath(), file);
        {
            auto cache = OpenCache(ViaUpdate());
            ASSERT_EQ(Found(*cache, KeyOf(1)).size(), 500u) << c.name << ": the claim is read";
            EXPECT_FALSE(StoreNow(*cache, KeyOf(1), c.replacement)) << c.name << ": present, rewritten";
        }
        EXPECT_EQ(FileSizeOf(CacheFilePath()), file.size()) << c.name;
        auto reader = OpenCache();
        EXPECT_EQ(reader->GetEntryCount(), 2u) << c.name << ": not reset";
        EXPECT_EQ(Found(*reader, KeyOf(1)), c.replacement) << c.name;
        EXPECT_EQ(Found(*reader, KeyOf(2)), neighbour) << c.name;
    }
}

// The record at an entry's offset is rewritten only when it holds the entry's whole key: one that
// shares the key's 64-bit hash is another entry's record.
TEST(CacheStore, ARewriteLeavesARecordOfAKeySharingItsHash64)
{
    const auto first = KeyOf(1);
    const auto second = CollidingKey(first);
    Bytes file = FileHeaderBytes();
    Append(file, RawRecord(second, PayloadOf(2, 500)));
    WriteFileBytes(CacheFilePath(), file);
    {
        auto cache = OpenCache(ViaUpdate());
        bool inserted = false;
        ShaderCache::CacheEntry* entry = cache->GetOrInsertEntry(first, inserted);
        ASSERT_TRUE(inserted);
        entry->SetBuffer(BufferOf(PayloadOf(1, 500)));
        entry->SetFileOffset(26);  // as a stale read of the file would leave it
        EXPECT_TRUE(cache->Update({first, entry}).get());
    }
    EXPECT_EQ(ReadFileBytes(CacheFilePath()), file);
    EXPECT_EQ(Found(*OpenCache(), second), PayloadOf(2, 500));
}

// The lines "<offset> <size>" of each write to the cache file.
std::vector<std::string> WritesToTheFile()
{
    std::vector<std::string> writes;
    const std::string prefix = "write " + platform::Utf16ToUtf8(CacheFilePath()) + " ";
    for (const std::string& line : platform::FileCallLog()) {
        if (line.starts_with(prefix)) {
            writes.push_back(line.substr(prefix.size()));
        }
    }
    return writes;
}

// A record goes to the file in one write, header and blob: a writer killed between two writes would
// leave a bare header. So does each path: a store, an uncompressed append and a rewrite in place.
TEST(CacheStore, EveryRecordIsWrittenInOneWrite)
{
    auto store = OpenCache();
    platform::ClearFileCallLog();
    ASSERT_TRUE(StoreNow(*store, KeyOf(1), PayloadOf(1, 700)));
    const std::uint64_t first = FileSizeOf(CacheFilePath()) - 26;
    EXPECT_EQ(WritesToTheFile(), std::vector<std::string>{"26 " + std::to_string(first)});
    store.reset();

    auto update = OpenCache(ViaUpdate());
    platform::ClearFileCallLog();
    ASSERT_TRUE(StoreNow(*update, KeyOf(2), PayloadOf(2, 300)));
    const std::string appended = std::to_string(26 + first) + " " + std::to_string(62 + 8 + 300);
    EXPECT_EQ(WritesToTheFile(), std::vector<std::string>{appended});
    platform::ClearFileCallLog();
    EXPECT_FALSE(StoreNow(*update, KeyOf(2), PayloadOf(3, 300))) << "present: rewritten";
    EXPECT_EQ(WritesToTheFile(), std::vector<std::string>{appended});
    EXPECT_EQ(Found(*OpenCache(), KeyOf(2)), PayloadOf(3, 300));
}

// Another process killed while appending left a torn record: a store cuts it off before it appends,
// also when the file's time did not move, and a fresh reader finds every record.
TEST(CacheStore, AStoreCutsATornRecordAnotherProcessLeft)
{
    for (bool sameTime : {false, true}) {
        std::filesystem::remove(LinuxOf(CacheFilePath()));
        auto cache = OpenCache();
        ASSERT_TRUE(StoreNow(*cache, KeyOf(1), PayloadOf(1, 800)));
        const std::uint64_t whole = FileSizeOf(CacheFilePath());
        {
            struct stat before {};
            ASSERT_EQ(::stat(LinuxOf(CacheFilePath()).c_str(), &before), 0);
            ShaderCache::CacheFile other(CacheFilePath(), ShaderCache::CacheFile::kReadWrite);
            Bytes torn = CompressedRecord(KeyOf(2), PayloadOf(2, 900));
            torn.resize(torn.size() / 2);
            other.Write(torn, ShaderCache::CacheFile::kOriginEnd);
            if (sameTime) {
                struct timespec times[2] = {{UTIME_OMIT, UTIME_OMIT}, before.st_mtim};
                ASSERT_EQ(::utimensat(AT_FDCWD, LinuxOf(CacheFilePath()).c_str(), times, 0), 0);
            }
        }
        ASSERT_TRUE(StoreNow(*cache, KeyOf(3), PayloadOf(3, 600))) << sameTime;
        ShaderCache::CacheEntry entry;
        ASSERT_TRUE(cache->CopyEntry(KeyOf(3), entry));
        EXPECT_EQ(entry.GetFileOffset(), whole) << sameTime << ": appended where the whole records end";
        auto reader = OpenCache();
        EXPECT_EQ(reader->GetEntryCount(), 2u) << sameTime;
        EXPECT_EQ(Found(*reader, KeyOf(1)), PayloadOf(1, 800)) << sameTime;
        EXPECT_EQ(Found(*reader, KeyOf(3)), PayloadOf(3, 600)) << sameTime;
        EXPECT_EQ(reader->GetFileBytesUsed(), FileSizeOf(CacheFilePath())) << sameTime;
    }
}

TEST(CacheStore, UpdateOfAnAbsentKeyIsFalse)
{
    auto cache = OpenCache(ViaUpdate());
    ASSERT_TRUE(StoreNow(*cache, KeyOf(1), {1, 2, 3, 4}));
    EXPECT_FALSE(cache->Update({KeyOf(2), nullptr}).get());
    EXPECT_EQ(cache->GetEntryCount(), 1u);
}

TEST(CacheStore, EvictionMarksWithoutEvictionTouchNothing)
{
    auto cache = OpenCache();
    LockedByOther other;
    EXPECT_TRUE(cache->MarkForEviction(KeyOf(9)).get());
    EXPECT_TRUE(cache->MarkForUpdate().get()) << "no pending update: no lock taken";
    EXPECT_TRUE(cache->QueueForUpdate(KeyOf(9)).get());
}

TEST(CacheStore, EvictionMarksOfAStaleReadDoNotLandInAnotherProcesssRecords)
{
    const auto lru = ShaderCacheConfig().SetEvictionPolicy(1);
    auto a = OpenCache(lru);
    auto b = OpenCache(lru);
    ASSERT_TRUE(StoreNow(*a, KeyOf(1), PayloadOf(1, 600)));
    ASSERT_TRUE(a->MarkForEviction(KeyOf(1)).get());
    // Another process starts the file afresh; its record takes the offset the mark names.
    ASSERT_TRUE(b->RecoverFile());
    ASSERT_TRUE(StoreNow(*b, KeyOf(2), PayloadOf(2, 600)));
    ASSERT_TRUE(a->MarkForUpdate().get());
    EXPECT_EQ(Found(*OpenCache(), KeyOf(2)), PayloadOf(2, 600));
}

// A removal from another thread waits while a store writes the entry's record, so the writer never
// works on an entry that is gone.
TEST(CacheStore, AnEvictionWaitsForTheRecordBeingWritten)
{
    const std::u16string folder = u"C:\\eviction";
    auto cache = OpenCache({}, folder);
    std::promise<void> writing;
    std::promise<void> proceed;
    std::shared_future<void> go = proceed.get_future().share();
    cache->SetSeam([&](ShaderCacheFileBacked::Seam seam) {
        if (seam == ShaderCacheFileBacked::Seam::WritingRecord) {
            writing.set_value();
            go.wait();
        }
    });
    auto store = std::async(std::launch::async, [&] { return StoreNow(*cache, KeyOf(1), PayloadOf(1, 900)); });
    ASSERT_EQ(writing.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready) << "no record written";
    auto eviction = std::async(std::launch::async, [&] { return cache->MarkForEviction(KeyOf(1)).get(); });
    EXPECT_EQ(eviction.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout)
        << "the removal went on while the record was written";
    proceed.set_value();
    EXPECT_TRUE(store.get());
    EXPECT_TRUE(eviction.get());
    cache->SetSeam({});
    EXPECT_EQ(Found(*cache, KeyOf(1)), Bytes(std::begin(kMissing), std::end(kMissing)));
    EXPECT_EQ(Found(*OpenCache({}, folder), KeyOf(1)), PayloadOf(1, 900)) << "the record was written whole";
}

// Removing the entry under the enumeration's cursor moves the cursor to the entry after it.
TEST(CacheStore, AnEvictionUnderTheEnumerationCursorMovesItOn)
{
    {
        auto writer = OpenCache();
        for (std::uint32_t i = 1; i <= 3; ++i) {
            ASSERT_TRUE(StoreNow(*writer, KeyOf(i), PayloadOf(i, 100 + i)));
        }
    }
    ShaderCacheFileBacked cache(kDevice, 0, ViaUpdate());
    ASSERT_TRUE(cache.LoadFileForServicing(CacheFilePath()));
    std::vector<ShaderCache::Key> order;
    ShaderCache::Key key;
    ShaderCache::Buffer out;
    while (cache.GetNextEntryForServicing(key, out)) {
        order.push_back(key);
    }
    ASSERT_EQ(order.size(), 3u);
    ASSERT_TRUE(cache.GetNextEntryForServicing(key, out));
    ASSERT_TRUE(key.Equals(order[0]));
    ASSERT_TRUE(cache.MarkForEviction(order[1]).get());  // the cursor's entry
    ASSERT_TRUE(cache.GetNextEntryForServicing(key, out));
    EXPECT_TRUE(key.Equals(order[2]));
    EXPECT_FALSE(cache.GetNextEntryForServicing(key, out)) << "then the end";
    ASSERT_TRUE(cache.GetNextEntryForServicing(key, out));
    EXPECT_TRUE(key.Equals(order[0]));
}

}  // namespace
