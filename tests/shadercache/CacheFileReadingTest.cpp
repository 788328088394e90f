/*
 * Checks how ShaderCacheFileBacked reads, repairs, resets or refuses cache files, by writing exact
 * byte images to kCachePath and comparing the entries, the bookkeeping and the bytes left on disk.
 * FileOf builds an image from a 26-byte file header and records; Patched and Cut then damage it.
 * Two ways in are exercised: ReloadFile on an opened cache, which answers with a bool and may
 * reset the file itself, and LoadFile on a separate servicing object, which throws when it
 * refuses. The lock tests open a second CacheFile on the same path to play another process, and
 * seams let such a handle act in the middle of a load.
 */
#include "CacheFiles.h"

#include "shadercache/ByteOrder.h"
#include "shadercache/FileLockGuard.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <functional>

namespace {

using namespace ShaderCacheTest;
using ShaderCache::CacheFile;
using ShaderCache::ShaderCacheConfig;
using ShaderCache::ShaderCacheFileBackedCorruptedCacheFileException;
using ShaderCache::ShaderCacheFileBackedException;
using Clock = std::chrono::steady_clock;

// These offsets count from the start of a record, not of the file. The first record follows the
// 26-byte file header, so its type byte is at 26 + 48 = 74 in the file. They mirror the serialized
// layout and must move with it.
constexpr std::size_t kTypeAt = 48;      // buffer type byte of a record header
constexpr std::size_t kDataSizeAt = 44;  // data size of a record header
// The checksum takes eight bytes, 54 to 61, with the low word first; the blob follows directly.
constexpr std::size_t kChecksumAt = 54;
// A raw blob opens with two 32-bit values, its padding at +0 and its own size at +4, and the
// payload starts at +8. A compressed blob has its uncompressed size at +0. A raw record of kSecond
// is thus 62 + 8 + 200 = 270 bytes long, with a data size of 208.
constexpr std::size_t kBlobAt = 62;

// The header can be swapped, so that good records can follow a wrong device, magic or build stamp.
// The default equals what a reset on kDevice writes, which is why the tests also compare reset
// files with it.
Bytes FileOf(std::initializer_list<Bytes> records, const Bytes& header = FileHeaderBytes())
{
    Bytes file = header;
    for (const auto& r : records) {
        Append(file, r);
    }
    return file;
}

// Overwrites four bytes and leaves the record's checksum as it was. The argument is a copy, so the
// caller's bytes stay intact. The offset is not checked: at + 4 must not exceed the size.
Bytes Patched(Bytes bytes, std::size_t at, std::uint32_t value)
{
    ShaderCache::Bytes::Store(bytes.data() + at, value);
    return bytes;
}

// count must not exceed the size, because the unsigned subtraction would wrap to a huge length. To
// keep a prefix, pass the size less its length: Cut(record, record.size() - 70) keeps 70 bytes.
Bytes Cut(Bytes bytes, std::size_t count)
{
    bytes.resize(bytes.size() - count);
    return bytes;
}

// The damage cases depend on these lengths: 301 and 201 there are one more than the 300 and 200
// bytes here, so a change of length has to be made in both places.
const Bytes kFirst = PayloadOf(1, 300, true);
const Bytes kSecond = PayloadOf(2, 200);

class CacheFileReadingTest : public ::testing::Test {
protected:
    // The file is written before the cache opens it, and opening it this way loads no entries: a
    // test has to call ReloadFile to see them. The write replaces what an earlier case left, so
    // loops can reuse the one path.
    std::unique_ptr<ShaderCache::ShaderCacheFileBacked> CacheWith(const Bytes& file, const ShaderCacheConfig& config = {})
    {
        WriteFileBytes(kCachePath, file);
        return CacheOn(kCachePath, config);
    }
};

// A damaged image with the exact text of the exception it must raise; the name only labels
// failures.
struct DamageCase {
    const char* name;
    Bytes file;
    const char* message;
};

// ReadRecords runs on the bytes first because ReloadFile handles the damage itself: it returns
// true once the file is a bare header again, and the message would not be seen.
TEST_F(CacheFileReadingTest, EveryDamageIsNamedAndTheReloadResetsTheFile)
{
    const Bytes record = CompressedRecord(KeyOf(1), kFirst);
    const Bytes raw = RawRecord(KeyOf(2), kSecond);
    Bytes otherMagic = FileHeaderBytes();
    otherMagic[0] = 'X';
    // A data size of 209 instead of 208 puts the end of the raw record one byte past the file,
    // while the blob's own size still fits; the two cases after it reverse that. The short
    // compressed record keeps 70 bytes, 62 of header and 8 of blob, and its data size of 8 agrees
    // with that, so it cannot pass for a torn append. An unknown buffer type is reported even when
    // the record is also cut, where a known type would make it a torn tail.
    const DamageCase cases[] = {
        {"25 bytes", Cut(FileHeaderBytes(), 1), "Cache file header corrupted!"},
        {"other device", FileOf({record}, FileHeaderBytes(ShaderCache::DeviceIdentifier(0x1A2C, 4, {}))),
         "Inconsistent data found!"},
        {"other magic", FileOf({record}, otherMagic), "Inconsistent data found!"},
        // Sizes that disagree whether the blob reaches past the end: no append leaves those.
        {"raw data size past the end", FileOf({Patched(raw, kDataSizeAt, 8 + 201)}), "Raw buffer corrupted!"},
        {"raw blob's own size past the end", FileOf({Patched(raw, kBlobAt + 4, 201)}), "Raw buffer corrupted!"},
        {"raw padding past the end", FileOf({Patched(raw, kBlobAt, 1)}), "Raw buffer corrupted!"},
        {"compressed data size short of its blob's header",
         FileOf({Patched(Cut(record, record.size() - 70), kDataSizeAt, 8)}), "Compressed buffer corrupted!"},
        {"buffer type 2", FileOf({[&] { Bytes r = record; r[kTypeAt] = 2; return r; }()}),
         "Unknow BufferType, shader header corrupted!"},
        {"buffer type 2, cut", FileOf({[&] { Bytes r = Cut(record, 1); r[kTypeAt] = 2; return r; }()}),
         "Unknow BufferType, shader header corrupted!"},
        {"wrong uncompressed size", FileOf({Patched(record, kBlobAt, 301)}), "Failed to uncompress."},
    };
    for (const auto& c : cases) {
        auto cache = CacheWith(c.file);
        try {
            cache->ReadRecords(c.file.data(), static_cast<std::uint32_t>(c.file.size()), kDevice, false);
            ADD_FAILURE() << c.name << " was read";
        } catch (const ShaderCacheFileBackedCorruptedCacheFileException& e) {
            EXPECT_STREQ(e.what(), c.message) << c.name;
        }
        EXPECT_TRUE(cache->ReloadFile(false)) << c.name;
        EXPECT_EQ(ReadFileBytes(kCachePath), FileHeaderBytes()) << c.name;
        EXPECT_EQ(cache->GetFileBytesUsed(), 26u) << c.name;
        // The stamp has to match the file's time after the reset, or the cache would take its own
        // write for a change by another writer.
        EXPECT_EQ(cache->GetLastWriteStamp(), cache->GetCacheFile()->GetLastWriteTime()) << c.name;
    }
}

TEST_F(CacheFileReadingTest, AHeaderAloneLoadsNoEntriesAndAnEmptyFileIsReset)
{
    auto cache = CacheWith(FileHeaderBytes());
    EXPECT_TRUE(cache->ReloadFile(false));
    EXPECT_EQ(cache->GetEntryCount(), 0u);
    EXPECT_EQ(cache->GetFileBytesUsed(), 26u);

    // An empty file lacks even a header, yet it is not an error for the reload: it gets a fresh
    // header and the call succeeds.
    auto empty = CacheWith({});
    EXPECT_TRUE(empty->ReloadFile(false));
    EXPECT_EQ(ReadFileBytes(kCachePath), FileHeaderBytes());

    // Without an opened cache there is nothing to recover.
    WriteFileBytes(kCachePath, {});
    ShaderCache::ShaderCacheFileBacked closed(kDevice, 0, {});
    EXPECT_FALSE(closed.RecoverFile());
}

TEST_F(CacheFileReadingTest, RebuildsEntriesFromLiveRecordsAndOffersDeadOnes)
{
    const Bytes later = PayloadOf(3, 100);
    const Bytes first = CompressedRecord(KeyOf(1), kFirst);
    const Bytes raw = RawRecord(KeyOf(2), kSecond);
    const Bytes dead = CompressedRecord(KeyOf(4), kSecond, 0, true);
    // Only the field at 40 changes and the checksum is not computed again. The record still loads,
    // so the checksum does not cover the policy value.
    const Bytes again = Patched(CompressedRecord(KeyOf(1), later), 40, 9);  // policy value 9
    // Four records give two entries: key 1 occurs twice, key 2 once, and key 4 only in a dead
    // record, which makes no entry.
    const Bytes file = FileOf({first, raw, dead, again});
    auto cache = CacheWith(file);
    ASSERT_TRUE(cache->ReloadFile(false));

    EXPECT_EQ(cache->GetEntryCount(), 2u);
    EXPECT_EQ(EntryBytes(*cache, KeyOf(1)), later) << "a key's later record wins";
    EXPECT_EQ(EntryBytes(*cache, KeyOf(2)), kSecond);
    ShaderCache::CacheEntry entry;
    ASSERT_TRUE(cache->CopyEntry(KeyOf(1), entry));
    // The entry must point at the later record of key 1, which is the last in the file, so its
    // offset is the file size less its own length.
    EXPECT_EQ(entry.GetFileOffset(), file.size() - again.size());
    EXPECT_EQ(entry.GetStoredSize(), CompressedSizeOf(later));
    EXPECT_EQ(entry.GetPolicyValue(), 9u);
    ASSERT_TRUE(cache->CopyEntry(KeyOf(2), entry));
    EXPECT_EQ(entry.GetFileOffset(), 26u + first.size());
    // Zero marks a record stored raw; a compressed one gives the compressed length, as key 1 does
    // above.
    EXPECT_EQ(entry.GetStoredSize(), 0u);
    EXPECT_EQ(cache->GetFileBytesUsed(), file.size());
    EXPECT_TRUE(cache->IsFileUnchanged());
}

TEST_F(CacheFileReadingTest, AWrongChecksumKeepsTheRecordsBeforeItAndLeavesTheFile)
{
    Bytes bad = CompressedRecord(KeyOf(2), kSecond);
    // This is byte 59 of the record. A comparison of the low 32 bits alone would miss the change.
    bad[kChecksumAt + 5] ^= 1;  // the high word
    const Bytes file = FileOf({CompressedRecord(KeyOf(1), kFirst), bad, CompressedRecord(KeyOf(3), kFirst)});
    auto cache = CacheWith(file);
    // Unlike a bad size or type, a wrong checksum does not lead to a reset. Reading stops there,
    // so key 3 is not loaded although its record is intact, and the file keeps all its bytes.
    EXPECT_FALSE(cache->ReloadFile(false));
    EXPECT_EQ(cache->GetEntryCount(), 1u);
    EXPECT_EQ(EntryBytes(*cache, KeyOf(1)), kFirst);
    EXPECT_EQ(ReadFileBytes(kCachePath), file);
    EXPECT_EQ(cache->GetFileBytesUsed(), 0u) << "keeps its earlier value";
    EXPECT_TRUE(cache->IsFileUnchanged()) << "the stamp keeps the file from being read again";
}

TEST_F(CacheFileReadingTest, TheBuildStampCountsOnlyWhenChecked)
{
    static const std::uint8_t otherBuild[15] = {'J', 'a', 'n', '0', '1', '1', '9', '9', '9', '0', '0', '0', '0', '0', '0'};
    // Magic and device are the right ones, so the stamp alone decides. Ignored, the record loads;
    // checked, as the default configuration does, the file is reset to a bare header and the
    // record is gone.
    const Bytes header =
        Serialized(ShaderCache::CacheFileHeader(ShaderCache::CacheFileHeader::kMagic, otherBuild, kDevice, 1));
    const Bytes file = FileOf({CompressedRecord(KeyOf(1), kFirst)}, header);

    auto unchecked = CacheWith(file, ShaderCacheConfig().SetCheckBuildStamp(0));
    EXPECT_TRUE(unchecked->ReloadFile(false));
    EXPECT_EQ(EntryBytes(*unchecked, KeyOf(1)), kFirst);
    unchecked.reset();

    auto checked = CacheWith(file);
    EXPECT_TRUE(checked->ReloadFile(false));
    EXPECT_EQ(checked->GetEntryCount(), 0u);
    EXPECT_EQ(ReadFileBytes(kCachePath), FileHeaderBytes());
}

// A writer killed while appending leaves any prefix of its record at the end of the file. Cut at every
// byte of a last record, raw or compressed, the file keeps the records before it: the reload cuts the
// torn one off, and so does the servicing load; what is left reads whole.
TEST_F(CacheFileReadingTest, ACutAtEveryByteOfTheLastRecordKeepsTheRecordsBefore)
{
    const Bytes kept = FileOf({CompressedRecord(KeyOf(1), kFirst), RawRecord(KeyOf(2), kSecond)});
    for (const Bytes& last : {RawRecord(KeyOf(3), kSecond), CompressedRecord(KeyOf(3), kFirst, 5)}) {
        Bytes whole = kept;
        Append(whole, last);
        // Stops one short of the full length: a cut of last.size() would leave just the kept
        // records and nothing torn.
        for (std::size_t cut = 1; cut < last.size(); ++cut) {
            const Bytes torn = Cut(whole, cut);
            auto cache = CacheWith(torn);
            ASSERT_TRUE(cache->ReloadFile(false)) << cut;
            EXPECT_EQ(cache->GetEntryCount(), 2u) << cut;
            EXPECT_EQ(EntryBytes(*cache, KeyOf(1)), kFirst) << cut;
            EXPECT_EQ(EntryBytes(*cache, KeyOf(2)), kSecond) << cut;
            ASSERT_EQ(ReadFileBytes(kCachePath), kept) << cut << ": cut back to the whole records";
            EXPECT_EQ(cache->GetFileBytesUsed(), kept.size()) << cut;
            EXPECT_TRUE(cache->IsFileUnchanged()) << cut << ": the cut is this object's own change";

            // A second object parses the bytes that were left, to show that the repaired file
            // needs no further cut.
            auto again = CacheOn(kCachePath);
            EXPECT_TRUE(again->ReadRecords(kept.data(), static_cast<std::uint32_t>(kept.size()), kDevice, false));
            EXPECT_FALSE(again->GetTornTail()) << cut;
            EXPECT_EQ(again->GetFileBytesUsed(), kept.size()) << cut;

            // The reload has already repaired the file, so the torn image is put back for the
            // servicing load to meet it too.
            WriteFileBytes(kCachePath, torn);
            ShaderCache::ShaderCacheFileBacked servicing(kDevice, 0, {});
            EXPECT_TRUE(servicing.LoadFile(kCachePath)) << cut;
            EXPECT_EQ(servicing.GetEntryCount(), 2u) << cut;
            EXPECT_EQ(EntryBytes(servicing, KeyOf(2)), kSecond) << cut;
            EXPECT_EQ(ReadFileBytes(kCachePath), kept) << cut;
        }
    }
}

// The servicing load parses without the lock; a writer that appended in the meantime, after the torn
// record or in its place, keeps what it wrote.
TEST_F(CacheFileReadingTest, TheServicingLoadCutsOnlyTheTailItSaw)
{
    const Bytes kept = FileOf({CompressedRecord(KeyOf(1), kFirst)});
    const Bytes last = RawRecord(KeyOf(2), kSecond);
    // Leaves 240 of the record's 270 bytes, so its header and the start of its payload are there
    // but its end is not.
    Bytes torn = kept;
    Append(torn, Cut(last, 30));
    struct Case {
        const char* name;
        std::function<void(CacheFile&)> write;
        Bytes expected;
    };
    // The expected file still holds the torn bytes in its middle: cutting at the place where the
    // tail began would take the newly appended record with it.
    Bytes appended = torn;
    Append(appended, last);
    // As long as the torn file, so a check of the size alone before the cut would not notice that
    // the tail is now someone else's.
    Bytes replaced = kept;
    Append(replaced, Cut(RawRecord(KeyOf(3), kSecond), 30));  // the torn record's length, other bytes
    const Case cases[] = {
        {"appended after it", [&](CacheFile& f) { f.Write(last, CacheFile::kOriginEnd); }, appended},
        {"cut and written over",
         [&](CacheFile& f) {
             // The truncation has to come first, so that the write at the end lands at
             // kept.size(), where the torn record began.
             f.Truncate(kept.size());
             f.Write(Bytes(replaced.begin() + kept.size(), replaced.end()), CacheFile::kOriginEnd);
         },
         replaced},
    };
    for (const Case& c : cases) {
        WriteFileBytes(kCachePath, torn);
        ShaderCache::ShaderCacheFileBacked servicing(kDevice, 0, {});
        CacheFile other(kCachePath, CacheFile::kReadWrite);
        // The seam runs once the torn tail is found and before it is cut, the moment at which
        // another writer can still get in. The write goes through a handle of its own, as another
        // process's would.
        servicing.SetSeam([&](ShaderCache::ShaderCacheFileBacked::Seam seam) {
            if (seam == ShaderCache::ShaderCacheFileBacked::Seam::TornTailFound) {
                c.write(other);
            }
        });
        EXPECT_TRUE(servicing.LoadFile(kCachePath)) << c.name;
        EXPECT_EQ(ReadFileBytes(kCachePath), c.expected) << c.name;
    }
}

TEST_F(CacheFileReadingTest, TheServicingLoadRefusesWhatItCannotRead)
{
    // Here the low word of the checksum is wrong. The good record before it does not help: where
    // ReloadFile would keep it and return false, LoadFile throws.
    Bytes bad = CompressedRecord(KeyOf(2), kSecond);
    bad[kChecksumAt] ^= 1;
    struct Case {
        const char* name;
        Bytes file;
        const char* message;
    } cases[] = {
        {"checksum", FileOf({CompressedRecord(KeyOf(1), kFirst), bad}), "Failed deserializing."},
        {"empty", {}, "Failed deserializing."},
        {"over the maximum", FileOf({CompressedRecord(KeyOf(1), PayloadOf(1, 5000))}),
         "Size of the file exceeds maximum size of cache file."},
    };
    for (const auto& c : cases) {
        WriteFileBytes(kCachePath, c.file);
        // The limit of 4096 bytes is set for all the cases but matters just for the last, whose
        // 5000-byte payload must still give a file over it after compression.
        ShaderCache::ShaderCacheFileBacked cache(kDevice, 0, ShaderCacheConfig().SetMaxFileSize(4096));
        try {
            cache.LoadFile(kCachePath);
            ADD_FAILURE() << c.name << " loaded";
        } catch (const ShaderCacheFileBackedException& e) {
            EXPECT_STREQ(e.what(), c.message) << c.name;
        }
        // A refused load throws but does not undo the opening.
        EXPECT_TRUE(cache.IsOpened()) << c.name;
    }

    // The header is not checked: a file of another device loads.
    WriteFileBytes(kCachePath, FileOf({RawRecord(KeyOf(2), kSecond)}, FileHeaderBytes({})));
    ShaderCache::ShaderCacheFileBacked cache(kDevice, 0, {});
    EXPECT_TRUE(cache.LoadFile(kCachePath));
    EXPECT_EQ(EntryBytes(cache, KeyOf(2)), kSecond);
}

TEST_F(CacheFileReadingTest, FilesOverTheReadableSizeAreNeitherReadNorReset)
{
    // The second is 4 GiB and a header: its low 32 bits alone would pass for a valid 26-byte file.
    for (std::uint64_t size : {ShaderCache::ShaderCacheFileBacked::kMaxReadableFileSize + 1, (1ull << 32) + 26}) {
        WriteFileBytes(kCachePath, FileHeaderBytes());
        // Extends the file without writing its content, so even the size past 4 GiB takes little
        // real space where the file system keeps sparse files.
        std::filesystem::resize_file(LinuxOf(kCachePath), size);
        auto cache = CacheOn(kCachePath);
        // Starts at 7 so that the 0 expected below proves the call set it, even though nothing was
        // read.
        std::uint32_t sizeRead = 7;
        EXPECT_TRUE(cache->ReadWholeFile(&sizeRead, false).empty()) << size;
        EXPECT_EQ(sizeRead, 0u);
        EXPECT_FALSE(cache->ReloadFile(false)) << size;
        EXPECT_EQ(cache->GetFileBytesUsed(), 0u) << size;
        EXPECT_EQ(FileSizeOf(kCachePath), size);
    }
}

TEST_F(CacheFileReadingTest, AResetUnderTheCallersLockDoesNotWaitForItself)
{
    // The file is empty, so the reload cannot just read it: it has to reset it, which is a step
    // that needs the lock.
    auto cache = CacheWith({});
    Utils::FileLockGuard guard(cache->GetCacheFile()->GetFileLock());
    ASSERT_TRUE(guard.LockWhole(1000, Utils::FileLockMode::Exclusive));
    auto start = Clock::now();
    // The argument says that the caller already holds the lock. Were it taken a second time, the
    // call would wait for its own caller, and the 500 ms bound would show it.
    EXPECT_TRUE(cache->ReloadFile(true));
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(500));
    EXPECT_EQ(ReadFileBytes(kCachePath), FileHeaderBytes());
    EXPECT_TRUE(cache->RecoverFile(true));
    EXPECT_TRUE(guard.IsWholeLocked()) << "the caller's lock is left to the caller";
}

