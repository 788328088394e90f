#include "platform/runtime/AdapterRegistry.h"

#include "platform/ddi/AdapterQueryArgs.h"
#include "platform/registry/Registry.h"
#include "platform/windows/WideString.h"

#include "core/Core.h"

#include <stdexcept>

namespace platform::runtime {

namespace {

constexpr std::uint32_t kStatusSuccess = 0;
constexpr std::uint32_t kStatusNoValue = 1;

std::uint32_t ReadDword(std::string_view name, std::uint32_t& value)
{
    RegistryKey key = 0;
    if (OpenRegistryKey(HKEY_LOCAL_MACHINE, kAdapterRegistryKey, KEY_QUERY_VALUE, key) != ERROR_SUCCESS) {
        return kStatusNoValue;
    }
    std::uint32_t type = 0;
    std::uint32_t size = sizeof value;
    const Win32Error error = QueryRegistryValue(key, name, &type, &value, &size);
    CloseRegistryKey(key);
    return error == ERROR_SUCCESS && type == REG_DWORD && size == sizeof value ? kStatusSuccess : kStatusNoValue;
}

ddi::HRESULT Query(const CallbackCall& call)
{
    const auto* request = call.Block<ddi::D3DDDICB_QUERYADAPTERINFO2>();
    if (request == nullptr || request->QueryType != ddi::kQueryAdapterRegistry || request->pPrivateDriverData == nullptr ||
        request->PrivateDriverDataSize != sizeof(ddi::D3DDDI_QUERYREGISTRY_INFO)) {
        return VANTO::E_INVALIDARG;
    }
    auto& record = *static_cast<ddi::D3DDDI_QUERYREGISTRY_INFO*>(request->pPrivateDriverData);
    if (record.ValueType != ddi::kRegistryValueDword) {
        record.Status = kStatusNoValue;
        return VANTO::S_OK;
    }
    std::u16string name;
    for (std::uint32_t i = 0; i < ddi::kRegistryValueNameLength && record.ValueName[i] != 0; ++i) {
        name.push_back(record.ValueName[i]);
    }
    std::uint32_t value = 0;
    record.Status = ReadDword(Utf16ToUtf8(name), value);
    record.OutputDword = record.Status == kStatusSuccess ? value : 0;
    return VANTO::S_OK;
}

}  // namespace

void ServeAdapterRegistry(AdapterCallbackTable& callbacks)
{
    callbacks.SetHandler(ddi::AdapterCallback::QueryAdapterInfo, Query);
}

void SetAdapterRegistryDword(std::string_view name, std::uint32_t value)
{
    RegistryKey key = 0;
    if (CreateRegistryKey(HKEY_LOCAL_MACHINE, kAdapterRegistryKey, KEY_ALL_ACCESS, key) != ERROR_SUCCESS) {
        throw std::runtime_error("cannot create the adapter registry key");
    }
    const Win32Error error = SetRegistryValue(key, name, REG_DWORD, &value, sizeof value);
    CloseRegistryKey(key);
    if (error != ERROR_SUCCESS) {
        throw std::runtime_error("cannot write the adapter registry key");
    }
}

}  // namespace platform::runtime
