// The callbacks of the performance-metrics library into the driver: the first table of the interface
// record (its metrics context, query buffers and their data, library objects and parameters on the
// device) and the third table's entry 5 (a command list's metrics value). Each is a stdcall entry that
// returns its HRESULT to the library and reports nothing to the runtime, as every HRESULT entry does;
// the context null is E_INVALIDARG, a device whose context is not open E_ACCESSDENIED.
#include "commands/CommandList.h"
#include "commands/MetricsCallbacks.h"
#include "core/Exception.h"
#include "diagnostics/MetricsBridge.h"
#include "entry/ddi/EntryBody.h"
#include "entry/device/ChildObject.h"
#include "entry/device/Device.h"
#include "resources/memory/MetricsQueryBuffer.h"

#include <memory>

namespace VANTO {

namespace {

namespace sh = metrics::shape;

// Gives out the bridge only after OpenMetricsContext has set open; callers that need nothing from
// it still call this first, purely for the check.
MetricsBridge& OpenBridge(Device& device)
{
    MetricsBridge& bridge = device.Metrics();
    if (bridge.open == 0) {
        Throw(E_ACCESSDENIED);
    }
    return bridge;
}

// Rejects both a null record and one that holds no buffer, so the reference it returns always has
// an object behind it.
MetricsQueryBuffer& BufferOf(const metrics::QueryBufferRecord* record)
{
    RequireArgument(record != nullptr && record->buffer != nullptr);
    return *record->buffer;
}

// Tests active where the other callbacks test open, because this is the call that sets open.
// Calling it again just replaces contextValue.
HRESULT OpenMetricsContext(Device& device, const std::uint32_t* value)
{
    RequireArgument(value != nullptr);
    MetricsBridge& bridge = device.Metrics();
    if (bridge.active == 0) {
        Throw(E_ACCESSDENIED);
    }
    bridge.contextValue = *value;
    bridge.open = 1;
    return S_OK;
}

// The record is the buffer's handle memory: word 0 the buffer, the buffer's back pointer the record.
HRESULT CreateMetricsQueryBuffer(Device& device, metrics::BufferDescription* description)
{
    OpenBridge(device);
    RequireArgument(description != nullptr && description->flags == 0);
    // The unique_ptr owns the record until construction has succeeded. The description names the
    // record before the constructor runs, so a failure must clear that field again before the
    // record is freed.
    auto record = std::make_unique<metrics::QueryBufferRecord>();
    description->record = record.get();
    try {
        CreateInHandle<MetricsQueryBuffer>(record.get(), *description, device, record.get());
    } catch (...) {
        description->record = nullptr;   // the record goes with the failure
        throw;
    }
    // From here the record belongs to the caller and lives until DestroyMetricsQueryBuffer deletes
    // it.
    record.release();
    return S_OK;
}

HRESULT DestroyMetricsQueryBuffer(Device& device, metrics::QueryBufferRecord* record)
{
    OpenBridge(device);
    // Called for its check alone: a record without a buffer throws before anything is destroyed.
    BufferOf(record);
    // The buffer goes first, since it is reached through the record, which is its handle memory.
    DestroyInHandle<MetricsQueryBuffer>(record);
    delete record;
    return S_OK;
}

// Works in two steps: with null data it answers the size of one report, and with data it has the
// library fill the caller's memory for a range of queries.
HRESULT GetMetricsQueryData(Device& device, metrics::QueryBufferRecord* record, metrics::DataRequest* request)
{
    MetricsBridge& bridge = OpenBridge(device);
    RequireArgument(request != nullptr);
    const MetricsQueryBuffer& buffer = BufferOf(record);
    const std::uint32_t reportSize = buffer.ReportSize(0);
    if (request->data == nullptr) {
        request->queryCount = 1;
        request->size = reportSize;
        return S_OK;
    }
    // Asking for no queries succeeds without a library call, and leaving here also keeps the
    // division below from dividing by zero.
    if (request->queryCount == 0) {
        return S_OK;
    }
    // The size covers all the queries together: 1024 bytes for 4 queries is 256 each, which must
    // equal the report size.
    RequireArgument(request->size / request->queryCount == reportSize);
    const std::uint32_t queryHandle = buffer.QueryHandle();
    return SendMetricsRequest20000(bridge.library.Get<metrics::kQueryDataEntry>(), &queryHandle, request->firstQuery,
                                   request->queryCount, request->size, request->data);
}

// Does no work beyond its checks; the integer argument is ignored.
HRESULT MetricsNop(Device& device, std::uint32_t, const void* pointer)
{
    OpenBridge(device);
    RequireArgument(pointer != nullptr);
    return S_OK;
}

HRESULT CreateMetricsObject(Device& device, metrics::ObjectRecord* record)
{
    MetricsBridge& bridge = OpenBridge(device);
    RequireArgument(record != nullptr && record->flags == 0);
    // The request ties the new object to the bridge's library context.
    const metrics::ObjectRequest request{bridge.libraryContext, metrics::kObjectRequest};
    std::uint32_t handle = 0;
    if (!metrics::LibraryCallSucceeds(bridge.library.Get<metrics::kCreateObjectEntry>(), &request, &handle)) {
        Throw(E_FAIL);
    }
    // The handle is remembered so that DestroyMetricsObject can tell the driver's own handles from
    // others. A failed library call has thrown by now, leaving the record's handle unwritten.
    bridge.handles.Add(handle);
    record->handle = handle;
    return S_OK;
}

HRESULT DestroyMetricsObject(Device& device, const metrics::ObjectRecord* record)
{
    MetricsBridge& bridge = OpenBridge(device);
    RequireArgument(record != nullptr);
    // A zero or unknown handle counts as already destroyed and succeeds. Remove takes the handle
    // out before the library is called, so a repeated destroy ends here, even if the library call
    // failed.
    if (record->handle == 0 || !bridge.handles.Remove(record->handle)) {
        return S_OK;
    }
    if (!metrics::LibraryCallSucceeds(bridge.library.Get<metrics::kDestroyObjectEntry>(), record->handle)) {
        Throw(E_FAIL);
    }
    return S_OK;
}

// Only stores the value in the bridge's queue table; no library call is made here.
HRESULT SetMetricsParameter(Device& device, const metrics::ParameterRecord* record)
{
    MetricsBridge& bridge = OpenBridge(device);
    RequireArgument(record != nullptr && record->kind <= 4);
    // Kinds 1, 2 and 4 fill the queue table's notification slots; 0 and 3 are accepted and ignored.
    if (const int index = MetricsBridge::SlotIndex(record->kind); index >= 0) {
        bridge.queueTable.slots[index] = record->value;
    }
    return S_OK;
}

HRESULT GetMetricsParameter(Device& device, std::uint32_t kind, metrics::ResultRecord* result)
{
    OpenBridge(device);
    // The limit matches the nine rows of kAnswers below, which kind indexes directly.
    RequireArgument(result != nullptr && kind <= 8);
    struct Answer {
        std::uint32_t type;
        std::uint32_t value;
    };
    constexpr std::uint32_t W = metrics::kValueTypeWord;
    constexpr std::uint32_t B = metrics::kValueTypeByte;
    // Fixed answers by kind: kind 3 gives a word of 2, kind 4 a byte of 1.
    constexpr Answer kAnswers[] = {{W, 256}, {W, 1}, {W, 0}, {W, 2}, {B, 1}, {B, 0}, {B, 1}, {B, 1}, {B, 1}};
    const Answer& answer = kAnswers[kind];
    result->type = answer.type;
    // A byte answer writes just the first byte of value; the rest keeps what the caller had there,
    // so the type must be read first.
    if (answer.type == W) {
        result->value = answer.value;
    } else {
        *reinterpret_cast<std::uint8_t*>(&result->value) = static_cast<std::uint8_t>(answer.value);
    }
    return S_OK;
}

HRESULT SetCommandListMetricsValue(CommandListRyl9& list, const std::uint32_t* value)
{
    // The entry receives no device, so the open check goes through the one the list belongs to.
    OpenBridge(list.GetDevice());
    RequireArgument(value != nullptr);
    list.SetMetricsValue(*value);
    return S_OK;
}

// Shape gives the call's signature and Impl its body, both fixed at compile time, so each pair
// yields a plain function pointer.
template <typename Shape, auto Impl>
platform::ddi::DdiFunction Entry()
{
    return ddi::EntryFunction<Shape, Impl>();
}

}  // namespace

const metrics::CallbackEntries& MetricsCallbackEntries()
{
    // Built once, on the first call, and shared afterwards. The initialisers are positional:
    // moving one would put a body behind another entry's slot.
    static const metrics::CallbackEntries entries{
        {
            Entry<sh::OpenMetricsContext, OpenMetricsContext>(),
            Entry<sh::CreateMetricsQueryBuffer, CreateMetricsQueryBuffer>(),
            Entry<sh::DestroyMetricsQueryBuffer, DestroyMetricsQueryBuffer>(),
            Entry<sh::GetMetricsQueryData, GetMetricsQueryData>(),
            Entry<sh::MetricsNop, MetricsNop>(),
            Entry<sh::CreateMetricsObject, CreateMetricsObject>(),
            Entry<sh::DestroyMetricsObject, DestroyMetricsObject>(),
            Entry<sh::SetMetricsParameter, SetMetricsParameter>(),
            Entry<sh::GetMetricsParameter, GetMetricsParameter>(),
        },
        Entry<sh::SetCommandListMetricsValue, SetCommandListMetricsValue>(),
    };
    return entries;
}

}  // namespace VANTO
