// What a command list's handle keeps from one recording to the next, so that recording a list again
// allocates nothing from the heap: the pool its containers and its buffers' nodes take memory from, its
// timing records (emptied, their vectors keeping their room) and the object memory of the list before
// the last. A reset builds the new list in that memory, with this pool, and keeps the old list's object
// memory for the reset after.
#pragma once

#include "commands/BlockPool.h"
#include "commands/TimingRecord.h"

#include <memory_resource>
#include <vector>

namespace VANTO {

class ListMemory {
public:
    ListMemory() = default;
    ~ListMemory();
    ListMemory(const ListMemory&) = delete;
    ListMemory& operator=(const ListMemory&) = delete;

    // Not synchronised: a list and its memory are used by one thread at a time.
    std::pmr::memory_resource& Pool() { return pool_; }

    // An emptied timing record; a new one when none is kept.
    TimingRecord TakeTimingRecord();
    void KeepTimingRecord(TimingRecord&& record);

    // Memory for a list object (sizeof and alignment of the list); null when none is kept.
    void* TakeObjectMemory();
    void KeepObjectMemory(void* memory);

private:
    BlockPool pool_;
    std::vector<TimingRecord> timingRecords_;
    void* objectMemory_ = nullptr;
};

}  // namespace VANTO