TEST_F(CacheFileReadingTest, ALockHeldElsewhereEndsReadsAndResetsAfterTheTimeout)
{
    auto cache = CacheWith(FileOf({CompressedRecord(KeyOf(1), kFirst)}));
    CacheFile other(kCachePath, CacheFile::kReadWrite);
    // Locks of two handles exclude each other even within one process, so this handle can play
    // another process.
    Utils::FileLockGuard held(other.GetFileLock());
    ASSERT_TRUE(held.LockWhole(1000, Utils::FileLockMode::Exclusive));

    EXPECT_FALSE(cache->ReloadFile(false));
    EXPECT_EQ(cache->GetEntryCount(), 0u);
    try {
        // The same timeout that makes ReloadFile return false makes ResetFile throw.
        cache->ResetFile(kDevice);
        ADD_FAILURE() << "reset without the lock";
    } catch (const ShaderCacheFileBackedException& e) {
        EXPECT_STREQ(e.what(), "Failed locking file.");
    }
    // No stamp is recorded for a file that was never read, so the cache goes on treating it as
    // changed and a later reload can still succeed.
    EXPECT_EQ(cache->GetLastWriteStamp(), 0u);
}

// The reload reads and resets under one hold of the lock: between the two no other process gets it,
// so none can store records there that the reset would wipe.
TEST_F(CacheFileReadingTest, TheReloadReadsAndResetsUnderOneHoldOfTheLock)
{
    Bytes damaged = FileOf({CompressedRecord(KeyOf(1), kFirst)});
    damaged[26 + kTypeAt] = 2;
    // The empty and the damaged file are reset, the torn record is cut: the file is a header alone.
    for (const Bytes& file : {Bytes{}, damaged, Cut(FileOf({CompressedRecord(KeyOf(1), kFirst)}), 1)}) {
        auto cache = CacheWith(file);
        CacheFile other(kCachePath, CacheFile::kReadWrite);
        int taken = 0;
        // The attempt has a timeout of 0 because it runs on the reload's own thread: waiting there
        // could not let the reload go on and release the lock. A lock that is obtained is counted
        // and given back at once, so the reload can finish and the count tells what happened.
        cache->SetSeam([&](ShaderCache::ShaderCacheFileBacked::Seam seam) {
            if (seam == ShaderCache::ShaderCacheFileBacked::Seam::ReloadRead &&
                other.GetFileLock().LockWholeFile(0, Utils::FileLockMode::Exclusive)) {
                ++taken;
                other.GetFileLock().UnlockWholeFile();
            }
        });
        EXPECT_TRUE(cache->ReloadFile(false)) << file.size();
        EXPECT_EQ(taken, 0) << file.size() << ": another handle took the lock between the read and the reset";
        EXPECT_EQ(ReadFileBytes(kCachePath), FileHeaderBytes()) << file.size();
        // The same call on the same handle succeeds once the reload is over, so the count of 0
        // above came from the lock being held and not from a handle unable to lock.
        EXPECT_TRUE(other.GetFileLock().LockWholeFile(0, Utils::FileLockMode::Exclusive)) << "released after";
        other.GetFileLock().UnlockWholeFile();
    }
}

