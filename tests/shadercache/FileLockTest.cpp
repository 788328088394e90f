/*
 * Tests byte-range file locks and the guard that tracks and releases them, between handles of one
 * process and between two processes. Each test opens the same small file more than once or
 * inspects the guard's state, takes a lock through one handle and probes it through another with a
 * try-lock that does not wait. The guard is either whole-locked or holds a number of regions, and
 * its destructor gives back what is still held. Timed locks are measured against a steady clock
 * with slack on both sides.
 */
#include "CacheFiles.h"

#include "platform/kernel/FileTestHooks.h"
#include "shadercache/CacheFile.h"
#include "shadercache/FileLockGuard.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

namespace {

using namespace ShaderCacheTest;
using ShaderCache::CacheFile;
using Utils::FileLock;
using Utils::FileLockGuard;
using Utils::FileLockMode;
using Clock = std::chrono::steady_clock;

constexpr auto kExclusive = FileLockMode::Exclusive;

long MillisecondsSince(Clock::time_point start)
{
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

class FileLockTest : public ::testing::Test {
protected:
    // Every test starts from a fresh 64-byte file. Locked ranges may lie past its end, so the size
    // limits nothing.
    void SetUp() override { WriteFileBytes(kCachePath, Bytes(64, 1)); }
};

TEST_F(FileLockTest, TwoHandlesOfOneProcessExcludeEachOtherOverTheWholeRange)
{
    // Each CacheFile opens the path on its own, and the lock belongs to that opening and not to
    // the process, so the two handles conflict.
    CacheFile first(kCachePath, CacheFile::kReadWrite);
    CacheFile second(kCachePath, CacheFile::kReadWrite);
    FileLockGuard guard(first.GetFileLock());
    ASSERT_TRUE(guard.LockWhole(1000, kExclusive));
    EXPECT_TRUE(guard.IsWholeLocked());

    FileLock& other = second.GetFileLock();
    EXPECT_FALSE(other.TryLock(0, 1, kExclusive));
    EXPECT_FALSE(other.TryLock(1ull << 62, 1, FileLockMode::Shared)) << "the whole range reaches every offset";
    auto start = Clock::now();
    EXPECT_FALSE(other.Lock(10, 1, 100, kExclusive));
    // The timeout is 100 ms; the lower bound allows for waking a little early.
    EXPECT_GE(MillisecondsSince(start), 90);

    ASSERT_TRUE(guard.UnlockWhole());
    EXPECT_TRUE(other.TryLock(0, 1, kExclusive));
    EXPECT_TRUE(other.IsLocked());
}

TEST_F(FileLockTest, GuardStatesExcludeEachOther)
{
    CacheFile file(kCachePath, CacheFile::kReadWrite);
    {
        FileLockGuard guard(file.GetFileLock());
        EXPECT_FALSE(guard.UnlockWhole()) << "nothing held";
        EXPECT_FALSE(guard.TryLockWhole());
        ASSERT_TRUE(guard.LockWhole(1000, kExclusive));
        auto start = Clock::now();
        EXPECT_FALSE(guard.LockWhole(1000, kExclusive)) << "already whole locked";
        // The limit lies well under the 1000 ms timeout, so a guard that waited for its own lock
        // would fail here.
        EXPECT_LT(MillisecondsSince(start), 500) << "refused without trying";
        EXPECT_FALSE(guard.UnlockRegion(0, 1));
        EXPECT_TRUE(guard.UnlockWhole());
        EXPECT_FALSE(guard.IsWholeLocked());

        ASSERT_TRUE(guard.TryLockRegion(0, 8, kExclusive));
        ASSERT_TRUE(guard.LockRegion(16, 8, 100, kExclusive));
        EXPECT_EQ(guard.RegionCount(), 2u);
        // Even a free file does not help: while regions are recorded the whole-file lock is
        // refused, and UnlockWhole leaves the regions alone.
        EXPECT_FALSE(guard.LockWhole(1000, kExclusive)) << "regions held";
        EXPECT_FALSE(guard.UnlockWhole());
        // The region at 16 stays locked on purpose, as the destructor's work for the check after
        // this block.
        EXPECT_TRUE(guard.UnlockRegion(0, 8));
        EXPECT_EQ(guard.RegionCount(), 1u);
    }
    // The guard released the region it still held.
    CacheFile other(kCachePath, CacheFile::kReadWrite);
    EXPECT_TRUE(other.GetFileLock().TryLock(16, 8, kExclusive));
}

TEST_F(FileLockTest, AnAsynchronousWholeLockIsARegionReleasedByTheGuard)
{
    CacheFile file(kCachePath, CacheFile::kReadWrite);
    CacheFile other(kCachePath, CacheFile::kReadWrite);
    {
        FileLockGuard guard(file.GetFileLock());
        // Waiting on the future finishes the lock before the state is read. The range is recorded
        // as one region, so UnlockWhole refuses it and the destructor is what releases it.
        ASSERT_TRUE(guard.LockWholeAsync(1000, kExclusive).get());
        EXPECT_FALSE(guard.IsWholeLocked());
        EXPECT_EQ(guard.RegionCount(), 1u);
        EXPECT_FALSE(guard.UnlockWhole());
        EXPECT_FALSE(other.GetFileLock().TryLock(0, 1, kExclusive));
    }
    EXPECT_TRUE(other.GetFileLock().TryLock(0, 1, kExclusive));
}

TEST_F(FileLockTest, AGuardThatLockedNothingUnlocksNothing)
{
    CacheFile file(kCachePath, CacheFile::kReadWrite);
    // Cleared after the file is opened, so the log covers the two guards alone.
    platform::ClearFileCallLog();
    { FileLockGuard guard(file.GetFileLock()); }
    { FileLockGuard owning(file.GetHandle()); }
    for (const auto& line : platform::FileCallLog()) {
        EXPECT_EQ(line.find("unlock"), std::string::npos) << line;
    }
}

TEST_F(FileLockTest, LockingConstructorsThrowWhenTheRangeIsTaken)
{
    CacheFile file(kCachePath, CacheFile::kReadWrite);
    CacheFile other(kCachePath, CacheFile::kReadWrite);
    {
        FileLock held(file.GetHandle(), 0, 4);
        EXPECT_TRUE(held.IsLocked());
        try {
            // Bytes 2 to 5 overlap the held bytes 0 to 3 at 2 and 3, and a partial overlap is
            // enough to refuse. FAIL returns from the test and does not throw, so the handler
            // cannot hide it.
            FileLock taken(other.GetHandle(), 2, 4);
            FAIL() << "locked a taken range";
        } catch (const Utils::FileLockException& e) {
            EXPECT_STREQ(e.what(), "Failed to lock file region");
        }
        try {
            FileLockGuard taken(other.GetHandle(), 0, 1, kExclusive);
            FAIL() << "locked a taken range";
        } catch (const Utils::FileLockGuardException& e) {
            EXPECT_STREQ(e.what(), "Failed to lock file region");
        }
        // Bytes 8 to 11 do not touch the held range, so the same handle succeeds here.
        FileLockGuard free(other.GetHandle(), 8, 4, kExclusive);
        EXPECT_EQ(free.RegionCount(), 1u);
    }
    // Both released: the lock that set its flag, and the owning guard.
    EXPECT_TRUE(other.GetFileLock().TryLock(0, 16, kExclusive));
}

TEST_F(FileLockTest, MovingALockHandsOverWhatItMustRelease)
{
    CacheFile file(kCachePath, CacheFile::kReadWrite);
    CacheFile other(kCachePath, CacheFile::kReadWrite);
    FileLock moved(file.GetHandle());
    ASSERT_TRUE(moved.TryLock(0, Utils::kWholeFileLength, kExclusive));
    {
        FileLock target(std::move(moved));
        // The source is inspected after the move on purpose: it must give up both the handle and
        // the locked flag, or its destructor would release a range it no longer owns.
        EXPECT_FALSE(moved.IsValid());
        EXPECT_FALSE(moved.IsLocked());
        EXPECT_TRUE(target.IsLocked());
    }
    // The file is still open here, so the range was freed by the target's destructor and not by
    // closing the handle.
    EXPECT_TRUE(other.GetFileLock().TryLock(0, 1, kExclusive)) << "the target released the whole file";
}

TEST_F(FileLockTest, PollingGivesUpAfterTheTimeout)
{
    CacheFile file(kCachePath, CacheFile::kReadWrite);
    CacheFile other(kCachePath, CacheFile::kReadWrite);
    ASSERT_TRUE(file.GetFileLock().TryLock(0, 4, kExclusive));
    auto start = Clock::now();
    EXPECT_FALSE(other.GetFileLock().LockByPolling(0, 4, 60, kExclusive));
    EXPECT_GE(MillisecondsSince(start), 60);
    // Giving up must not leave the flag set, since a lock that believes it holds a range would
    // later try to release it.
    EXPECT_FALSE(other.GetFileLock().IsLocked());

    // The release comes about 30 ms into a wait of up to 2000 ms, so the poll has to fail at least
    // once or be late, and then succeed well before its limit.
    auto released = std::async(std::launch::async, [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        return file.GetFileLock().Unlock(0, 4);
    });
    EXPECT_TRUE(other.GetFileLock().LockByPolling(0, 4, 2000, kExclusive));
    EXPECT_TRUE(released.get());
    EXPECT_TRUE(other.GetFileLock().IsLocked());
}

// The first process holds the whole file; the second's timed whole-file lock gives up after about a
// second and leaves nothing locked or pending.
TEST_F(FileLockTest, AnotherProcessWaitsForTheWholeFileUntilTheTimeout)
{
    // Two pipes keep the processes in step: the child reports on the first that it has tried the
    // lock, and the parent tells it on the second to finish.
    int ready[2];
    int done[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(done), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Opened after the fork: a description inherited from the parent would share its locks.
        CacheFile file(kCachePath, CacheFile::kReadWrite);
        FileLockGuard guard(file.GetFileLock());
        char c = guard.LockWhole(1000, kExclusive) ? 'y' : 'n';
        // The child blocks in this read while its guard still holds the lock. It then leaves
        // through _exit, so it runs no destructors and none of the parent's test teardown, and the
        // system drops the lock with the closed descriptor.
        bool ok = ::write(ready[1], &c, 1) == 1 && ::read(done[0], &c, 1) == 1;
        ::_exit(ok ? 0 : 1);
    }
    char c = 0;
    // Blocks until the child has reported, so the parent does not race it for the lock.
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');

    CacheFile file(kCachePath, CacheFile::kReadWrite);
    EXPECT_FALSE(file.GetFileLock().TryLock(0, 1, FileLockMode::Shared)) << "a try-lock fails at once";
    bool locked = true;
    long waited = 0;
    {
        FileLockGuard guard(file.GetFileLock());
        auto start = Clock::now();
        locked = guard.LockWhole(1000, kExclusive);
        waited = MillisecondsSince(start);
        EXPECT_FALSE(guard.IsWholeLocked());
    }
    // The outcome was stored in locals and is judged only after the child has been released and
    // reaped.
    ASSERT_EQ(::write(done[1], "x", 1), 1);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    EXPECT_FALSE(locked);
    // The timeout is 1000 ms: slightly early is accepted, and the wide upper bound leaves room for
    // a busy machine.
    EXPECT_GE(waited, 950);
    EXPECT_LT(waited, 3000);
    // The failed wait left the handle holding nothing: another handle takes the whole file at once.
    CacheFile other(kCachePath, CacheFile::kReadWrite);
    // The first handle is still open, so a lock or a pending request left on it would make this
    // fail.
    EXPECT_TRUE(other.GetFileLock().TryLock(0, Utils::kWholeFileLength, kExclusive));
    for (int fd : {ready[0], ready[1], done[0], done[1]}) {
        ::close(fd);
    }
}

}  // namespace
