// The command queue and the cache's one worker thread.
#include "shadercache/IShaderCache.h"

#include "shadercache/SteadyClock.h"

#include <numeric>
#include <system_error>

namespace ShaderCache {

void IShaderCache::SetWorkerIdleLimit(std::chrono::nanoseconds limit)
{
    std::lock_guard lock(workerMutex_);
    idleLimit_ = limit;
}

void IShaderCache::SetWakeTestSeam(std::function<void(bool)> seam)
{
    std::lock_guard lock(queueMutex_);
    wakeTestSeam_ = std::move(seam);
}

void IShaderCache::PushCommand(std::unique_ptr<IShaderCacheCommand> command)
{
    std::unique_lock lock(queueMutex_);
    if (queue_.size() > kMaxQueuedBeforePush) {
        lock.unlock();
        command.reset();  // the caller's future now reports a broken promise
        return;
    }
    queue_.push_back(std::move(command));
    {
        std::lock_guard workerLock(workerMutex_);
        StartWorker();
    }
    workCondition_.notify_all();
}

void IShaderCache::StartWorker()
{
    if (worker_.Joinable() && stop_ == 0) {
        lastActivity_ = SteadyNanoseconds();  // keeps a busy worker alive
        return;
    }
    if (stop_ != 0) {
        worker_.Join();  // told to stop, it is ending
    }
    stop_.exchange(0);
    if (worker_.Start([this] { WorkerThread(); }) != platform::ERROR_SUCCESS) {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    }
}

void IShaderCache::StopWorker()
{
    {
        std::lock_guard lock(workerMutex_);
        if (!worker_.Joinable()) {
            return;
        }
        stop_.exchange(1);
    }
    {
        // The worker tests the flag under the queue mutex: taking it here keeps the wake-up from
        // falling between its test and its wait.
        std::lock_guard lock(queueMutex_);
    }
    workCondition_.notify_all();
    if (worker_.Id() != platform::CurrentThreadId()) {
        worker_.Join();
    }
}

bool IShaderCache::WakeTest()
{
    {
        std::lock_guard lock(workerMutex_);
        if (stop_ == 0 && std::chrono::nanoseconds(SteadyNanoseconds() - lastActivity_) >= idleLimit_) {
            stop_.exchange(1);
        }
    }
    const bool wake = !queue_.empty() || stop_ != 0;
    if (wakeTestSeam_) {
        wakeTestSeam_(wake);
    }
    return wake;
}

void IShaderCache::WorkerThread()
{
    std::unique_lock lock(queueMutex_, std::defer_lock);
    const IShaderCacheCommand* running = nullptr;
    try {
        lock.lock();
        std::uint64_t durations[3] = {};
        std::uint32_t index = 0;
        for (;;) {
            if (queue_.empty() && stop_ == 0) {
                std::chrono::steady_clock::time_point deadline;
                {
                    std::lock_guard workerLock(workerMutex_);
                    lastActivity_ = SteadyNanoseconds();
                    auto now = std::chrono::steady_clock::now();
                    deadline = idleLimit_ < std::chrono::steady_clock::time_point::max() - now
                                   ? now + std::chrono::duration_cast<std::chrono::steady_clock::duration>(idleLimit_)
                                   : std::chrono::steady_clock::time_point::max();
                }
                workCondition_.wait_until(lock, deadline, [this] { return WakeTest(); });
            }
            while (!queue_.empty()) {
                IShaderCacheCommand& command = *queue_.front();  // stays queued while it runs
                running = &command;
                lock.unlock();
                std::uint64_t duration = 0;
                ExecuteCommand(command, &duration);
                durations[index++ % 3] = duration;
                lock.lock();
                running = nullptr;
                if (std::accumulate(std::begin(durations), std::end(durations), std::uint64_t{0}) >=
                        kSlowDrainMicroseconds &&
                    stop_ != 0) {
                    queue_.clear();
                    break;
                }
                queue_.pop_front();
            }
            drainedCondition_.notify_all();
            if (stop_ != 0) {
                return;
            }
        }
    } catch (...) {
        // The worker ends: it marks itself stopped, so the next push or wait starts a new one, and
        // drops the command that failed, so that one cannot end the next worker too.
        try {
            if (!lock.owns_lock()) {
                lock.lock();
            }
            if (running != nullptr && !queue_.empty() && queue_.front().get() == running) {
                queue_.pop_front();
            }
            stop_.exchange(1);
            drainedCondition_.notify_all();
        } catch (...) {
            stop_.exchange(1);
        }
    }
}

void IShaderCache::WaitForIdle()
{
    std::unique_lock lock(queueMutex_);
    while (!queue_.empty()) {
        {
            std::lock_guard workerLock(workerMutex_);
            StartWorker();
        }
        workCondition_.notify_all();
        drainedCondition_.wait(lock);
    }
}

}  // namespace ShaderCache
