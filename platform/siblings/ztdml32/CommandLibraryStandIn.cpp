// The metrics command library stand-in: the rules are in CommandLibraryStandIn.h.
#include "platform/siblings/ztdml32/CommandLibraryStandIn.h"

#include <cstring>
#include <mutex>
#include <set>
#include <vector>

#define ZTDML_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using namespace platform::siblings::ztdml;
namespace m = VANTO::metrics;

constexpr std::uint32_t kOk = 0;
constexpr std::uint32_t kRefused = 1;

std::mutex mutex;
Knobs knobs;
Records records{};
std::uint32_t nextContext = 1;
std::uint32_t nextHandle = 1;
std::set<std::uint32_t> live;
std::vector<m::MetricsCommandRequest> requests;

std::uint32_t VANTO_STDCALL Parameter(std::uint32_t parameter, std::uint8_t* type, m::ParameterValue* value)
{
    if (type == nullptr || value == nullptr || parameter > 1) {
        return kRefused;
    }
    *type = 0;
    value->words[2] = parameter == 0 ? kReportSize : kBytesPerQuery;
    return kOk;
}

std::uint32_t VANTO_STDCALL CommandSize(m::MetricsCommandRequest* request, std::uint64_t* size)
{
    if (request == nullptr || size == nullptr) {
        return kRefused;
    }
    std::lock_guard lock(mutex);
    ++records.sizeRequests;
    *size = knobs.commandSize != 0 ? knobs.commandSize : kCommandBytes;
    return knobs.sizeAnswer;
}

std::uint32_t VANTO_STDCALL WriteCommands(m::MetricsCommandRequest* request)
{
    if (request == nullptr) {
        return kRefused;
    }
    std::lock_guard lock(mutex);
    ++records.writeRequests;
    records.lastRequest = *request;
    requests.push_back(*request);
    if (request->data == nullptr || request->size < kCommandBytes) {
        return kRefused;
    }
    const std::uint32_t words[3] = {0x11000001u, kRegister, request->type};
    std::memcpy(request->data, words, sizeof words);
    if (knobs.rewrittenSize != 0) {
        request->size = knobs.rewrittenSize;
    }
    return knobs.writeAnswer;
}

std::uint32_t NewHandle()
{
    std::lock_guard lock(mutex);
    live.insert(nextHandle);
    records.liveHandles = static_cast<std::uint32_t>(live.size());
    return nextHandle++;
}

std::uint32_t VANTO_STDCALL ReleaseHandle(std::uint32_t handle)
{
    std::lock_guard lock(mutex);
    if (live.erase(handle) == 0) {
        return kRefused;
    }
    records.liveHandles = static_cast<std::uint32_t>(live.size());
    return kOk;
}

std::uint32_t VANTO_STDCALL CreateQuery(const m::QueryRequest* request, std::uint32_t* handle)
{
    if (request == nullptr || handle == nullptr) {
        return kRefused;
    }
    *handle = NewHandle();
    return kOk;
}

std::uint32_t VANTO_STDCALL CreateObject(const m::ObjectRequest* request, std::uint32_t* handle)
{
    if (request == nullptr || handle == nullptr) {
        return kRefused;
    }
    *handle = NewHandle();
    return kOk;
}

std::uint32_t VANTO_STDCALL Activate(std::uint32_t handle, std::uint32_t* out)
{
    if (out == nullptr) {
        return kRefused;
    }
    std::lock_guard lock(mutex);
    ++records.activations;
    records.lastActivated = handle;
    return knobs.activateAnswer;
}

std::uint32_t VANTO_STDCALL QueryData(const m::DataQueryRequest* request)
{
    return request == nullptr ? kRefused : kOk;
}

}  // namespace

ZTDML_EXPORT std::uint32_t VANTO_STDCALL ContextCreate_1_0(std::uint32_t api, std::uint32_t generation,
                                                          const m::CreateData* data, std::uint32_t* context)
{
    std::lock_guard lock(mutex);
    ++records.creates;
    records.lastApi = api;
    records.lastGeneration = generation;
    if (data == nullptr || data->library == nullptr || context == nullptr || knobs.createAnswer != 0) {
        return knobs.createAnswer != 0 ? knobs.createAnswer : kRefused;
    }
    if (data->client != nullptr) {
        records.lastClient = *data->client;
        records.lastHandleValue = data->client->handleValue != nullptr ? *data->client->handleValue : 0;
        if (data->client->options != nullptr) {
            records.lastOptions = *data->client->options;
        }
    }
    records.nonNullClientCallbacks = 0;
    for (unsigned i = 0; data->clientCallbacks != nullptr && i < m::kClientCallbacks; ++i) {
        records.nonNullClientCallbacks += data->clientCallbacks[i] != nullptr;
    }
    m::LibraryTable& table = *data->library;
    table.Set<m::kParameterEntry>(&Parameter);
    table.Set<m::kWriteCommandsEntry>(&WriteCommands);
    table.Set<m::kCommandSizeEntry>(&CommandSize);
    table.Set<m::kCreateQueryEntry>(&CreateQuery);
    table.Set<m::kReleaseQueryEntry>(&ReleaseHandle);
    table.Set<m::kCreateObjectEntry>(&CreateObject);
    table.Set<m::kActivateEntry>(&Activate);
    table.Set<m::kDestroyObjectEntry>(&ReleaseHandle);
    table.Set<m::kQueryDataEntry>(&QueryData);
    *context = records.lastContext = nextContext++;
    return kOk;
}

ZTDML_EXPORT std::uint32_t VANTO_STDCALL ContextDelete_1_0(std::uint32_t context)
{
    std::lock_guard lock(mutex);
    ++records.deletes;
    records.lastDeleted = context;
    return kOk;
}

ZTDML_EXPORT Records ZtdmlStandInRecords()
{
    std::lock_guard lock(mutex);
    return records;
}

ZTDML_EXPORT void ZtdmlStandInSetKnobs(const Knobs* set)
{
    std::lock_guard lock(mutex);
    knobs = set != nullptr ? *set : Knobs{};
}

ZTDML_EXPORT bool ZtdmlStandInRequest(std::uint32_t index, m::MetricsCommandRequest* request)
{
    std::lock_guard lock(mutex);
    if (request == nullptr || index >= requests.size()) {
        return false;
    }
    *request = requests[index];
    return true;
}
