/*
 * Checks CacheFile on real files: creation, opening errors, origins and positions, 64-bit sizes,
 * times, system failures and closing. Many results are confirmed by other means than the object
 * under test, such as stat, ReadFileBytes or a second handle. The position is the state to watch:
 * a successful read or write leaves it after the last byte moved, and a failed one must leave it
 * where it was. Failures are injected for an operation and not for one file, so they have to be
 * cleared before the next use.
 */
#include "CacheFiles.h"

#include "platform/kernel/File.h"
#include "platform/kernel/FileTestHooks.h"
#include "platform/kernel/FileTime.h"
#include "shadercache/CacheFile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

namespace {

using namespace ShaderCacheTest;
using ShaderCache::CacheFile;

// A missing file is created on opening, but its directory is made here beforehand. TearDown clears
// injected failures, so a test that ends early cannot pass them on to the next one.
class CacheFileTest : public ::testing::Test {
protected:
    void SetUp() override { std::filesystem::create_directories(std::filesystem::path(LinuxOf(kCachePath)).parent_path()); }
    void TearDown() override { platform::ClearFileFailures(); }
};

TEST_F(CacheFileTest, OpenCreatesAMissingFileEmptyForItsOwnerAlone)
{
    for (std::uint32_t mode : {CacheFile::kReadWrite, CacheFile::kReadOnly}) {
        // Removed in each round, so that the second mode also meets a missing file and not the one
        // the first round created.
        std::filesystem::remove(LinuxOf(kCachePath));
        ::umask(0);  // the narrowing must not depend on the process's mask
        CacheFile file(kCachePath, mode);
        EXPECT_EQ(file.GetSize(), 0u);
        EXPECT_EQ(file.GetPosition(), 0u);
        EXPECT_TRUE(file.GetFileLock().IsValid());
        struct stat st {};
        ASSERT_EQ(::stat(LinuxOf(kCachePath).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << "mode " << mode;
    }
}

TEST_F(CacheFileTest, OpenFailuresNameThePathAndTheSystemCode)
{
    // Mode 2 is refused with 87, ERROR_INVALID_PARAMETER. The sharing exception derives from the
    // general one, so its handler must come first; in the other order the general handler would
    // catch both.
    try {
        CacheFile file(kCachePath, 2);
        FAIL() << "mode 2 opened";
    } catch (const ShaderCache::CacheFileSharedOpeningFailedException&) {
        FAIL() << "not a sharing failure";
    } catch (const ShaderCache::CacheFileOpeningFailedException& e) {
        EXPECT_STREQ(e.what(), "Error opening file: C:\\cache\\file.bin, error code: 87");
    }

    // Another handle of the process holds the file without sharing it.
    platform::FileHandle holder;
    // A share mode of 0 keeps others from opening the file while this handle lives, so the next
    // open fails with 32, ERROR_SHARING_VIOLATION.
    ASSERT_EQ(platform::OpenFile(kCachePath, {platform::kFileAccessRead, 0, platform::FileDisposition::OpenAlways}, holder),
              platform::ERROR_SUCCESS);
    try {
        // The path is given as a narrow string with forward slashes, and the message must repeat
        // it in that form.
        CacheFile file(std::string("C:/cache/file.bin"), CacheFile::kReadWrite);
        FAIL() << "opened a file held without sharing";
    } catch (const ShaderCache::CacheFileOpeningFailedException& e) {
        EXPECT_NE(dynamic_cast<const ShaderCache::CacheFileSharedOpeningFailedException*>(&e), nullptr);
        EXPECT_STREQ(e.what(), "Error opening file: C:/cache/file.bin, error code: 32");
    }
    platform::CloseFile(holder);
}

TEST_F(CacheFileTest, ReadsAndWritesStartWhereTheirOriginSays)
{
    CacheFile file(kCachePath, CacheFile::kReadWrite);
    // The file goes from 1 2 3 4 5 6 to 1 2 9 4 5 6, the single byte written at offset 2 leaving
    // the position at 3, and then to 1 2 9 4 5 6 7 8 with the position at 8.
    file.Write({1, 2, 3, 4, 5, 6}, CacheFile::kOriginBegin);
    EXPECT_EQ(file.GetPosition(), 6u);
    file.Write({9}, CacheFile::kOriginOffset, 2);
    EXPECT_EQ(file.GetPosition(), 3u);
    file.Write({7, 8}, CacheFile::kOriginEnd);
    EXPECT_EQ(file.GetPosition(), 8u);
    EXPECT_EQ(ReadFileBytes(kCachePath), (Bytes{1, 2, 9, 4, 5, 6, 7, 8}));

    // Three bytes from offset 1 leave the position at 4, which is where the read from the current
    // position then finds 5 and 6.
    EXPECT_EQ(file.Read(3, CacheFile::kOriginOffset, 1), (Bytes{2, 9, 4}));
    EXPECT_EQ(file.GetPosition(), 4u);
    EXPECT_EQ(file.Read(2, CacheFile::kOriginCurrent), (Bytes{5, 6}));
    EXPECT_EQ(file.Read(2, 7), (Bytes{1, 2})) << "an origin above 3 is the start";
    // Past the end: only the bytes present, and the position follows them.
    EXPECT_EQ(file.Read(100, CacheFile::kOriginOffset, 6), (Bytes{7, 8}));
    EXPECT_EQ(file.GetPosition(), 8u);
    // Nothing asked, nothing read: the position is the start offset.
    EXPECT_TRUE(file.Read(0, CacheFile::kOriginOffset, 3).empty());
    EXPECT_EQ(file.GetPosition(), 3u);

    std::uint8_t into[4] = {};
    EXPECT_EQ(file.ReadInto(into, 4, CacheFile::kOriginBegin), 4u);
    EXPECT_EQ(Bytes(into, into + 4), (Bytes{1, 2, 9, 4}));

    // The offset counts just with kOriginOffset: from the current position, 1 is ignored and the
    // result stays 5, and from the beginning, 5 is ignored and the result is 0. Unlike Read, Seek
    // does not take an unknown origin as the start.
    EXPECT_EQ(file.Seek(CacheFile::kOriginEnd, 0), 8u);
    EXPECT_EQ(file.Seek(CacheFile::kOriginOffset, 5), 5u);
    EXPECT_EQ(file.Seek(CacheFile::kOriginCurrent, 1), 5u);
    EXPECT_EQ(file.Seek(9, 1), 5u) << "seek leaves the position for an unknown origin";
    EXPECT_EQ(file.Seek(CacheFile::kOriginBegin, 5), 0u);
    file.SetPosition(6);
    EXPECT_EQ(file.GetPosition(), 6u);
}

TEST_F(CacheFileTest, AReadFromTheEndIsRefusedAndChangesNothing)
{
    CacheFile file(kCachePath, CacheFile::kReadWrite);
    file.Write({1, 2, 3}, CacheFile::kOriginBegin);
    // Position 1 is neither the start nor the end, so a refused read that had moved it would show
    // here and in the bytes read next.
    file.SetPosition(1);
    try {
        file.Read(1, CacheFile::kOriginEnd);
        FAIL() << "read at the end";
    } catch (const ShaderCache::CacheFileReadFailedException& e) {
        EXPECT_STREQ(e.what(), "Failed overlapped reading.");
    }
    EXPECT_EQ(file.GetPosition(), 1u);
    EXPECT_EQ(file.Read(2, CacheFile::kOriginCurrent), (Bytes{2, 3})) << "still usable";
}

TEST_F(CacheFileTest, SetEndOfFileEmptiesTheFileWhateverThePosition)
{
    CacheFile file(kCachePath, CacheFile::kReadWrite);
    file.Write(Bytes(100, 7), CacheFile::kOriginBegin);
    // The Windows call of the same name cuts at the current position, which would leave 50 bytes
    // here; this method has to leave none.
    file.Seek(CacheFile::kOriginOffset, 50);
    file.SetEndOfFile();
    EXPECT_EQ(file.GetSize(), 0u);
    EXPECT_EQ(FileSizeOf(kCachePath), 0u);
}

TEST_F(CacheFileTest, SizeAndOriginOneAreSixtyFourBitsWide)
{
    // The low 32 bits of this size are 10. An offset narrowed to 32 bits would put the byte 5 at
    // offset 10, so the last read looks there and must find the 0 of the untouched hole.
    constexpr std::uint64_t kBig = (1ull << 32) + 10;  // sparse
    // The comma operator creates the empty file first, since resize_file needs a file that exists.
    std::filesystem::resize_file((WriteFileBytes(kCachePath, {}), LinuxOf(kCachePath)), kBig);
    CacheFile file(kCachePath, CacheFile::kReadWrite);
    EXPECT_EQ(file.GetSize(), kBig);
    EXPECT_EQ(file.Seek(CacheFile::kOriginEnd, 0), kBig);
    file.Write({5}, CacheFile::kOriginEnd);
    EXPECT_EQ(file.GetSize(), kBig + 1);
    EXPECT_EQ(file.Read(1, CacheFile::kOriginOffset, kBig), (Bytes{5}));
    EXPECT_EQ(file.Read(1, CacheFile::kOriginOffset, 10), (Bytes{0})) << "nothing was written low";
}

TEST_F(CacheFileTest, ReportsTheFileTimes)
{
    CacheFile file(kCachePath, CacheFile::kReadWrite);
    file.Write({1}, CacheFile::kOriginBegin);
    // The two times differ, so a mix-up of access and write time would show. The 500 nanoseconds
    // are five FILETIME units of 100 ns, so a conversion that dropped the fraction of a second
    // would fail.
    struct timespec times[2] = {{1000000000, 0}, {1200000000, 500}};  // access, write
    ASSERT_EQ(::utimensat(AT_FDCWD, LinuxOf(kCachePath).c_str(), times, 0), 0);
    EXPECT_EQ(file.GetLastAccessTime(), platform::FileTimeFromUnix(1000000000));
    EXPECT_EQ(file.GetLastWriteTime(), platform::FileTimeFromUnix(1200000000, 500));
}

// An operation to break, a call that depends on it, and the exact message the call must throw.
struct FailureCase {
    const char* name;
    platform::FileOp op;
    std::function<void(CacheFile&)> call;
    const char* message;
};

TEST_F(CacheFileTest, EverySystemFailureThrowsItsMessage)
{
    // A read at the end has to ask for the size first, so with that broken it reports the size
    // failure and not the refusal it would otherwise give. The write aims at offset 1 while the
    // position is 2, which would reveal a position moved before the write succeeded.
    const FailureCase cases[] = {
        {"size", platform::FileOp::GetSize, [](CacheFile& f) { f.GetSize(); }, "Failed getting file size."},
        {"origin 1", platform::FileOp::GetSize, [](CacheFile& f) { f.Read(1, CacheFile::kOriginEnd); },
         "Failed getting file size."},
        {"truncate", platform::FileOp::SetEnd, [](CacheFile& f) { f.SetEndOfFile(); }, "Failed setting end of file."},
        {"write time", platform::FileOp::Status, [](CacheFile& f) { f.GetLastWriteTime(); }, "Error getting file time."},
        {"access time", platform::FileOp::Status, [](CacheFile& f) { f.GetLastAccessTime(); }, "Error getting file time."},
        {"read", platform::FileOp::Read, [](CacheFile& f) { f.Read(1, CacheFile::kOriginBegin); },
         "Failed overlapped reading."},
        {"write", platform::FileOp::Write, [](CacheFile& f) { f.Write({1}, CacheFile::kOriginOffset, 1); },
         "Failed overlapped writing."},
    };
    for (const auto& c : cases) {
        CacheFile file(kCachePath, CacheFile::kReadWrite);
        file.Write({1, 2}, CacheFile::kOriginBegin);
        // Injected after the opening and the first write, so the failure meets the tested call and
        // not the preparation.
        platform::InjectFileFailure(c.op, platform::ERROR_GEN_FAILURE);
        try {
            c.call(file);
            ADD_FAILURE() << c.name << " did not fail";
        } catch (const ShaderCache::CacheFileException& e) {
            EXPECT_STREQ(e.what(), c.message) << c.name;
        }
        platform::ClearFileFailures();
        EXPECT_EQ(file.GetPosition(), 2u) << c.name << ": a failure leaves the position";
    }
}

TEST_F(CacheFileTest, DestructionClosesTheFileAndReleasesAHeldLock)
{
    // Counts are compared with this starting value, since other handles of the process may be
    // open.
    int before = platform::OpenFileCount();
    {
        CacheFile file(kCachePath, CacheFile::kReadWrite);
        // Nothing releases this lock before the scope ends, so the attempt on the same range
        // through the second handle succeeds only if destruction gave it up.
        ASSERT_TRUE(file.GetFileLock().TryLock(0, 10, Utils::FileLockMode::Exclusive));
        EXPECT_EQ(platform::OpenFileCount(), before + 1);
    }
    EXPECT_EQ(platform::OpenFileCount(), before);
    CacheFile other(kCachePath, CacheFile::kReadWrite);
    EXPECT_TRUE(other.GetFileLock().TryLock(0, 10, Utils::FileLockMode::Exclusive));

    // Closes while a lock is held: the handle count must drop at once, without waiting for
    // destruction, and the lock must turn invalid along with the file.
    other.CloseFile();
    EXPECT_EQ(platform::OpenFileCount(), before);
    EXPECT_FALSE(other.GetFileLock().IsValid());
}

}  // namespace
