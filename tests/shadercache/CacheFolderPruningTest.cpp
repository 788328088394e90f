/*
 * Fills a folder with sparse files of chosen sizes and access times, prunes it through a cache and
 * checks which files remain and what the call returned. Tests lay out the other files first and
 * then call the fixture's Prune, which adds the cache's own file and uses a new cache each time. A
 * true result stands for a folder within the budget, false for one still over it. File failures
 * injected by a test last until TearDown clears them.
 */
#include "CacheFiles.h"

#include "platform/kernel/FileTestHooks.h"
#include "platform/windows/WideString.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>

namespace {

using namespace ShaderCacheTest;
namespace fs = std::filesystem;

const std::u16string kFolder = u"C:\\cache";
constexpr std::uint64_t kMiB = 1ull << 20;
constexpr std::uint64_t kKept = 0x30000000;  // what the other files may take

// A cache file's name: 64 lower-case hexadecimal digits.
std::string CacheName(char digit)
{
    return std::string(64, digit);
}

// A sparse file of size bytes, last accessed at accessTime (seconds since 1970).
void MakeFile(const std::string& name, std::uint64_t size, time_t accessTime)
{
    // The name may hold a subfolder, as "sub/inner" does, hence the parent is created from the
    // full path.
    std::string path = LinuxOf(kFolder) + "/" + name;
    fs::create_directories(fs::path(path).parent_path());
    { std::ofstream create(path, std::ios::binary); }
    fs::resize_file(path, size);
    // Only the access time is set; UTIME_OMIT leaves the modification time as it is.
    struct timespec times[2] = {{accessTime, 0}, {UTIME_OMIT, UTIME_OMIT}};
    // A failed assertion here leaves only this helper, and the calling test goes on.
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << name;
}

bool Exists(const std::string& name)
{
    return fs::exists(LinuxOf(kFolder) + "/" + name);
}

class CacheFolderPruningTest : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(LinuxOf(kFolder)); }
    void TearDown() override { platform::ClearFileFailures(); }

    // The cache's own file is in the folder too, and larger than the whole budget.
    bool Prune()
    {
        // Made anew at each call, so a test may prune several times from the same start. Counted,
        // its 1.5 GiB would break the 768 MiB budget alone.
        MakeFile("own", 2 * kKept, 1);
        auto cache = CacheOn(kFolder + u"\\own");
        // The folder is set apart from the attached file, and pruning follows this setting.
        cache->SetFolder(kFolder);
        bool result = cache->PruneCacheFolder();
        EXPECT_TRUE(Exists("own"));
        return result;
    }
};

TEST_F(CacheFolderPruningTest, OneByteOverTheBudgetDeletesTheLeastRecentlyAccessedUntilWithin)
{
    // The three files below add up to 3 * 0x10000000 = 0x30000000, the budget to the byte, so the
    // second call must delete nothing.
    EXPECT_TRUE(Prune()) << "only the own file";
    const std::string a = CacheName('a');
    const std::string b = CacheName('b');
    const std::string c = CacheName('c');
    MakeFile(a, 0x10000000, 100);
    MakeFile(b, 0x10000000, 200);
    MakeFile(c, 0x10000000, 300);
    // Neither counted nor deleted: names beginning with a dot and subfolders.
    MakeFile(".hidden", 2 * kKept, 50);
    MakeFile("sub/inner", 2 * kKept, 50);
    EXPECT_TRUE(Prune()) << "exactly the budget";
    for (const std::string& name : {a, b, c, std::string(".hidden"), std::string("sub/inner")}) {
        EXPECT_TRUE(Exists(name)) << name;
    }

    // The total is now 0x30000001. Deleting a, the oldest, leaves 0x20000001, so pruning must stop
    // before b. Resizing does not touch the access time of c.
    fs::resize_file(LinuxOf(kFolder) + "/" + c, 0x10000001);
    EXPECT_TRUE(Prune());
    EXPECT_FALSE(Exists(a));
    for (const std::string& name : {b, c, std::string(".hidden"), std::string("sub/inner")}) {
        EXPECT_TRUE(Exists(name)) << name;
    }
}

