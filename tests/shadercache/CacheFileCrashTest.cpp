// A writer killed at any moment of an append leaves a file that reopens into whole records only.
#include "CacheFiles.h"

#include "shadercache/FileLockGuard.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

namespace {

using namespace ShaderCacheTest;
using Clock = std::chrono::steady_clock;

// Large enough that a write is often cut part of the way.
std::size_t PayloadSize(std::uint32_t key)
{
    return 200 + key * 7919u % 80000u;
}

// Appends records 0, 1, 2, ... after those already in the file, each under the whole-file lock, until
// it is killed. Tells the parent through ready once it has read the file.
[[noreturn]] void RunWriter(int ready)
{
    auto cache = CacheOn(kCachePath);
    cache->ReloadFile(false);
    auto next = static_cast<std::uint32_t>(cache->GetEntryCount());
    if (::write(ready, "r", 1) != 1) {
        ::_exit(1);
    }
    for (;; ++next) {
        Utils::FileLockGuard guard(cache->GetCacheFile()->GetFileLock());
        if (guard.LockWhole(1000, Utils::FileLockMode::Exclusive)) {
            Store(*cache, KeyOf(next), PayloadOf(next, PayloadSize(next)));
        }
    }
}

TEST(CacheFileCrash, AKilledWriterLeavesWholeRecordsOrAFreshFile)
{
    WriteFileBytes(kCachePath, {});
    std::mt19937 random(20240611);
    const auto deadline = Clock::now() + std::chrono::seconds(3);
    int rounds = 0;
    int resets = 0;
    for (; rounds < 80 && Clock::now() < deadline; ++rounds) {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        pid_t writer = ::fork();
        ASSERT_GE(writer, 0);
        if (writer == 0) {
            ::close(ready[0]);
            RunWriter(ready[1]);
        }
        ::close(ready[1]);
        char c = 0;
        ASSERT_EQ(::read(ready[0], &c, 1), 1);
        ::close(ready[0]);
        ::usleep(random() % 4000);
        ::kill(writer, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(writer, &status, 0), writer);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself";

        const std::uint64_t sizeBefore = FileSizeOf(kCachePath);
        auto cache = CacheOn(kCachePath);
        ASSERT_TRUE(cache->ReloadFile(false)) << "round " << rounds;
        const std::uint64_t size = FileSizeOf(kCachePath);
        if (size != sizeBefore) {
            // Only a reset changes the file: a torn last record, or a kill before the first header.
            ASSERT_EQ(ReadFileBytes(kCachePath), FileHeaderBytes()) << "round " << rounds;
            ++resets;
        } else {
            EXPECT_EQ(cache->GetFileBytesUsed(), size) << "round " << rounds << ": every record was found";
        }
        // Whatever was read is whole: records 0..n-1 with their exact bytes.
        const auto count = static_cast<std::uint32_t>(cache->GetEntryCount());
        for (std::uint32_t key = 0; key < count; ++key) {
            ASSERT_EQ(EntryBytes(*cache, KeyOf(key)), PayloadOf(key, PayloadSize(key)))
                << "round " << rounds << " key " << key;
        }
    }
    RecordProperty("rounds", rounds);
    RecordProperty("resets", resets);
    EXPECT_GE(rounds, 10);
}

}  // namespace
