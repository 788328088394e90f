// How far the GPU has run a queue's submissions, as the lists it ran need to know it: a list keeps the
// fence and value of its last submission, and before a call rewrites a link or batch end of the list
// while the GPU may still run it, the CPU waits for that value. The queue and its lists share the
// tracker, so a list that outlives its queue waits for nothing (the queue's fences went with it).
#pragma once

#include "resources/memory/DeviceMemoryContext.h"

#include <cstdint>
#include <memory>
#include <mutex>

namespace VANTO {

// Fence values are written by the GPU; a 64-bit read must not tear on a 32-bit CPU. 0 without a value.
inline std::uint64_t CompletedFenceValue(const volatile std::uint64_t* value)
{
    return value != nullptr ? __atomic_load_n(const_cast<const std::uint64_t*>(value), __ATOMIC_ACQUIRE) : 0;
}

class QueueProgress {
public:
    explicit QueueProgress(const CallbackReference& kernel) : kernel_(kernel) {}

    // The queue is going, and its fences with it.
    void Retire();
    // Returns once the fence has reached the value (at once when it has, or when the queue is gone);
    // a failed wait throws its HRESULT.
    void WaitFor(std::uint32_t fence, const volatile std::uint64_t* completed, std::uint64_t value);

private:
    std::mutex mutex_;   // held while waiting, so the fences stay until the wait ends
    CallbackReference kernel_;
    bool alive_ = true;
};

// The last submission a list took part in: done when the fence reaches the value.
struct SubmissionMark {
    std::shared_ptr<QueueProgress> queue;
    std::uint32_t fence = 0;
    const volatile std::uint64_t* completed = nullptr;
    std::uint64_t value = 0;

    void WaitUntilDone() const
    {
        if (queue != nullptr) {
            queue->WaitFor(fence, completed, value);
        }
    }
};

}  // namespace VANTO
