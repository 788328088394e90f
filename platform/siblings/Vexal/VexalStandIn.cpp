// The instrumentation tool stand-in: the rules are in VexalStandIn.h.
#include "platform/siblings/Vexal/VexalStandIn.h"

#include "platform/kernel/StructuredException.h"

#include <mutex>
#include <utility>

// C linkage keeps the names unmangled, so that a lookup by the names in the header finds them.
#define VEXAL_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using namespace platform::siblings::vexal;
using VANTO::Device;

// Guards all the state below. It is not recursive, so no function here may call Count, or code
// from outside, while holding it.
std::mutex mutex;
Records records{};
std::uint32_t answer = 0;
std::uint32_t leftOut = 0;
std::uint32_t faults = 0;
DestroyProbe destroyProbe = nullptr;

// Counted, then a fault when the test asked for one (the answer the entry may have written stays).
void Count(unsigned entry, const Device* device)
{
    bool fault = false;
    {
        std::lock_guard lock(mutex);
        ++records.calls[entry];
        records.lastDevice[entry] = device;
        fault = ((faults >> entry) & 1) != 0;
    }
    // Raised after the lock is released, so that whatever handles the fault can still read the
    // records.
    if (fault) {
        platform::RaiseFault();
    }
}

void VANTO_FASTCALL CreateDevice(Device* device) { Count(tool::kCreateDevice, device); }

void VANTO_FASTCALL DestroyDevice(Device* device)
{
    Count(tool::kDestroyDevice, device);
    DestroyProbe probe = nullptr;
    {
        std::lock_guard lock(mutex);
        probe = destroyProbe;
    }
    // Called without the lock: a probe may itself ask for VexalStandInRecords, which takes the
    // same mutex. The destroy is already counted by then.
    if (probe != nullptr) {
        probe(device);
    }
}

void VANTO_FASTCALL KernelNotify(Device* device, const VANTO::KernelNotification*)
{
    Count(tool::kKernelNotify, device);
}

void VANTO_FASTCALL Substitute(Device* device, std::uint32_t* kernel, std::uint64_t, std::uint64_t, std::uint64_t,
                               std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t)
{
    // A faulting substitution has scribbled an offset first.
    *kernel = kScribbledSubstitute;
    Count(tool::kKernelSubstitution, device);
    *kernel = kNoSubstitute;
}

void VANTO_FASTCALL DrawDispatch(Device* device, std::uint64_t, std::uint64_t, std::uint64_t)
{
    Count(tool::kDrawDispatch, device);
}

void VANTO_FASTCALL Submission(Device* device, const std::uint64_t*, std::uint64_t queueKey, std::uint32_t count,
                               std::uint32_t, std::uint64_t next)
{
    {
        // This scope must close before Count, which locks the same mutex. Writing the values first
        // also keeps them when Count raises a fault.
        std::lock_guard lock(mutex);
        records.lastQueueKey = queueKey;
        records.lastNextFenceValue = next;
        records.lastListCount = count;
    }
    Count(tool::kSubmission, device);
}

// Entries the driver never calls: a call would still show.
template <unsigned N>
void VANTO_FASTCALL Unused(Device* device)
{
    // Each N is a function of its own, so a stray call shows under its own entry number.
    Count(N, device);
}

// The position is the entry number: each function must stand at the index it passes to Count, or
// calls and faults land on the wrong entry.
void* const kEntries[tool::kToolEntryCount] = {
    reinterpret_cast<void*>(&CreateDevice), reinterpret_cast<void*>(&DestroyDevice),
    reinterpret_cast<void*>(&KernelNotify), reinterpret_cast<void*>(&Substitute),
    reinterpret_cast<void*>(&DrawDispatch), reinterpret_cast<void*>(&Submission),
    reinterpret_cast<void*>(&Unused<6>),    reinterpret_cast<void*>(&Unused<7>),
    reinterpret_cast<void*>(&Unused<8>),    reinterpret_cast<void*>(&Unused<9>)};

}  // namespace

VEXAL_EXPORT std::uint32_t VANTO_FASTCALL OpenVexal(tool::OpenRecord* record)
{
    bool fault = false;
    std::uint32_t result = 0;
    {
        std::lock_guard lock(mutex);
        ++records.opens;
        // Copied before the table and the tool word are written, so the copy shows what the driver
        // passed in.
        records.lastOpen = *record;
        records.callbacks = record->callbacks;
        for (unsigned i = 0; i < tool::kToolEntryCount; ++i) {
            // A mask of 0x8 leaves entry 3 null and fills the others.
            record->entries[i] = (leftOut >> i) & 1 ? nullptr : kEntries[i];
        }
        record->toolWord = kToolWord;
        // The open's fault bit lies just above the entry bits, so one mask serves both.
        fault = (faults & kOpenFault) != 0;
        result = answer;
    }
    if (fault) {
        platform::RaiseFault();   // after filling its table: nothing of it may be used
    }
    return result;
}

VEXAL_EXPORT Records VexalStandInRecords()
{
    std::lock_guard lock(mutex);
    return records;
}

VEXAL_EXPORT void VexalStandInSetAnswer(std::uint32_t value)
{
    std::lock_guard lock(mutex);
    answer = value;
}

VEXAL_EXPORT void VexalStandInLeaveOut(std::uint32_t mask)
{
    std::lock_guard lock(mutex);
    // Read only while an open fills its table; a table already handed out keeps its entries.
    leftOut = mask;
}

VEXAL_EXPORT void VexalStandInSetFaults(std::uint32_t mask)
{
    std::lock_guard lock(mutex);
    // Read at every call, so a new mask also acts on entries the driver already holds.
    faults = mask;
}

VEXAL_EXPORT void VexalStandInSetDestroyProbe(DestroyProbe probe)
{
    std::lock_guard lock(mutex);
    // Read at each destroy; null turns the probe off.
    destroyProbe = probe;
}
