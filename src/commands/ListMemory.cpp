#include "commands/ListMemory.h"

#include <new>
#include <utility>

namespace VANTO {

ListMemory::~ListMemory()
{
    // Kept object memory came from the list's own allocation function (its new-expression's).
    ::operator delete(objectMemory_);
}

TimingRecord ListMemory::TakeTimingRecord()
{
    if (timingRecords_.empty()) {
        return {};
    }
    TimingRecord record = std::move(timingRecords_.back());
    timingRecords_.pop_back();
    return record;
}

void ListMemory::KeepTimingRecord(TimingRecord&& record)
{
    // Everything as in a new record, but the vectors keep their room.
    TimingRecord kept;
    kept.entries = std::move(record.entries);
    kept.tags = std::move(record.tags);
    kept.tagLocations = std::move(record.tagLocations);
    kept.tagValues = std::move(record.tagValues);
    kept.allocationValues = std::move(record.allocationValues);
    kept.entries.clear();
    kept.tags.clear();
    kept.tagLocations.clear();
    kept.tagValues.clear();
    kept.allocationValues.clear();
    timingRecords_.push_back(std::move(kept));
}

void* ListMemory::TakeObjectMemory() { return std::exchange(objectMemory_, nullptr); }

void ListMemory::KeepObjectMemory(void* memory)
{
    ::operator delete(objectMemory_);
    objectMemory_ = memory;
}

}  // namespace VANTO
