// The metrics library's two command-list callback tables: the direct entries report their failures
// through the list, the recording entries of bundles drop them.
#include "commands/MetricsCallbacks.h"
#include "entry/ddi/EntryBody.h"

namespace VANTO {

const MetricsCallbackTables& MetricsCommandListCallbacks()
{
    using namespace ddi;
    namespace sh = shape;
    static const MetricsCallbackTables tables{
        {
            EntryFunction<sh::MetricsIssue, MetricsIssueEnd>(),
            EntryFunction<sh::MetricsIssue, MetricsIssueBegin>(),
            EntryFunction<sh::MetricsMarker, MetricsMarker>(),
            EntryFunction<sh::MetricsOverride, MetricsOverride>(),
            EntryFunction<sh::MetricsQueryHeapCopy, MetricsQueryHeapCopy>(),
        },
        {
            EntryFunction<sh::MetricsIssue, RecordMetricsIssueEnd, kSilent>(),
            EntryFunction<sh::MetricsIssue, RecordMetricsIssueBegin, kSilent>(),
            EntryFunction<sh::MetricsMarker, RecordMetricsMarker, kSilent>(),
            EntryFunction<sh::MetricsOverride, RecordMetricsOverride, kSilent>(),
            EntryFunction<sh::MetricsQueryHeapCopy, RecordMetricsQueryHeapCopy, kSilent>(),
        },
    };
    return tables;
}

}  // namespace VANTO
