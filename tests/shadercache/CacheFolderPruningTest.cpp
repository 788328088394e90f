#include "CacheFiles.h"

#include "platform/kernel/FileTestHooks.h"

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

// A sparse file of size bytes, last accessed at accessTime (seconds since 1970).
void MakeFile(const std::string& name, std::uint64_t size, time_t accessTime)
{
    std::string path = LinuxOf(kFolder) + "/" + name;
    fs::create_directories(fs::path(path).parent_path());
    { std::ofstream create(path, std::ios::binary); }
    fs::resize_file(path, size);
    struct timespec times[2] = {{accessTime, 0}, {UTIME_OMIT, UTIME_OMIT}};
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
        MakeFile("own", 2 * kKept, 1);
        auto cache = CacheOn(kFolder + u"\\own");
        cache->SetFolder(kFolder);
        bool result = cache->PruneCacheFolder();
        EXPECT_TRUE(Exists("own"));
        return result;
    }
};

TEST_F(CacheFolderPruningTest, OneByteOverTheBudgetDeletesTheLeastRecentlyAccessedUntilWithin)
{
    EXPECT_TRUE(Prune()) << "only the own file";
    MakeFile("a", 0x10000000, 100);
    MakeFile("b", 0x10000000, 200);
    MakeFile("c", 0x10000000, 300);
    // Neither counted nor deleted: names beginning with a dot and subfolders.
    MakeFile(".hidden", 2 * kKept, 50);
    MakeFile("sub/inner", 2 * kKept, 50);
    EXPECT_TRUE(Prune()) << "exactly the budget";
    for (const char* name : {"a", "b", "c", ".hidden", "sub/inner"}) {
        EXPECT_TRUE(Exists(name)) << name;
    }

    fs::resize_file(LinuxOf(kFolder) + "/c", 0x10000001);
    EXPECT_TRUE(Prune());
    EXPECT_FALSE(Exists("a"));
    for (const char* name : {"b", "c", ".hidden", "sub/inner"}) {
        EXPECT_TRUE(Exists(name)) << name;
    }
}

TEST_F(CacheFolderPruningTest, EqualTimesDeleteTheLaterPathFirst)
{
    MakeFile("x1", kKept / 2 + 1, 500);
    MakeFile("x2", kKept / 2 + 1, 500);
    MakeFile("x0", kMiB, 900);
    EXPECT_TRUE(Prune());
    EXPECT_TRUE(Exists("x1"));
    EXPECT_FALSE(Exists("x2"));
    EXPECT_TRUE(Exists("x0"));
}

// 4 GiB and 100 MiB: its low 32 bits alone would pass for 100 MiB and keep the folder "within".
TEST_F(CacheFolderPruningTest, SizesAndTheTotalAreSixtyFourBitsWide)
{
    MakeFile("huge", (1ull << 32) + 100 * kMiB, 100);
    MakeFile("small", kMiB, 200);
    EXPECT_TRUE(Prune());
    EXPECT_FALSE(Exists("huge"));
    EXPECT_TRUE(Exists("small"));
}

TEST_F(CacheFolderPruningTest, AFileWhoseTimeCannotBeReadIsCountedButKept)
{
    MakeFile("stuck", kKept + 1, 1);
    MakeFile("old", 16, 100);
    MakeFile("new", 16, 200);
    platform::InjectFileFailure(platform::FileOp::Status, platform::ERROR_ACCESS_DENIED, u"stuck");
    EXPECT_FALSE(Prune()) << "deleting both others leaves the total over";
    EXPECT_TRUE(Exists("stuck"));
    EXPECT_FALSE(Exists("old"));
    EXPECT_FALSE(Exists("new"));
}

TEST_F(CacheFolderPruningTest, FilesThatCannotBeDeletedLeaveTheFolderOverBudget)
{
    MakeFile("a", kKept, 100);
    MakeFile("b", kKept + 1, 200);
    platform::InjectFileFailure(platform::FileOp::Delete, platform::ERROR_ACCESS_DENIED, u"\\b");
    EXPECT_FALSE(Prune());
    EXPECT_FALSE(Exists("a"));
    EXPECT_TRUE(Exists("b"));
}

TEST_F(CacheFolderPruningTest, AFolderThatCannotBeListedCountsAsWithin)
{
    auto cache = CacheOn(kCachePath);
    cache->SetFolder(u"C:\\missing");
    EXPECT_TRUE(cache->PruneCacheFolder());
}

}  // namespace
