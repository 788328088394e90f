// The metrics library's command-list callbacks: they check what the library hands them, choose the
// pipeline the request runs in and leave the commands to the request writers.
#include "commands/MetricsCallbacks.h"

#include "commands/Bundles.h"
#include "commands/CommandList.h"
#include "core/Exception.h"
#include "diagnostics/MetricsBridge.h"
#include "diagnostics/MetricsRequestWriters.h"
#include "entry/device/Device.h"
#include "resources/memory/MetricsQueryBuffer.h"

#include <cstring>
#include <memory>

namespace VANTO {

namespace {

using List = CommandListRyl9;

// Request modes: the 3D pipeline's buffer, the compute pipeline's.
constexpr std::uint32_t kRequestThreeD = 0;
constexpr std::uint32_t kRequestCompute = 3;

enum : std::uint32_t { kMarkerKeep = 0, kMarkerRequest = 1, kMarkerSelected = 2 };
constexpr std::uint32_t kMarkerComputeSelector = 4;
enum : std::uint32_t { kOverrideNothing = 0, kOverrideRequest = 31, kOverrideKeep = 32 };

void RequireMetricsActive(const List& list)
{
    if (list.GetDevice().Metrics().open == 0) {
        Throw(E_ACCESSDENIED);
    }
}

// A list without a 3D pipeline runs every request in its compute pipeline.
bool ComputeOnly(const List& list) { return (list.QueueFlags() & List::kQueue3D) == 0; }

std::uint32_t SwitchToCompute(List& list)
{
    list.SwitchPipelineMode(PipelineMode::Compute);
    return kRequestCompute;
}

// Every callback whose arguments passed counts as one operation of the library on the list, whether
// its operation is known or not.
void CountOperation(List& list) { ++list.State().queryOperations; }

void Issue(List& list, platform::ddi::D3D12DDI_HQUERYHEAP handle, const IhvQueryHeapIssueData* data, bool end)
{
    list.RequireRecording();
    RequireArgument(handle.pDrvPrivate != nullptr);
    RequireMetricsActive(list);
    RequireArgument(data != nullptr);
    MetricsQueryBuffer& heap = GetMetricsQueryHeap(handle);
    RequireArgument(data->index < heap.Description().queryCount);
    CountOperation(list);
    // A list in the compute pipeline takes the request there; any other list runs it in 3D.
    std::uint32_t mode = kRequestCompute;
    if (ComputeOnly(list)) {
        SwitchToCompute(list);
    } else if (list.CurrentMode() != PipelineMode::Compute) {
        list.SwitchPipelineMode(PipelineMode::ThreeD);
        mode = kRequestThreeD;
    }
    WriteMetricsQueryCommands(heap, list, mode, data->index, end);
}

// A bundle records the direct entry of the slot with its own copy of the record (null stays null).
template <typename Record, typename... Before>
void RecordWithCopy(List& bundle, unsigned slot, const Record* data, Before... before)
{
    if (!IsBundle(bundle)) {
        return;
    }
    std::unique_ptr<CopiedArguments> copies;
    const Record* copy = nullptr;
    if (data != nullptr) {
        copies = std::make_unique<CopiedArguments>();
        copies->blocks[0] = std::make_unique<std::byte[]>(sizeof(Record));
        std::memcpy(copies->blocks[0].get(), data, sizeof(Record));
        copy = reinterpret_cast<const Record*>(copies->blocks[0].get());
    }
    RecordCall(bundle, RecordedCall::Bind(MetricsCommandListCallbacks().direct[slot], before..., copy),
               std::move(copies));
}

}  // namespace

MetricsQueryBuffer& GetMetricsQueryHeap(platform::ddi::D3D12DDI_HQUERYHEAP handle)
{
    RequireArgument(handle.pDrvPrivate != nullptr);
    const auto* record = static_cast<const metrics::QueryBufferRecord*>(handle.pDrvPrivate);
    RequireArgument(record->buffer != nullptr);
    return *record->buffer;
}

HRESULT SendMetricsRequest20000(metrics::QueryDataEntry entry, const std::uint32_t* queryHandle,
                                std::uint32_t firstQuery, std::uint32_t queryCount, std::uint32_t size, void* data)
{
    const metrics::DataQueryRequest request{metrics::kQueryRequest, *queryHandle, firstQuery, queryCount, size, data};
    return metrics::LibraryCallSucceeds(entry, &request) ? S_OK : E_FAIL;
}

void MetricsIssueEnd(List& list, platform::ddi::D3D12DDI_HQUERYHEAP heap, const IhvQueryHeapIssueData* data)
{
    Issue(list, heap, data, true);
}

void MetricsIssueBegin(List& list, platform::ddi::D3D12DDI_HQUERYHEAP heap, const IhvQueryHeapIssueData* data)
{
    Issue(list, heap, data, false);
}

void MetricsMarker(List& list, const IhvMarkerData* data)
{
    list.RequireRecording();
    RequireMetricsActive(list);
    RequireArgument(data != nullptr);
    CountOperation(list);
    const std::uint32_t* words = data->words;
    switch (words[0]) {
    case kMarkerKeep:
        list.State().metricsMarker = (std::uint64_t{words[3]} << 32) | words[2];
        return;
    case kMarkerRequest:
        WriteMetricsRequest50000(list, ComputeOnly(list) ? SwitchToCompute(list) : kRequestThreeD, words + 2);
        return;
    case kMarkerSelected: {
        std::uint32_t mode = kRequestThreeD;
        if (words[3] == kMarkerComputeSelector) {
            list.SwitchPipelineMode(PipelineMode::Compute);
            mode = kRequestCompute;
        }
        WriteMetricsRequest50001(list, mode, words + 2);
        return;
    }
    default:
        Throw(E_INVALIDARG);
    }
}

// The only callback that works while the library is not active.
void MetricsOverride(List& list, const IhvOverrideData* data)
{
    list.RequireRecording();
    RequireArgument(data != nullptr);
    CountOperation(list);
    switch (data->operation) {
    case kOverrideNothing:
        return;
    case kOverrideRequest:
        WriteMetricsRequest40002(list);
        return;
    case kOverrideKeep:
        list.State().metricsOverride = data->value & 0xFF;   // the record's value is a byte
        return;
    default:
        Throw(E_INVALIDARG);
    }
}

void MetricsQueryHeapCopy(List& list, const IhvQueryHeapCopyData* data)
{
    list.RequireRecording();
    RequireArgument(data != nullptr);
    MetricsQueryBuffer& heapA = GetMetricsQueryHeap(data->heapA);
    MetricsQueryBuffer& heapB = GetMetricsQueryHeap(data->heapB);
    RequireMetricsActive(list);
    CountOperation(list);
    std::uint32_t mode = kRequestThreeD;
    if (ComputeOnly(list)) {
        mode = SwitchToCompute(list);
    } else {
        list.SwitchPipelineMode(PipelineMode::ThreeD);
    }
    WriteMetricsQueryCopyCommands(list, mode, heapA, heapB, *data);
}

void RecordMetricsIssueEnd(List& bundle, platform::ddi::D3D12DDI_HQUERYHEAP heap, const IhvQueryHeapIssueData* data)
{
    RecordWithCopy(bundle, 0, data, heap);
}

void RecordMetricsIssueBegin(List& bundle, platform::ddi::D3D12DDI_HQUERYHEAP heap, const IhvQueryHeapIssueData* data)
{
    RecordWithCopy(bundle, 1, data, heap);
}

void RecordMetricsMarker(List& bundle, const IhvMarkerData* data) { RecordWithCopy(bundle, 2, data); }

void RecordMetricsOverride(List& bundle, const IhvOverrideData* data) { RecordWithCopy(bundle, 3, data); }

void RecordMetricsQueryHeapCopy(List& bundle, const IhvQueryHeapCopyData* data) { RecordWithCopy(bundle, 4, data); }

}  // namespace VANTO
