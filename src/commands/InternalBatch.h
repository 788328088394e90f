// One of a command queue's own batches (start-up state, tile mappings): a command buffer over the
// queue's batch pool, the segments recorded into it, and the monitored fence that tells when the GPU
// is done with what was submitted from it.
#pragma once

#include "commands/CommandBuffer.h"
#include "commands/CommandSegment.h"

#include <cstdint>
#include <list>

namespace VANTO {

struct InternalBatchRecord {
    CommandBuffer buffer;
    std::list<CommandSegment> segments;
    std::uint32_t fence = 0;                               // monitored fence handle
    const volatile std::uint64_t* completed = nullptr;     // its CPU-visible value
    std::uint64_t submitted = 0;                           // the last value submitted

    // A record without a fence value to read counts as idle.
    bool Busy() const { return completed != nullptr && submitted > *completed; }
};

}  // namespace VANTO
