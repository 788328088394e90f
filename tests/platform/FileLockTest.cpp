/*
 * Locks byte ranges of one file through separately opened handles and checks who is kept out of
 * what. Most tests let a_ take a lock and probe it with b_, by a second lock, a read or a write.
 * Locks belong to the handle that took them: they are undone by an unlock of the same range or by
 * closing that handle. The try call answers at once, while LockFileRange waits up to a timeout in
 * milliseconds. Later tests cover waiting, a second process and injected failures.
 */
#include "platform/kernel/FileLock.h"
#include "platform/kernel/FileTestHooks.h"

#include "TestFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace platform {
namespace {

using namespace platform::test;

constexpr std::u16string_view kPath = u"C:\\Orvex\\ShaderCache\\cache.bin";

// Both handles allow shared reading and writing, so a refusal in these tests comes from a lock and
// not from the share modes.
class FileLock : public ::testing::Test {
protected:
    void SetUp() override
    {
        // With 64 bytes of content, the reads and writes below stay inside the file and cannot
        // fail for reaching its end.
        WriteText(LinuxOf(kPath), std::string(64, 'c'));
        a_ = Open(kPath, kReadWrite, kShareReadWrite);
        b_ = Open(kPath, kReadWrite, kShareReadWrite);
    }
    void TearDown() override
    {
        // A test may have closed a_ already; the second close then just returns an error, which is
        // ignored here.
        CloseFile(a_);
        CloseFile(b_);
    }
    FileHandle a_{};
    FileHandle b_{};
};

TEST_F(FileLock, TwoHandlesConflictOnlyWhereRangesOverlap)
{
    // a_ takes its range first and must succeed; result is what b_ then gets for its own range.
    struct Case {
        LockMode modeA;
        std::uint64_t offsetA, lengthA;
        LockMode modeB;
        std::uint64_t offsetB, lengthB;
        Win32Error result;
    };
    constexpr auto X = LockMode::Exclusive;
    constexpr auto S = LockMode::Shared;
    // A range covers offset up to, but not including, offset + length: 0+10 holds bytes 0 to 9, so
    // a lock at 9 meets it and one at 10 does not.
    const Case cases[] = {
        {X, 0, 10, X, 5, 10, ERROR_LOCK_VIOLATION},
        {X, 0, 10, X, 10, 10, ERROR_SUCCESS},  // adjacent, disjoint
        {X, 0, 10, S, 9, 1, ERROR_LOCK_VIOLATION},
        {S, 0, 10, S, 5, 10, ERROR_SUCCESS},
        {S, 0, 10, X, 5, 10, ERROR_LOCK_VIOLATION},
        {X, 0, kWholeFileLength, X, 1000000, 1, ERROR_LOCK_VIOLATION},  // the whole file, also past its end
        {X, 0, kWholeFileLength, X, 0, kWholeFileLength, ERROR_LOCK_VIOLATION},
        {X, 100, 0, X, 100, 10, ERROR_SUCCESS},  // an empty range takes nothing
    };
    for (const auto& c : cases) {
        ASSERT_EQ(TryLockFileRange(a_, c.offsetA, c.lengthA, c.modeA), ERROR_SUCCESS);
        EXPECT_EQ(TryLockFileRange(b_, c.offsetB, c.lengthB, c.modeB), c.result)
            << c.offsetA << "+" << c.lengthA << " vs " << c.offsetB << "+" << c.lengthB;
        if (c.result == ERROR_SUCCESS) {
            // Unlocking a range that was refused would itself fail, so b_ gives back only what it
            // got. Both handles must end without locks, or the next case would meet leftovers.
            EXPECT_EQ(UnlockFileRange(b_, c.offsetB, c.lengthB), ERROR_SUCCESS);
        }
        EXPECT_EQ(UnlockFileRange(a_, c.offsetA, c.lengthA), ERROR_SUCCESS);
    }
}

TEST_F(FileLock, OneHandleFollowsTheWindowsRules)
{
    ASSERT_EQ(TryLockFileRange(a_, 0, 10, LockMode::Exclusive), ERROR_SUCCESS);
    EXPECT_EQ(TryLockFileRange(a_, 5, 10, LockMode::Exclusive), ERROR_LOCK_VIOLATION);  // not even over its own
    ASSERT_EQ(TryLockFileRange(a_, 0, 10, LockMode::Shared), ERROR_SUCCESS);          // shared may stack

    // The first unlock drops the exclusive lock: b may share, not take.
    ASSERT_EQ(UnlockFileRange(a_, 0, 10), ERROR_SUCCESS);
    // a_ still holds its shared lock on the same bytes, which keeps an exclusive lock out but lets
    // the shared one below in.
    EXPECT_EQ(TryLockFileRange(b_, 0, 10, LockMode::Exclusive), ERROR_LOCK_VIOLATION);
    ASSERT_EQ(TryLockFileRange(b_, 2, 2, LockMode::Shared), ERROR_SUCCESS);
    ASSERT_EQ(UnlockFileRange(b_, 2, 2), ERROR_SUCCESS);
    ASSERT_EQ(UnlockFileRange(a_, 0, 10), ERROR_SUCCESS);
    EXPECT_EQ(TryLockFileRange(b_, 0, 10, LockMode::Exclusive), ERROR_SUCCESS);

    // Unlocks name exactly what was locked.
    EXPECT_EQ(UnlockFileRange(b_, 0, 5), ERROR_NOT_LOCKED);
    // The line above names only part of b_'s range; this one names the right range through a
    // handle that does not hold it.
    EXPECT_EQ(UnlockFileRange(a_, 0, 10), ERROR_NOT_LOCKED);
    EXPECT_EQ(UnlockFileRange(b_, 0, 10), ERROR_SUCCESS);
    EXPECT_EQ(UnlockFileRange(b_, 0, 10), ERROR_NOT_LOCKED);
}

// The kernel's locks reach no offset of 2^63 or above: such ranges are refused, one rule for every lock
// call and the unlock; a range that starts below and runs past it binds other handles as usual.
TEST_F(FileLock, OffsetsFromTwoToTheSixtyThirdAreRefused)
{
    constexpr std::uint64_t kHigh = 1ull << 63;
    // The values are the first refused offset, one a little further on, and the highest, where
    // adding the length of 1 would wrap around to 0.
    for (std::uint64_t offset : {kHigh, kHigh + 4096, ~0ull}) {
        EXPECT_EQ(TryLockFileRange(a_, offset, 1, LockMode::Exclusive), ERROR_INVALID_PARAMETER) << offset;
        EXPECT_EQ(TryLockFileRange(a_, offset, 1, LockMode::Shared), ERROR_INVALID_PARAMETER) << offset;
        // A bad range is reported as such even with a timeout of 0, where a mere conflict would
        // give ERROR_TIMEOUT.
        EXPECT_EQ(LockFileRange(a_, offset, 1, LockMode::Exclusive, 0), ERROR_INVALID_PARAMETER) << offset;
        EXPECT_EQ(UnlockFileRange(a_, offset, 1), ERROR_INVALID_PARAMETER) << offset;
        EXPECT_EQ(TryLockFileRange(b_, offset, 1, LockMode::Exclusive), ERROR_INVALID_PARAMETER) << offset;
    }
    // The range runs from 2^63 - 16 to 2^63 + 16. b_'s first probe lies inside its lower half; the
    // second ends exactly where it starts and so fits.
    ASSERT_EQ(TryLockFileRange(a_, kHigh - 16, 32, LockMode::Exclusive), ERROR_SUCCESS);
    EXPECT_EQ(TryLockFileRange(b_, kHigh - 8, 4, LockMode::Shared), ERROR_LOCK_VIOLATION);
    EXPECT_EQ(TryLockFileRange(b_, kHigh - 32, 16, LockMode::Exclusive), ERROR_SUCCESS);
    EXPECT_EQ(UnlockFileRange(b_, kHigh - 32, 16), ERROR_SUCCESS);
    EXPECT_EQ(UnlockFileRange(a_, kHigh - 16, 32), ERROR_SUCCESS);
}

TEST_F(FileLock, StackedLocksOfOneHandleKeepEachKindWhereItIs)
{
    ASSERT_EQ(TryLockFileRange(a_, 0, 10, LockMode::Exclusive), ERROR_SUCCESS);
    ASSERT_EQ(TryLockFileRange(a_, 5, 10, LockMode::Shared), ERROR_SUCCESS);
    // a_ now holds bytes 0 to 9 exclusively and 5 to 14 shared. Byte 0 refuses even a shared lock,
    // byte 11 refuses only an exclusive one, and 12 to 13 can be shared.
    EXPECT_EQ(TryLockFileRange(b_, 0, 5, LockMode::Shared), ERROR_LOCK_VIOLATION);
    EXPECT_EQ(TryLockFileRange(b_, 11, 1, LockMode::Exclusive), ERROR_LOCK_VIOLATION);
    ASSERT_EQ(TryLockFileRange(b_, 12, 2, LockMode::Shared), ERROR_SUCCESS);

    // A shared attempt that fails part-way gives back what it had taken.
    ASSERT_EQ(TryLockFileRange(a_, 20, 4, LockMode::Exclusive), ERROR_SUCCESS);
    ASSERT_EQ(TryLockFileRange(b_, 18, 1, LockMode::Shared), ERROR_SUCCESS);
    // The attempt spans bytes 12 to 29 and meets a_'s exclusive lock at 20.
    EXPECT_EQ(TryLockFileRange(b_, 12, 18, LockMode::Shared), ERROR_LOCK_VIOLATION);
    FileHandle c = Open(kPath, kReadWrite, kShareReadWrite);
    // Bytes 15 to 17 are free only if the failed attempt kept nothing there. Byte 18 must still be
    // held, since giving back must not drop the lock b_ took before it.
    EXPECT_EQ(TryLockFileRange(c, 15, 3, LockMode::Exclusive), ERROR_SUCCESS);
    EXPECT_EQ(TryLockFileRange(c, 18, 1, LockMode::Exclusive), ERROR_LOCK_VIOLATION);
    CloseFile(c);

    // Dropping the stacked shared lock leaves the exclusive one under it.
    ASSERT_EQ(UnlockFileRange(a_, 5, 10), ERROR_SUCCESS);
    // Byte 9 lies under a_'s exclusive lock, which covers 0 to 9; byte 10 was covered only by the
    // shared lock just dropped.
    EXPECT_EQ(TryLockFileRange(b_, 9, 1, LockMode::Shared), ERROR_LOCK_VIOLATION);
    EXPECT_EQ(TryLockFileRange(b_, 10, 1, LockMode::Exclusive), ERROR_SUCCESS);
}

TEST_F(FileLock, LocksBindReadsAndWritesOfOtherHandles)
{
    ASSERT_EQ(TryLockFileRange(a_, 0, 10, LockMode::Exclusive), ERROR_SUCCESS);
    ASSERT_EQ(TryLockFileRange(a_, 20, 10, LockMode::Shared), ERROR_SUCCESS);
    char buf[8];
    std::uint32_t n = 0;
    // The read covers bytes 8 to 11, and overlapping the lock in 8 and 9 is enough to refuse the
    // whole of it.
    EXPECT_EQ(ReadFileAt(b_, 8, buf, 4, n), ERROR_LOCK_VIOLATION);
    EXPECT_EQ(ReadFileAt(b_, 10, buf, 4, n), ERROR_SUCCESS);
    EXPECT_EQ(ReadFileAt(b_, 20, buf, 4, n), ERROR_SUCCESS);  // shared: readable by all
    EXPECT_EQ(WriteFileAt(b_, 25, "x", 1, n), ERROR_LOCK_VIOLATION);
    EXPECT_EQ(WriteFileAt(a_, 25, "x", 1, n), ERROR_LOCK_VIOLATION);  // shared binds its holder too
    // An exclusive lock leaves its own holder free to read and write, unlike the shared one above.
    EXPECT_EQ(ReadFileAt(a_, 0, buf, 8, n), ERROR_SUCCESS);
    EXPECT_EQ(WriteFileAt(a_, 0, "x", 1, n), ERROR_SUCCESS);
}

TEST_F(FileLock, ClosingAHandleReleasesItsLocks)
{
    ASSERT_EQ(TryLockFileRange(a_, 0, kWholeFileLength, LockMode::Exclusive), ERROR_SUCCESS);
    EXPECT_EQ(TryLockFileRange(b_, 0, 1, LockMode::Shared), ERROR_LOCK_VIOLATION);
    CloseFile(a_);
    EXPECT_EQ(TryLockFileRange(b_, 0, 1, LockMode::Shared), ERROR_SUCCESS);
    // The handle is gone, which is reported before the question of a conflict with b_'s new lock.
    EXPECT_EQ(TryLockFileRange(a_, 0, 1, LockMode::Shared), ERROR_INVALID_HANDLE);
}

TEST_F(FileLock, ReadOnlyHandleTakesExclusiveLocksAndNoAccessHandleNone)
{
    FileHandle r = Open(kPath, kFileAccessRead, kShareReadWrite);
    FileHandle none = Open(kPath, 0, 0);
    // Read access is enough for an exclusive lock here, whereas a POSIX fcntl write lock needs a
    // descriptor open for writing.
    ASSERT_EQ(TryLockFileRange(r, 0, kWholeFileLength, LockMode::Exclusive), ERROR_SUCCESS);
    EXPECT_EQ(TryLockFileRange(a_, 0, 1, LockMode::Shared), ERROR_LOCK_VIOLATION);
    char c;
    std::uint32_t n = 0;
    EXPECT_EQ(ReadFileAt(r, 0, &c, 1, n), ERROR_SUCCESS);  // its own lock does not bind it
    EXPECT_EQ(UnlockFileRange(r, 0, kWholeFileLength), ERROR_SUCCESS);
    EXPECT_EQ(TryLockFileRange(none, 0, 1, LockMode::Shared), ERROR_ACCESS_DENIED);
    CloseFile(r);
    CloseFile(none);
}

TEST_F(FileLock, WaitTimesOutNearItsTimeout)
{
    ASSERT_EQ(TryLockFileRange(a_, 0, kWholeFileLength, LockMode::Exclusive), ERROR_SUCCESS);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(LockFileRange(b_, 0, kWholeFileLength, LockMode::Exclusive, 200), ERROR_TIMEOUT);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    // The bounds leave room for coarse timers and a busy machine around the 200 ms asked for.
    EXPECT_GE(ms, 160);
    EXPECT_LE(ms, 600);
    // With a timeout of 0 the conflict is reported as ERROR_TIMEOUT, not as the
    // ERROR_LOCK_VIOLATION of the try call.
    EXPECT_EQ(LockFileRange(b_, 0, 1, LockMode::Shared, 0), ERROR_TIMEOUT);
}

TEST_F(FileLock, WaitEndsWhenTheHolderLetsGo)
{
    ASSERT_EQ(TryLockFileRange(a_, 0, kWholeFileLength, LockMode::Exclusive), ERROR_SUCCESS);
    std::thread holder([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        UnlockFileRange(a_, 0, kWholeFileLength);
    });
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(LockFileRange(b_, 0, kWholeFileLength, LockMode::Exclusive, 2000), ERROR_SUCCESS);
    // Ending well before the 2000 ms limit shows that the release ended the wait.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
    // The thread uses a_ through this, so it must finish before the fixture closes the handles.
    holder.join();
    EXPECT_EQ(TryLockFileRange(a_, 0, 1, LockMode::Shared), ERROR_LOCK_VIOLATION);
}

TEST_F(FileLock, LocksHoldAgainstAnotherProcess)
{
    ASSERT_EQ(TryLockFileRange(a_, 0, 10, LockMode::Exclusive), ERROR_SUCCESS);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child opens the file anew, so its handle is a stranger to a_'s lock. It reports through
    // its exit code, as a failed expectation there would not reach the parent's results, and _exit
    // skips the exit handlers copied from the parent.
    if (child == 0) {
        FileHandle h = kInvalidFileHandle;
        Win32Error open = OpenFile(kPath, {kReadWrite, kShareReadWrite, FileDisposition::OpenExisting}, h);
        bool ok = open == ERROR_SUCCESS && TryLockFileRange(h, 5, 1, LockMode::Shared) == ERROR_LOCK_VIOLATION &&
                  TryLockFileRange(h, 10, 1, LockMode::Exclusive) == ERROR_SUCCESS;
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(FileLock, HooksInjectLockFailures)
{
    // The lock failure applies to paths containing this text; the unlock failure below names no
    // path and so is not tied to one.
    InjectFileFailure(FileOp::Lock, ERROR_LOCK_VIOLATION, u"cache.bin");
    InjectFileFailure(FileOp::Unlock, ERROR_NOT_LOCKED);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(LockFileRange(a_, 0, kWholeFileLength, LockMode::Exclusive, 1000), ERROR_LOCK_VIOLATION);
    // An injected violation is returned at once and not waited out like a real conflict, which
    // would take the full 1000 ms.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    EXPECT_EQ(UnlockFileRange(a_, 0, 1), ERROR_NOT_LOCKED);
    ClearFileFailures();
    // b_ can take the whole file because the injected failure left a_ without a lock.
    EXPECT_EQ(TryLockFileRange(b_, 0, kWholeFileLength, LockMode::Exclusive), ERROR_SUCCESS);
    auto log = FileCallLog();
    // The entry gives path, offset, length and mode, with a star standing for kWholeFileLength.
    EXPECT_EQ(log.back(), "lock C:\\Orvex\\ShaderCache\\cache.bin 0 * exclusive");
}

}  // namespace
}  // namespace platform
