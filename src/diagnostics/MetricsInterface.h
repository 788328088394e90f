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

// ---- The library's entries the bridge calls. ----
struct QueryRequest {
    std::uint32_t type;   // kQueryRequest
    std::uint32_t context;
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
    std::uint32_t context;   // the library's context word
    std::uint32_t type;      // kObjectRequest
};

using ReportSizeEntry = std::uint32_t(VANTO_STDCALL*)(std::uint32_t context, std::uint32_t index, std::uint32_t* size);
using CreateQueryEntry = std::uint32_t(VANTO_STDCALL*)(const QueryRequest* request, std::uint32_t* handle);
using ReleaseQueryEntry = std::uint32_t(VANTO_STDCALL*)(std::uint32_t handle);
using QueryDataEntry = std::uint32_t(VANTO_STDCALL*)(const DataQueryRequest* request);
using CreateObjectEntry = std::uint32_t(VANTO_STDCALL*)(const ObjectRequest* request, std::uint32_t* handle);
using DestroyObjectEntry = std::uint32_t(VANTO_STDCALL*)(std::uint32_t handle);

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
