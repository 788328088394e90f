/*
 * Passes markers and protected sessions on to the list, recording a marker only when the list's
 * creation flags ask for timing.
 */
#include "commands/Markers.h"

#include "commands/CommandList.h"

namespace VANTO {

void DdiSetMarker(CommandListRyl9& list, std::uint32_t low, std::uint32_t high) { RecordTimingMarker(list, low, high); }

void RecordTimingMarker(CommandListRyl9& list, std::uint32_t low, std::uint32_t high)
{
    if ((list.CreationFlags() & kTimingFlags) == 0) {
        return;
    }
    // The mode switch happens even when there is no timing record yet to take the marker.
    list.SwitchPipelineMode(PipelineMode::ThreeD);
    if (!list.TimingRecords().empty()) {
        EmitTimingRecordTimestamp(list.NewestTimingRecord(), low, high, list.GetAdapter());
    }
}

void DdiSetProtectedResourceSession(CommandListRyl9& list, platform::ddi::D3D12DDI_HPROTECTEDRESOURCESESSION session)
{
    list.SetProtectedMode(session);
}

}  // namespace VANTO
