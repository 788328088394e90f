// What the driver and the performance-metrics library exchange: the records the library passes to the
// driver's callback entries, the requests the driver passes to the library's own entries, and the shapes
// of both. Every record is a run of 32-bit words in the 32-bit layout. The library's entries answer 0
// for success; every other answer, a missing entry and a fault inside one are failures.
#pragma once

#include "core/Core.h"
#include "platform/ddi/DdiHandles.h"
#include "platform/kernel/StructuredException.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace VANTO {

class MetricsQueryBuffer;

namespace metrics {

// The request types the library tells the driver's requests apart by.
inline constexpr std::uint32_t kQueryRequest = 20000;
inline constexpr std::uint32_t kObjectRequest = 30000;

struct QueryBufferRecord;

// CreateMetricsQueryBuffer's description; the buffer keeps all of it.
struct BufferDescription {
    QueryBufferRecord* record;   // out
    std::uint32_t flags;         // must be 0
    std::uint32_t queryCount;
    std::uint32_t reserved[3];
};
static_assert(sizeof(BufferDescription) == 24);

// The library's handle of one query buffer: word 0 the buffer, two zero words, and room the library owns.
struct QueryBufferRecord {
    MetricsQueryBuffer* buffer = nullptr;
    std::uint32_t words[2] = {};
    std::uint8_t rest[324] = {};
};
static_assert(sizeof(QueryBufferRecord) == 336);

struct DataRequest {
    void* data;   // null: the library asks for the count and report size
    std::uint32_t size;
    std::uint32_t firstQuery;
    std::uint32_t queryCount;
};
static_assert(sizeof(DataRequest) == 16);

struct ObjectRecord {
    std::uint32_t handle;   // out of CreateMetricsObject, in to DestroyMetricsObject
    std::uint32_t flags;    // must be 0 for CreateMetricsObject
};

struct ParameterRecord {
    std::uint32_t kind;
    std::uint32_t value;
};

// GetMetricsParameter's answer: the value type, a word the driver leaves alone, then the value (a u32
// for type 0, a single byte for type 3).
struct ResultRecord {
    std::uint32_t type;
    std::uint32_t reserved;
    std::uint32_t value;
};
static_assert(offsetof(ResultRecord, value) == 8);

inline constexpr std::uint32_t kValueTypeWord = 0;
inline constexpr std::uint32_t kValueTypeByte = 3;

// ---- The second library's entries the bridge calls. ----
// Its function table has 14 entries, filled by the context creation; the driver uses these.
inline constexpr unsigned kLibraryEntries = 14;
enum LibraryEntry : unsigned {
    kParameterEntry = 0,       // query-buffer creation: report size (0), GPU memory per query (1)
    kWriteCommandsEntry = 1,   // writes a request's commands at its data pointer
    kCommandSizeEntry = 2,     // the byte size of a request's commands
    kCreateQueryEntry = 3,
    kReleaseQueryEntry = 4,
    kCreateObjectEntry = 9,
    kActivateEntry = 10,       // before a submission of a queue whose value the library made
    kDestroyObjectEntry = 12,
    kQueryDataEntry = 13,
};

struct QueryRequest {
    std::uint32_t context;   // the library's context handle
    std::uint32_t type;      // kQueryRequest
    std::uint32_t queryCount;
};
struct DataQueryRequest {
    std::uint32_t type;   // kQueryRequest
    std::uint32_t queryHandle;
    std::uint32_t firstQuery;
    std::uint32_t queryCount;
    std::uint32_t size;
    void* data;
};
static_assert(sizeof(DataQueryRequest) == 24);
struct ObjectRequest {
    std::uint32_t context;   // the library's context handle
    std::uint32_t type;      // kObjectRequest
};
// A parameter's answer: the library writes its type byte apart and the value in the word at 8.
struct ParameterValue {
    std::uint32_t words[4];
};
static_assert(sizeof(ParameterValue) == 16);

struct MetricsCommandRequest;

using ParameterEntry = std::uint32_t(VANTO_STDCALL*)(std::uint32_t parameter, std::uint8_t* type, ParameterValue* value);
using WriteCommandsEntry = std::uint32_t(VANTO_STDCALL*)(MetricsCommandRequest* request);
using CommandSizeEntry = std::uint32_t(VANTO_STDCALL*)(MetricsCommandRequest* request, std::uint64_t* size);
using CreateQueryEntry = std::uint32_t(VANTO_STDCALL*)(const QueryRequest* request, std::uint32_t* handle);
using ReleaseQueryEntry = std::uint32_t(VANTO_STDCALL*)(std::uint32_t handle);
using CreateObjectEntry = std::uint32_t(VANTO_STDCALL*)(const ObjectRequest* request, std::uint32_t* handle);
using ActivateEntry = std::uint32_t(VANTO_STDCALL*)(std::uint32_t handle, std::uint32_t* out);
using DestroyObjectEntry = std::uint32_t(VANTO_STDCALL*)(std::uint32_t handle);
using QueryDataEntry = std::uint32_t(VANTO_STDCALL*)(const DataQueryRequest* request);

template <unsigned N>
struct EntryShape;
template <> struct EntryShape<kParameterEntry> { using Type = ParameterEntry; };
template <> struct EntryShape<kWriteCommandsEntry> { using Type = WriteCommandsEntry; };
template <> struct EntryShape<kCommandSizeEntry> { using Type = CommandSizeEntry; };
template <> struct EntryShape<kCreateQueryEntry> { using Type = CreateQueryEntry; };
template <> struct EntryShape<kReleaseQueryEntry> { using Type = ReleaseQueryEntry; };
template <> struct EntryShape<kCreateObjectEntry> { using Type = CreateObjectEntry; };
template <> struct EntryShape<kActivateEntry> { using Type = ActivateEntry; };
template <> struct EntryShape<kDestroyObjectEntry> { using Type = DestroyObjectEntry; };
template <> struct EntryShape<kQueryDataEntry> { using Type = QueryDataEntry; };

// The table the context creation fills, read through the shape of each entry.
struct LibraryTable {
    std::array<void*, kLibraryEntries> entries{};