TEST_F(CacheFileReadingTest, AnotherWriterMakesTheFileChanged)
{
    auto cache = CacheWith(FileOf({CompressedRecord(KeyOf(1), kFirst)}));
    EXPECT_FALSE(cache->IsFileUnchanged()) << "nothing recorded yet";
    ASSERT_TRUE(cache->ReloadFile(false));
    EXPECT_TRUE(cache->IsFileUnchanged());

    CacheFile other(kCachePath, CacheFile::kReadWrite);
    other.Write(RawRecord(KeyOf(2), kSecond), CacheFile::kOriginEnd);
    // Sets the write time to a fixed value, so it differs from the recorded one however coarse the
    // clock is; the access time is left alone.
    struct timespec times[2] = {{UTIME_OMIT, UTIME_OMIT}, {1500000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, LinuxOf(kCachePath).c_str(), times, 0), 0);
    EXPECT_FALSE(cache->IsFileUnchanged());
    ASSERT_TRUE(cache->ReloadFile(false));
    EXPECT_EQ(EntryBytes(*cache, KeyOf(2)), kSecond);

    // File times move in coarse steps: a write just after this object's own may keep the time it
    // recorded, and the file's size tells.
    struct stat before {};
    // Nothing has written since the last reload, so this is the write time the cache has recorded.
    ASSERT_EQ(::stat(LinuxOf(kCachePath).c_str(), &before), 0);
    // Adds 270 - 9 = 261 bytes, and the write time is then put back, which leaves the size as the
    // sign of the change.
    other.Write(Cut(RawRecord(KeyOf(3), kSecond), 9), CacheFile::kOriginEnd);
    struct timespec same[2] = {{UTIME_OMIT, UTIME_OMIT}, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, LinuxOf(kCachePath).c_str(), same, 0), 0);
    EXPECT_FALSE(cache->IsFileUnchanged());
}

