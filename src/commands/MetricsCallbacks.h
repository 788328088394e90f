// The command-list callbacks the performance-metrics library records its counter work with: five
// direct entries that write into the list at once, and five recording twins for bundles that record a
// call of the direct entry of the same slot with copies of the argument data. The device hands both
// tables to the library when it loads it; the adapter keeps a copy of the direct one.
#pragma once

#include "commands/CommandListFwd.h"
#include "diagnostics/MetricsInterface.h"
#include "platform/ddi/DdiHandles.h"
#include "platform/ddi/DdiTypes.h"

#include <array>
#include <cstdint>

namespace VANTO {

class MetricsQueryBuffer;

// The argument records, runs of 32-bit words.
struct IhvQueryHeapIssueData {
    std::uint32_t index;   // the query
};
struct IhvMarkerData {
    std::uint32_t words[18];   // word 0 the operation, words 2-3 a 64-bit value; word 3 also selects
};
struct IhvOverrideData {
    std::uint32_t operation;
    std::uint32_t value;
};
struct IhvQueryHeapCopyData {
    platform::ddi::D3D12DDI_HQUERYHEAP heapA;
    platform::ddi::D3D12DDI_HQUERYHEAP heapB;
    std::uint32_t parameters[3];
};
static_assert(sizeof(IhvQueryHeapIssueData) == 4 && sizeof(IhvMarkerData) == 72);
static_assert(sizeof(IhvOverrideData) == 8 && sizeof(IhvQueryHeapCopyData) == 20);

namespace shape {
using Cl = platform::ddi::D3D12DDI_HCOMMANDLIST;
using MetricsIssue = void(Cl, platform::ddi::D3D12DDI_HQUERYHEAP, const IhvQueryHeapIssueData*);
using MetricsMarker = void(Cl, const IhvMarkerData*);
using MetricsOverride = void(Cl, const IhvOverrideData*);
using MetricsQueryHeapCopy = void(Cl, const IhvQueryHeapCopyData*);
}  // namespace shape

// The metrics library's query heap behind a handle (its handle memory's first word is the record the
// buffer lives behind); null handles and empty records are E_INVALIDARG.
MetricsQueryBuffer& GetMetricsQueryHeap(platform::ddi::D3D12DDI_HQUERYHEAP handle);

// ---- Direct entries (slot order). Every one but override needs the library active on the device
// (E_ACCESSDENIED); null records and handles are E_INVALIDARG. ----
// Slots 0 and 1: the commands of a query's end (slot 0) or begin (slot 1); an index at or past the
// heap's count is E_INVALIDARG.
void MetricsIssueEnd(CommandListRyl9& list, platform::ddi::D3D12DDI_HQUERYHEAP heap, const IhvQueryHeapIssueData* data);
void MetricsIssueBegin(CommandListRyl9& list, platform::ddi::D3D12DDI_HQUERYHEAP heap,
                       const IhvQueryHeapIssueData* data);
// Slot 2: operation 0 keeps words 2-3 as the list's marker value; 1 and 2 write marker requests.
void MetricsMarker(CommandListRyl9& list, const IhvMarkerData* data);
// Slot 3: operation 0 nothing, 31 a request, 32 keeps word 1 as the list's override value.
void MetricsOverride(CommandListRyl9& list, const IhvOverrideData* data);
// Slot 4: the commands that copy the heaps' results.
void MetricsQueryHeapCopy(CommandListRyl9& list, const IhvQueryHeapCopyData* data);

// ---- Recording twins: a bundle records the direct entry's call with its own copy of the record. ----
void RecordMetricsIssueEnd(CommandListRyl9& bundle, platform::ddi::D3D12DDI_HQUERYHEAP heap,
                           const IhvQueryHeapIssueData* data);
void RecordMetricsIssueBegin(CommandListRyl9& bundle, platform::ddi::D3D12DDI_HQUERYHEAP heap,
                             const IhvQueryHeapIssueData* data);
void RecordMetricsMarker(CommandListRyl9& bundle, const IhvMarkerData* data);
void RecordMetricsOverride(CommandListRyl9& bundle, const IhvOverrideData* data);
void RecordMetricsQueryHeapCopy(CommandListRyl9& bundle, const IhvQueryHeapCopyData* data);

// A query-data request (type 20000) to the library: the query handle the caller points to, the first
// query, the count, the data's size and the data. S_OK when the library's entry answers 0; E_FAIL when
// it is missing or answers anything else.
HRESULT SendMetricsRequest20000(metrics::QueryDataEntry entry, const std::uint32_t* queryHandle,
                                std::uint32_t firstQuery, std::uint32_t queryCount, std::uint32_t size, void* data);

// The two five-entry tables in slot order (entry/ddi/MetricsCallbackRows.cpp).
struct MetricsCallbackTables {
    static constexpr unsigned kEntries = 5;
    std::array<platform::ddi::DdiFunction, kEntries> direct;
    std::array<platform::ddi::DdiFunction, kEntries> recording;
};
const MetricsCallbackTables& MetricsCommandListCallbacks();

}  // namespace VANTO
