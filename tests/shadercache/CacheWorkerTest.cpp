/*
 * Exercises the command queue and worker thread behind IShaderCache through a fake cache whose
 * stores can be held at a gate. A test pushes commands and reads their futures, while the fake's
 * StoreImpl records the thread it ran on and takes its outcome from the payload. Gate, counters
 * and thread list share one mutex and condition variable, since test and worker both touch them.
 * Thread starts and joins are read from the platform's call log, which a test clears before it
 * creates the cache whose threads it counts.
 */
#include "TestBytes.h"

#include "platform/kernel/Thread.h"
#include "shadercache/IShaderCache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <future>
#include <thread>
#include <vector>

namespace {

using namespace ShaderCacheTest;
using namespace std::chrono_literals;
using ShaderCache::IShaderCache;
using ShaderCache::Key;
using ShaderCache::ShaderCacheConfig;

// Mode 1 hands commands to the worker; a default-constructed config runs them on the calling
// thread.
const ShaderCacheConfig kAsync = ShaderCacheConfig().SetMode(1);

// A cache whose stores wait at a gate until the test opens it, and count what ran.
class GatedCache final : public IShaderCache {
public:
    explicit GatedCache(const ShaderCacheConfig& config = kAsync, bool open = true) : IShaderCache(config), open_(open)
    {
    }
    // The gate must open first, or WaitForIdle would wait for a store that is itself waiting at
    // the gate. The worker has to end here and not in the base destructor, because it calls this
    // class's overrides and uses its mutex, which are gone by then.
    ~GatedCache() override
    {
        OpenGate();
        WaitForIdle();
        StopWorker();
    }

    void OpenGate()
    {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    // Counts stores that have ever entered, including those already finished, so the count never
    // falls.
    void WaitUntilStoresEntered(int count)
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return entered_ >= count; });
    }
    int StoresRun()
    {
        std::lock_guard lock(mutex_);
        return run_;
    }
    std::vector<platform::ThreadId> StoreThreads()
    {
        std::lock_guard lock(mutex_);
        return threads_;
    }

protected:
    bool OpenImpl(const std::u16string&, std::shared_ptr<const std::u16string>) override { return true; }
    bool IsReadyImpl() override { return true; }
    bool FindImpl(const Key&, ShaderCache::Buffer&) override { return false; }
    // The payload picks the outcome: first byte 1 gives true, another first byte gives false, and
    // an empty payload throws. Entry is announced before the wait at the gate, so a test can know
    // that a store is running but not finished.
    bool StoreImpl(const Key&, const ShaderCache::IBuffer& blob) override
    {
        std::unique_lock lock(mutex_);
        ++entered_;
        threads_.push_back(platform::CurrentThreadId());
        changed_.notify_all();
        // Waiting releases the mutex, which lets OpenGate and the counting methods in while a
        // store is held.
        changed_.wait(lock, [&] { return open_; });
        ++run_;
        // Has to precede the read of the first byte, which an empty payload does not have.
        if (blob.GetSize() == 0) {
            throw std::runtime_error("Failed locking file.");
        }
        return blob.GetData()[0] == 1;
    }
    bool UpdateImpl(const ShaderCache::UpdateRequest&) override { return true; }
    bool MarkForEvictionImpl(const Key&) override { return true; }
    bool MarkForUpdateImpl() override { return true; }
    bool QueueForUpdateImpl(Key) override { return true; }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_;
    int entered_ = 0;
    int run_ = 0;
    std::vector<platform::ThreadId> threads_;
};

// Blocks until the future is settled and uses it up. A stored value gives false, and an exception
// other than future_error passes through to the test.
bool HoldsBrokenPromise(std::future<bool>& future)
{
    try {
        future.get();
    } catch (const std::future_error& e) {
        return e.code() == std::future_errc::broken_promise;
    }
    return false;
}

std::size_t StartsLogged()
{
    auto log = platform::ThreadCallLog();
    return std::count_if(log.begin(), log.end(), [](const std::string& line) { return line.starts_with("start "); });
}

