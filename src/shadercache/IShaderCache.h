// The shader cache as the driver sees it: open for an application, ask whether it is ready, find and
// store blobs. The base holds the configuration, the statistics and the command queue. In
// asynchronous mode (configuration Mode 1) the changing operations run, one at a time and in order,
// on the cache's own worker thread, which ends after 10 s without work and starts again on demand;
// otherwise they run at once on the caller's thread and return a future that is already satisfied.
#pragma once

#include "shadercache/Buffer.h"
#include "shadercache/CacheEntryMap.h"
#include "shadercache/ShaderCacheCommand.h"
#include "shadercache/ShaderCacheConfig.h"
#include "shadercache/ShaderCacheStats.h"

#include "platform/kernel/Thread.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>

namespace ShaderCache {

class IShaderCache {
public:
    static constexpr std::uint32_t kAsynchronousMode = 1;
    // A push is taken while at most this many commands wait, so no more than one more ever waits.
    static constexpr std::size_t kMaxQueuedBeforePush = 1000;
    static constexpr std::chrono::nanoseconds kWorkerIdleLimit = std::chrono::seconds(10);
    // A stopping worker drops what is left once its last three commands took this long together.
    static constexpr std::uint64_t kSlowDrainMicroseconds = 3000000;

    explicit IShaderCache(const ShaderCacheConfig& config);
    // Stops and joins the worker; commands still queued are destroyed unrun.
    virtual ~IShaderCache();
    IShaderCache(const IShaderCache&) = delete;
    IShaderCache& operator=(const IShaderCache&) = delete;

    // The queries catch every exception and answer false. folder may hold nothing: the cache then
    // uses the user's default cache folder.
    bool Open(const std::u16string& applicationName, std::shared_ptr<const std::u16string> folder);
    bool IsReady();
    bool Find(const Key& key, Buffer& out);

    // In synchronous mode an exception of the operation (such as "Failed locking file.") reaches the
    // caller; in asynchronous mode the future yields false instead.
    std::future<bool> Store(const Key& key, const IBuffer& blob);
    std::future<bool> Update(const UpdateRequest& request);
    std::future<bool> QueueForUpdate(const Key& key);
    std::future<bool> MarkForUpdate();
    std::future<bool> MarkForEviction(const Key& key);

    ShaderCacheStats GetStatistics() const { return stats_; }
    const ShaderCacheConfig& GetConfig() const { return config_; }
    // Returns once every queued command has run.
    void WaitForIdle();

    // Queues the command, or destroys it at once when the queue is full (its future then reports a
    // broken promise).
    void PushCommand(std::unique_ptr<IShaderCacheCommand> command);
    // Tells the worker to stop and joins it, unless called on the worker itself.
    void StopWorker();
    // How long the worker waits without work before it ends (tests shorten it).
    void SetWorkerIdleLimit(std::chrono::nanoseconds limit);
    // Runs on the worker with the queue mutex held, between its test for work (its answer is passed)
    // and its wait: tests widen that window there.
    void SetWakeTestSeam(std::function<void(bool)> seam);

protected:
    virtual bool OpenImpl(const std::u16string& applicationName, std::shared_ptr<const std::u16string> folder) = 0;
    virtual bool IsReadyImpl() = 0;
    virtual bool FindImpl(const Key& key, Buffer& out) = 0;
    virtual bool StoreImpl(const Key& key, const IBuffer& blob) = 0;
    virtual bool UpdateImpl(const UpdateRequest& request) = 0;
    virtual bool MarkForEvictionImpl(const Key& key) = 0;
    virtual bool MarkForUpdateImpl() = 0;
    virtual bool QueueForUpdateImpl(Key key) = 0;

    ShaderCacheStats stats_;
    ShaderCacheConfig config_;

private:
    // The command that makeCommand builds in asynchronous mode; otherwise runNow's result in a
    // satisfied future.
    template <typename MakeCommand, typename RunNow>
    std::future<bool> Submit(MakeCommand makeCommand, RunNow runNow);

    // Under the worker mutex; throws std::system_error when no thread can be started.
    void StartWorker();
    void WorkerThread();
    // With the queue mutex held: stops an idle worker past its limit; true when it must wake.
    bool WakeTest();
    void ExecuteCommand(IShaderCacheCommand& command, std::uint64_t* microseconds);

    std::atomic<std::uint8_t> stop_{0};
    std::int64_t lastActivity_ = 0;  // steady-clock nanoseconds, under the worker mutex
    std::deque<std::unique_ptr<IShaderCacheCommand>> queue_;
    std::mutex queueMutex_;
    std::condition_variable workCondition_;
    std::condition_variable drainedCondition_;
    // Order: the queue mutex first, then the worker mutex.
    std::mutex workerMutex_;
    std::chrono::nanoseconds idleLimit_ = kWorkerIdleLimit;
    std::function<void(bool)> wakeTestSeam_;  // under the queue mutex
    platform::Thread worker_;
};

}  // namespace ShaderCache