    template <unsigned N>
    typename EntryShape<N>::Type Get() const
    {
        return reinterpret_cast<typename EntryShape<N>::Type>(entries[N]);
    }
    template <unsigned N>
    void Set(typename EntryShape<N>::Type entry)
    {
        entries[N] = reinterpret_cast<void*>(entry);
    }
};
static_assert(sizeof(LibraryTable) == 56);

// ---- Opening the two libraries. ----
inline constexpr const char* kCommandLibraryName = "ztdml32.dll";
inline constexpr const char* kContextCreateName = "ContextCreate_1_0";
inline constexpr const char* kContextDeleteName = "ContextDelete_1_0";
inline constexpr const char* kSessionLibraryName = "ztdmd32.dll";
inline constexpr const char* kOpenInterfaceName = "OpenPerformanceInterface";

inline constexpr std::uint32_t kClientApi = 4;
inline constexpr unsigned kClientCallbacks = 8;

struct ClientOptions {
    std::uint32_t words[6];
};
static_assert(sizeof(ClientOptions) == 24);
inline constexpr ClientOptions kClientOptions{{0, 0, 1, 0, 2, 0}};

struct ClientData {
    const std::uint32_t* handleValue;   // the bridge's device handle value
    std::uint32_t runtimeDevice;
    std::uint32_t runtimeAdapter;       // the first word of the open-adapter block
    std::uint32_t runtimeCallback;      // entry 9 of the runtime's kernel callbacks
    std::uint32_t one;                  // 1
    const ClientOptions* options;
    std::uint32_t three;                // 3
};
static_assert(sizeof(ClientData) == 28);

struct CreateData {
    const ClientData* client;
    void* const* clientCallbacks;   // the driver offers none: 8 nulls
    LibraryTable* library;          // filled by the library
};
static_assert(sizeof(CreateData) == 12);

using ContextCreateFn = std::uint32_t(VANTO_STDCALL*)(std::uint32_t api, std::uint32_t generation,
                                                      const CreateData* data, std::uint32_t* context);
using ContextDeleteFn = std::uint32_t(VANTO_STDCALL*)(std::uint32_t context);

// The record of the driver's four callback tables handed to the session library.
inline constexpr std::uint32_t kRecordTag = 0xFFABCDFF;
inline constexpr std::uint32_t kRecordVersion = 2;
inline constexpr unsigned kDeviceCallbacks = 9;
inline constexpr unsigned kListCallbacks = 5;
inline constexpr unsigned kQueueEntries = 4;

struct MetricsCallbackRecord {
    std::uint32_t tag;
    std::uint32_t version;
    std::uint32_t handleValue;
    const platform::ddi::DdiFunction* deviceTable;
    const platform::ddi::DdiFunction* listTable;
    const platform::ddi::DdiFunction* bundleTable;
    const void* queueTable;
};
static_assert(sizeof(MetricsCallbackRecord) == 28);

// The queue table: the queue callback, then the three functions the library registers (kinds 1, 2, 4).
struct QueueTable {
    platform::ddi::DdiFunction queueCallback;
    std::uint32_t slots[3];
};
static_assert(sizeof(QueueTable) == 16);
// A registered function, called with {library session value, queue or command list}.
using NotificationFn = void(VANTO_STDCALL*)(const std::uint32_t* record);

struct OpenBlock {
    std::uint32_t version;   // 256
    std::uint32_t all;       // 0xFFFFFFFF
    std::uint32_t handleValue;
    const MetricsCallbackRecord* record;
};
static_assert(sizeof(OpenBlock) == 16);
using OpenInterfaceFn = std::uint32_t(VANTO_STDCALL*)(const OpenBlock* block);

// ---- A request for the commands of one counter operation, written into a command list. ----
inline constexpr std::uint32_t kOverrideRequest = 40002;
inline constexpr std::uint32_t kQueryCopyRequest = 20002;
inline constexpr std::uint32_t kMarkerRequest = 50001;
inline constexpr std::uint32_t kMarkerValueRequest = 50000;
inline constexpr std::uint32_t kBuffer3D = 0;
inline constexpr std::uint32_t kBufferCompute = 3;

struct MetricsCommandRequest {
    std::uint32_t context;
    std::uint32_t type;
    std::uint32_t bufferKind;
    std::uint32_t reserved0;
    alignas(8) std::uint64_t heapGpuAddress;   // type 20000 only
    std::uint32_t heapCpuAddress;
    std::uint32_t reserved1;
    void* data;                                // the reserved command space
    std::uint32_t size;
    alignas(8) std::uint64_t reserved2;
    std::uint8_t payload[56];                  // by type, from byte 48
};
static_assert(sizeof(MetricsCommandRequest) == 104);
static_assert(offsetof(MetricsCommandRequest, heapGpuAddress) == 16);
static_assert(offsetof(MetricsCommandRequest, heapCpuAddress) == 24);
static_assert(offsetof(MetricsCommandRequest, data) == 32);
static_assert(offsetof(MetricsCommandRequest, size) == 36);
static_assert(offsetof(MetricsCommandRequest, payload) == 48);

// True when the entry exists, returns and answers 0.
template <typename Entry, typename... A>
bool LibraryCallSucceeds(Entry entry, A... args) noexcept
{
    if (entry == nullptr) {
        return false;
    }
    std::uint32_t answer = 1;
    const bool returned = platform::RunGuarded(platform::FaultMode::Fail, [&] { answer = entry(args...); });
    return returned && answer == 0;
}

// ---- The driver's entries the interface record hands the library. ----
namespace shape {
using Device = platform::ddi::D3D12DDI_HDEVICE;
using OpenMetricsContext = HRESULT(Device, const std::uint32_t* value);
using CreateMetricsQueryBuffer = HRESULT(Device, BufferDescription* description);
using DestroyMetricsQueryBuffer = HRESULT(Device, QueryBufferRecord* record);
using GetMetricsQueryData = HRESULT(Device, QueryBufferRecord* record, DataRequest* request);
using MetricsNop = HRESULT(Device, std::uint32_t ignored, const void* pointer);
using CreateMetricsObject = HRESULT(Device, ObjectRecord* record);
using DestroyMetricsObject = HRESULT(Device, const ObjectRecord* record);
using SetMetricsParameter = HRESULT(Device, const ParameterRecord* record);
using GetMetricsParameter = HRESULT(Device, std::uint32_t kind, ResultRecord* result);
using SetCommandListMetricsValue = HRESULT(platform::ddi::D3D12DDI_HCOMMANDLIST, const std::uint32_t* value);
}  // namespace shape

// The first table's nine entries in their order (OpenMetricsContext first), and the third table's
// entry 5.
struct CallbackEntries {
    static constexpr unsigned kFirstTableEntries = 9;
    static constexpr unsigned kCommandListValueEntry = 5;
    std::array<platform::ddi::DdiFunction, kFirstTableEntries> first;
    platform::ddi::DdiFunction commandListValue;
};

}  // namespace metrics
}  // namespace VANTO