// The running command counts towards the limit. At i = 999 the queue holds 1 running and 999
// waiting, 1000 in all, and the push is taken; the one after it finds 1001 and is refused.
TEST(CacheWorker, APushIsTakenWhileAtMost1000CommandsWait)
{
    GatedCache cache(kAsync, false);
    auto running = cache.Store(Key(), BufferOf({1}));
    cache.WaitUntilStoresEntered(1);  // it stays queued while it runs
    std::vector<std::future<bool>> waiting;
    for (int i = 0; i < 1000; ++i) {
        waiting.push_back(cache.Store(Key(), BufferOf({1})));  // 1000 waiting before the last of these
    }
    auto refused = cache.Store(Key(), BufferOf({1}));
    ASSERT_EQ(refused.wait_for(0s), std::future_status::ready) << "destroyed at once";
    EXPECT_TRUE(HoldsBrokenPromise(refused));
    cache.OpenGate();
    EXPECT_TRUE(running.get());
    for (auto& future : waiting) {
        ASSERT_TRUE(future.get());
    }
    // The first store plus the 1000 from the loop; the refused one never ran.
    EXPECT_EQ(cache.StoresRun(), 1001);
}

TEST(CacheWorker, CommandsRunInOrderOnOneThreadOfTheCache)
{
    GatedCache cache;
    std::vector<std::future<bool>> results;
    for (std::uint8_t i = 0; i < 20; ++i) {
        // Alternating payloads tie each result to its own command: i = 3 stores 1 and yields true,
        // i = 4 stores 0 and yields false.
        results.push_back(cache.Store(Key(), BufferOf({static_cast<std::uint8_t>(i % 2)})));
    }
    for (std::size_t i = 0; i < results.size(); ++i) {
        EXPECT_EQ(results[i].get(), i % 2 == 1) << i;
    }
    auto threads = cache.StoreThreads();
    EXPECT_TRUE(std::all_of(threads.begin(), threads.end(), [&](auto id) { return id == threads[0]; }));
    EXPECT_NE(threads[0], platform::CurrentThreadId());
}

TEST(CacheWorker, AFailingCommandYieldsFalse)
{
    GatedCache cache;
    // The empty payload makes StoreImpl throw on the worker, and the future reports that as false,
    // not as an exception.
    EXPECT_FALSE(cache.Store(Key(), BufferOf({})).get());
    EXPECT_TRUE(cache.Store(Key(), BufferOf({1})).get()) << "the worker goes on";
}

TEST(CacheWorker, AnIdleWorkerEndsAndTheNextPushStartsAnother)
{
    platform::ClearThreadCallLog();
    GatedCache cache;
    cache.SetWorkerIdleLimit(30ms);
    ASSERT_TRUE(cache.Store(Key(), BufferOf({1})).get());
    // Five times the idle limit, so the first worker has time to end.
    std::this_thread::sleep_for(150ms);
    ASSERT_TRUE(cache.Store(Key(), BufferOf({1})).get());
    auto threads = cache.StoreThreads();
    EXPECT_NE(threads[0], threads[1]);
    auto log = platform::ThreadCallLog();
    ASSERT_EQ(StartsLogged(), 2u);
    EXPECT_NE(std::find(log.begin(), log.end(), "join " + std::to_string(threads[0])), log.end())
        << "the ended worker is joined before the next starts";
}

TEST(CacheWorker, ABusyWorkerStaysAlive)
{
    platform::ClearThreadCallLog();
    GatedCache cache;
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(cache.Store(Key(), BufferOf({1})).get());
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(StartsLogged(), 1u);
}

// The stop request reaches a worker that has just found no work and is about to wait: stopping takes
// the queue mutex before it wakes the worker, so the wake-up cannot fall before the wait.
TEST(CacheWorker, StoppingWakesAWorkerBetweenItsTestAndItsWait)
{
    GatedCache cache;
    // Far above the 5 s bound below, so a worker that missed the wake-up cannot pass the test by
    // reaching its idle limit.
    cache.SetWorkerIdleLimit(60s);
    std::promise<void> inWindow;
    std::atomic<bool> first{true};
    cache.SetWakeTestSeam([&](bool wake) {
        // Only the first test that finds no work opens the window; a second set_value on the
        // promise would throw.
        if (!wake && first.exchange(false)) {
            inWindow.set_value();
            std::this_thread::sleep_for(300ms);  // the stop request comes now
        }
    });
    ASSERT_TRUE(cache.Store(Key(), BufferOf({1})).get());  // the worker then goes back to waiting
    inWindow.get_future().wait();
    const auto start = std::chrono::steady_clock::now();
    cache.StopWorker();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s) << "the worker slept through the wake-up";
    // The seam refers to locals that are destroyed before the cache, so it is removed while they
    // still exist.
    cache.SetWakeTestSeam({});
}