TEST_F(CacheFolderPruningTest, EqualTimesDeleteTheLaterPathFirst)
{
    // The total is 0x30100002, and deleting one of the two older files is enough. '0' sorts first
    // by path but is newer, so the path decides only between equal times.
    MakeFile(CacheName('1'), kKept / 2 + 1, 500);
    MakeFile(CacheName('2'), kKept / 2 + 1, 500);
    MakeFile(CacheName('0'), kMiB, 900);
    EXPECT_TRUE(Prune());
    EXPECT_TRUE(Exists(CacheName('1')));
    EXPECT_FALSE(Exists(CacheName('2')));
    EXPECT_TRUE(Exists(CacheName('0')));
}

// 4 GiB and 100 MiB: its low 32 bits alone would pass for 100 MiB and keep the folder "within".
TEST_F(CacheFolderPruningTest, SizesAndTheTotalAreSixtyFourBitsWide)
{
    // Together the files take 4 GiB and 101 MiB; once the older one is gone, 1 MiB is left.
    MakeFile(CacheName('e'), (1ull << 32) + 100 * kMiB, 100);
    MakeFile(CacheName('5'), kMiB, 200);
    EXPECT_TRUE(Prune());
    EXPECT_FALSE(Exists(CacheName('e')));
    EXPECT_TRUE(Exists(CacheName('5')));
}

TEST_F(CacheFolderPruningTest, AFileWhoseTimeCannotBeReadIsCountedButKept)
{
    const std::string stuck = CacheName('f');
    // Its access time of 1 would make it the first to go if it could be read. At one byte over the
    // budget by itself, it keeps the folder over even after the other two are deleted.
    MakeFile(stuck, kKept + 1, 1);
    MakeFile(CacheName('3'), 16, 100);
    MakeFile(CacheName('4'), 16, 200);
    platform::InjectFileFailure(platform::FileOp::Status, platform::ERROR_ACCESS_DENIED, platform::Utf8ToUtf16(stuck));
    EXPECT_FALSE(Prune()) << "deleting both others leaves the total over";
    EXPECT_TRUE(Exists(stuck));
    EXPECT_FALSE(Exists(CacheName('3')));
    EXPECT_FALSE(Exists(CacheName('4')));
}

TEST_F(CacheFolderPruningTest, FilesThatCannotBeDeletedLeaveTheFolderOverBudget)
{
    MakeFile(CacheName('a'), kKept, 100);
    MakeFile(CacheName('b'), kKept + 1, 200);
    platform::InjectFileFailure(platform::FileOp::Delete, platform::ERROR_ACCESS_DENIED,
                                platform::Utf8ToUtf16(CacheName('b')));
    // The older file goes first and leaves kKept + 1 bytes. The failed deletion must not be
    // subtracted, so the result is one byte over.
    EXPECT_FALSE(Prune());
    EXPECT_FALSE(Exists(CacheName('a')));
    EXPECT_TRUE(Exists(CacheName('b')));
}

// Other files of the user's in the folder are neither counted nor deleted, however large.
TEST_F(CacheFolderPruningTest, OnlyFilesNamedAsCacheFilesCountAndGo)
{
    const std::string others[] = {
        "notes.txt",
        std::string(64, 'A'),          // upper case
        std::string(63, 'a'),          // one digit short
        std::string(64, 'a') + ".bak", // an extension
        std::string(63, 'a') + "g",    // not a hexadecimal digit
    };
    for (const std::string& name : others) {
        MakeFile(name, 2 * kKept, 1);
    }
    EXPECT_TRUE(Prune()) << "nothing of the cache's over the budget";
    // The same age as the others and smaller than each of them, so only its name singles it out.
    MakeFile(CacheName('9'), kKept + 1, 1);
    EXPECT_TRUE(Prune());
    EXPECT_FALSE(Exists(CacheName('9')));
    for (const std::string& name : others) {
        EXPECT_TRUE(Exists(name)) << name;
    }
}

TEST_F(CacheFolderPruningTest, AFolderThatCannotBeListedCountsAsWithin)
{
    auto cache = CacheOn(kCachePath);
    cache->SetFolder(u"C:\\missing");
    EXPECT_TRUE(cache->PruneCacheFolder());
}

}  // namespace