// After a reset the file holds none of the records: entries keep their data but point nowhere, and
// the policy forgets its slots, so nothing is written past the new end.
TEST_F(CacheFileReadingTest, AResetLeavesNoOffsetsIntoTheOldFile)
{
    // Key 1 gives an entry with an offset that must be dropped; the dead record of key 9 gives the
    // policy a free slot that it must forget.
    const Bytes file = FileOf({CompressedRecord(KeyOf(1), kFirst), CompressedRecord(KeyOf(9), kSecond, 4000, true)});
    auto cache = CacheWith(file, ShaderCacheConfig().SetEvictionPolicy(1));
    ASSERT_TRUE(cache->ReloadFile(false));
    ASSERT_TRUE(cache->ResetFile(kDevice));
    ShaderCache::CacheEntry entry;
    ASSERT_TRUE(cache->CopyEntry(KeyOf(1), entry));
    // The payload is still served from memory after the reset; just the link to the file is gone,
    // shown by an offset of 0.
    EXPECT_EQ(Contents(entry.GetBuffer()), kFirst);
    EXPECT_EQ(entry.GetFileOffset(), 0u);

    ASSERT_TRUE(Store(*cache, KeyOf(2), kSecond));
    ASSERT_TRUE(cache->CopyEntry(KeyOf(2), entry));
    // 26 is the first byte after the fresh header. The old slot began behind the record of key 1,
    // beyond the end of the reset file.
    EXPECT_EQ(entry.GetFileOffset(), 26u) << "appended, not written into the forgotten free slot";
    EXPECT_EQ(FileSizeOf(kCachePath), cache->GetFileBytesUsed());
}

}  // namespace
