#include "platform/kernel/Once.h"
#include "platform/kernel/ReaderWriterLock.h"
#include "platform/kernel/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <shared_mutex>

namespace platform {
namespace {

TEST(Thread, StartsWithItsIdAndJoins)
{
    std::atomic<ThreadId> seen{0};
    Thread t;
    ASSERT_EQ(t.Start([&] { seen = CurrentThreadId(); }), ERROR_SUCCESS);
    ThreadId id = t.Id();
    EXPECT_NE(id, 0u);
    EXPECT_NE(id, CurrentThreadId());
    EXPECT_EQ(t.Start([] {}), ERROR_INVALID_PARAMETER);  // one thread per object
    t.Join();
    EXPECT_EQ(seen.load(), id);
    EXPECT_FALSE(t.Joinable());
    EXPECT_EQ(ThreadCallLog(), (std::vector<std::string>{"start " + std::to_string(id), "join " + std::to_string(id)}));
}

TEST(Thread, StartFailureLeavesNoThread)
{
    SetThreadStartFailure(ERROR_NOT_ENOUGH_MEMORY);
    bool ran = false;
    Thread t;
    EXPECT_EQ(t.Start([&] { ran = true; }), ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_FALSE(t.Joinable());
    EXPECT_EQ(t.Id(), 0u);
    SetThreadStartFailure(ERROR_SUCCESS);
    ASSERT_EQ(t.Start([&] { ran = true; }), ERROR_SUCCESS);
    Thread moved = std::move(t);
    EXPECT_FALSE(t.Joinable());
    moved.Join();
    EXPECT_TRUE(ran);
    EXPECT_EQ(ThreadCallLog().front(), "start -> 8");
}

TEST(ReaderWriterLock, ReadersShareWritersExclude)
{
    ReaderWriterLock lock;
    {
        std::shared_lock reader(lock);
        EXPECT_TRUE(lock.TryLockShared());
        EXPECT_FALSE(lock.TryLockExclusive());
        lock.UnlockShared();
    }
    std::unique_lock writer(lock);
    Thread other;
    std::atomic<int> got{-1};
    ASSERT_EQ(other.Start([&] { got = lock.TryLockShared() ? 1 : 0; }), ERROR_SUCCESS);
    other.Join();
    EXPECT_EQ(got.load(), 0);
}

TEST(Once, RunsUntilTheInitialiserSucceeds)
{
    OnceFlag flag;
    int runs = 0;
    EXPECT_FALSE(RunOnce(flag, [&] { return ++runs == 2; }));
    EXPECT_FALSE(flag.Done());
    EXPECT_TRUE(RunOnce(flag, [&] { return ++runs == 2; }));
    EXPECT_TRUE(RunOnce(flag, [&] { return ++runs == 2; }));
    EXPECT_EQ(runs, 2);

    OnceFlag shared;
    std::atomic<int> inits{0};
    std::vector<Thread> threads(8);
    for (auto& t : threads) {
        t.Start([&] { RunOnce(shared, [&] { return ++inits > 0; }); });
    }
    for (auto& t : threads) {
        t.Join();
    }
    EXPECT_EQ(inits.load(), 1);
}

}  // namespace
}  // namespace platform