TEST(CacheWorker, SynchronousModeRunsOnTheCallerAndStartsNoThread)
{
    platform::ClearThreadCallLog();
    {
        GatedCache cache(ShaderCacheConfig{});
        std::vector<std::future<bool>> futures;
        futures.push_back(cache.Store(Key(), BufferOf({1})));
        futures.push_back(cache.Update({}));
        futures.push_back(cache.QueueForUpdate(Key()));
        futures.push_back(cache.MarkForUpdate());
        futures.push_back(cache.MarkForEviction(Key()));
        for (auto& future : futures) {
            ASSERT_EQ(future.wait_for(0s), std::future_status::ready);
            EXPECT_TRUE(future.get());
        }
        EXPECT_EQ(cache.StoreThreads(), std::vector{platform::CurrentThreadId()});
        // Without a worker the exception leaves Store itself, where the asynchronous mode would
        // yield a false future.
        EXPECT_THROW(cache.Store(Key(), BufferOf({})), std::runtime_error) << "the failure reaches the caller";
        cache.WaitForIdle();
    }
    // Counted after the cache is gone, so a thread started during its destruction would show as
    // well.
    EXPECT_EQ(StartsLogged(), 0u);
}

TEST(CacheWorker, DestroyingTheCacheRunsWhatIsQueued)
{
    std::vector<std::future<bool>> results;
    {
        // With the gate closed no store can finish before the destructor opens it, so the results
        // come from the shutdown.
        GatedCache cache(kAsync, false);
        for (int i = 0; i < 50; ++i) {
            results.push_back(cache.Store(Key(), BufferOf({1})));
        }
    }
    for (auto& future : results) {
        EXPECT_TRUE(future.get());
    }
}

TEST(CacheWorker, AFutureIsRetrievedOnce)
{
    ShaderCache::ShaderCacheStoreCommand command(Key(), BufferOf({1}));
    auto future = command.GetFuture();
    try {
        command.GetFuture();
        ADD_FAILURE() << "no exception";
    } catch (const std::future_error& e) {
        EXPECT_EQ(e.code(), std::future_errc::future_already_retrieved);
    }
    command.SetResult(true);
    EXPECT_THROW(command.SetResult(true), std::future_error);
}

// A command whose result cannot be set: it fails outside the cache's operation.
class UnsettableCommand final : public ShaderCache::IShaderCacheCommand {
public:
    UnsettableCommand() : IShaderCacheCommand(ShaderCache::ShaderCacheCommandKind::MarkForUpdate) {}
    std::future<bool> GetFuture() override { return promise_.get_future(); }
    // Throws after the cache's operation has succeeded, so the failure hits the worker and not the
    // command's result.
    void SetResult(bool) override { throw std::runtime_error("unsettable"); }

private:
    std::promise<bool> promise_;
};

TEST(CacheWorker, AWorkerThatFailsIsReplacedAtTheNextPush)
{
    platform::ClearThreadCallLog();
    GatedCache cache;
    auto failing = std::make_unique<UnsettableCommand>();
    // Taken before the push, which gives the command away.
    auto lost = failing->GetFuture();
    cache.PushCommand(std::move(failing));
    EXPECT_TRUE(HoldsBrokenPromise(lost)) << "the failed command is dropped";
    EXPECT_TRUE(cache.Store(Key(), BufferOf({1})).get());
    cache.WaitForIdle();
    EXPECT_EQ(StartsLogged(), 2u);
}

TEST(CacheWorker, AThreadThatCannotStartFailsThePush)
{
    // PushCommand is called directly, so a worker is needed even though this config is
    // synchronous.
    GatedCache cache(ShaderCacheConfig{});
    platform::SetThreadStartFailure(platform::ERROR_NOT_ENOUGH_MEMORY);
    try {
        cache.PushCommand(std::make_unique<ShaderCache::ShaderCacheMarkForUpdateCommand>());
        ADD_FAILURE() << "no exception";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code(), std::errc::resource_unavailable_try_again);
    }
    // The setting lives outside the cache and would make thread starts in later tests fail too.
    platform::SetThreadStartFailure(platform::ERROR_SUCCESS);
}

}  // namespace
