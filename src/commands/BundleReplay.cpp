// Replaying a bundle on a direct list, and resetting a bundle.
#include "commands/Bundles.h"

#include "commands/CommandList.h"
#include "commands/PendingTransitions.h"
#include "entry/ddi/HandleLookup.h"

namespace VANTO {

namespace {

bool KeepsTimingRecords(const CommandListRyl9& list)
{
    return (list.CreationFlags() & kTimingFlags) != 0 && !list.TimingRecords().empty();
}

}  // namespace

void DdiBundleResetCommandList(CommandListRyl9& bundle, platform::ddi::D3D12DDI_HCOMMANDALLOCATOR)
{
    bundle.Recorded().Clear();
}

void DdiExecuteBundle(CommandListRyl9& list, platform::ddi::D3D12DDI_HCOMMANDLIST bundleHandle)
{
    FlushPendingTransitions(list);
    const CommandListRyl9& bundle = GetExistingObject(bundleHandle);
    list.State().viewInstanceMask = 0;
    // The bundle's markers count on from the list's last entry.
    if (KeepsTimingRecords(list)) {
        TimingRecord& record = list.NewestTimingRecord();
        record.bundleReplayMarker = record.entries.empty() ? 0 : record.entries.back();
    }
    // Each call runs the whole direct entry: it encodes into this list and reports its own failure.
    const std::vector<RecordedCall>& calls = bundle.Recorded().Calls();
    for (std::size_t i = 0; i < calls.size(); ++i) {
        calls[i](list.Handle());
    }
    if (KeepsTimingRecords(list)) {
        list.NewestTimingRecord().bundleReplayMarker = 0;
    }
}

}  // namespace VANTO
