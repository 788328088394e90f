#include "commands/PendingTransitions.h"

#include "commands/CommandList.h"
#include "commands/PostProcessing.h"
#include "entry/device/Device.h"

#include <algorithm>
#include <atomic>

namespace VANTO {

namespace {

// Only sizes vectors, so it is kept without a lock.
std::atomic<std::uint32_t> highWaterMark{0};

void RaiseHighWaterMark(const std::vector<PendingTransition>& v)
{
    const auto capacity = static_cast<std::uint32_t>(std::min<std::size_t>(v.capacity(), PendingTransitions::kMaxReserved));
    std::uint32_t seen = highWaterMark.load(std::memory_order_relaxed);
    while (capacity > seen && !highWaterMark.compare_exchange_weak(seen, capacity, std::memory_order_relaxed)) {
    }
}

// Handled in order, as one barrier call: the vector is emptied and the call's cache record cleared
// whether or not a record fails.
void FlushRecords(CommandListRyl9& list, std::vector<PendingTransition>& records, bool legacy)
{
    struct Empty {
        std::vector<PendingTransition>& v;
        BarrierFlushRecord& flushes;
        ~Empty()
        {
            v.clear();
            flushes.Clear();
        }
    } empty{records, list.State().barrierFlushes};
    for (const PendingTransition& record : records) {
        ApplyPendingTransition(list, record, legacy);
    }
}

}  // namespace

std::uint32_t PendingTransitions::HighWaterMark() { return highWaterMark.load(std::memory_order_relaxed); }

PendingTransitions::PendingTransitions()
{
    legacy.reserve(HighWaterMark());
    current.reserve(HighWaterMark());
}

void FlushPendingTransitions(CommandListRyl9& list)
{
    PendingTransitions& pending = list.Pending();
    if (pending.Empty()) {
        return;
    }
    RaiseHighWaterMark(pending.legacy);
    RaiseHighWaterMark(pending.current);
    FlushRecords(list, pending.legacy, true);
    FlushRecords(list, pending.current, false);
    // With the 9-on-12 layer loaded the post-processing passes run here instead of at close.
    if (list.GetDevice().D3d9On12Loaded()) {
        RunPostProcessing(list);
    }
}

}  // namespace VANTO
