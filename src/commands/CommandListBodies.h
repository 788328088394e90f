// The implementations behind the command-list and command-queue table entries that the list's own
// code serves: close, the two resets, the handle-only entries and the queue's value entry. Each takes
// the object of its first handle; the entry layer (entry/ddi) checks that handle and reports failures.
#pragma once

#include "commands/CommandListFwd.h"

namespace VANTO {

class CommandQueue;

void DdiCloseCommandList(CommandListRyl9& list);
// args: D3D12DDIARG_RESETCOMMANDLIST. A never-bound list is bound; a bound one is rebuilt at its handle.
void DdiResetCommandList(CommandListRyl9& list, const void* args);
// Older interface versions always rebuild; a null recorder leaves the new list unbound.
void DdiResetCommandListLegacy(CommandListRyl9& list, const void* args);

// The three acceleration-structure operations: pending transitions are written, nothing is recorded.
struct UnsupportedRaytracingFn {
    template <typename... A>
    void operator()(CommandListRyl9& list, A&&...) const
    {
        Flush(list);
    }
    static void Flush(CommandListRyl9& list);
};
inline constexpr UnsupportedRaytracingFn DdiUnsupportedRaytracingCommand{};

// Entries 4 and 5 of table type 9: a list without a mode goes to the 3D mode. Entry 4's object must not
// be null.
struct Restore3DPipelineModeFn {
    void operator()(CommandListRyl9& list, const void* object) const;
    void operator()(CommandListRyl9& list) const;
};
inline constexpr Restore3DPipelineModeFn DdiRestore3DPipelineMode{};

// Queue slot 5: 0xFFFFFFFF into bytes 16-19 of the caller's structure, nothing else touched.
void DdiQueueReportNoValue(CommandQueue& queue, void* output);

}  // namespace VANTO
