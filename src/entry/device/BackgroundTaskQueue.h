// The device's queue of background pipeline builds: two task deques under one mutex, with their
// counters. Pipeline compilation pushes tasks and hands the work to the runtime's worker threads.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>

namespace VANTO {

struct BackgroundTask {
    void* pipelineState = nullptr;
    std::uint32_t kind = 0;   // 0 graphics, 1 compute
};

struct BackgroundTaskQueue {
    std::mutex mutex;
    std::deque<BackgroundTask> pending;
    std::deque<BackgroundTask> running;
    std::uint32_t queued = 0;
    std::uint32_t completed = 0;
};

}  // namespace VANTO
