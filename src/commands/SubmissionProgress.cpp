/*
 * Makes the CPU wait until a queue's fence reaches a value, unless the queue has been retired.
 */
#include "commands/SubmissionProgress.h"

#include "core/Exception.h"
#include "resources/memory/GpuAllocation.h"

namespace VANTO {

void QueueProgress::Retire()
{
    std::lock_guard lock(mutex_);
    alive_ = false;
}

void QueueProgress::WaitFor(std::uint32_t fence, const volatile std::uint64_t* completed, std::uint64_t value)
{
    std::lock_guard lock(mutex_);
    // alive_ is tested first, so the fence value is not read after Retire.
    if (!alive_ || completed == nullptr || CompletedFenceValue(completed) >= value) {
        return;
    }
    ThrowIfFailed(WaitForSyncObjectFromCpu(kernel_, &fence, &value));
}

}  // namespace VANTO
