#include "platform/runtime/RuntimeCommandLists.h"

#include "core/Core.h"

#include <cstdint>

namespace platform::runtime {

namespace {

namespace Core = ddi::CoreLayerCallback;

const void* Pointer(std::uint32_t word) { return reinterpret_cast<const void*>(static_cast<std::uintptr_t>(word)); }

}  // namespace

RuntimeCommandLists::RuntimeCommandLists(CoreLayerCallbackTable& core) : core_(core)
{
    core_.SetHandler(Core::pfnSetCommandListDDITableCb, [this](const CallbackCall& call) {
        std::lock_guard lock(mutex_);
        tables_[Pointer(call.args.at(0))] = Pointer(call.args.at(1));
        return VANTO::S_OK;
    });
    core_.SetHandler(Core::pfnSetCommandListErrorCb, [this](const CallbackCall& call) {
        std::lock_guard lock(mutex_);
        errors_[Pointer(call.args.at(0))].push_back(static_cast<HRESULT>(call.args.at(1)));
        return VANTO::S_OK;
    });
}

RuntimeCommandLists::~RuntimeCommandLists()
{
    core_.SetHandler(Core::pfnSetCommandListDDITableCb, nullptr);
    core_.SetHandler(Core::pfnSetCommandListErrorCb, nullptr);
}

ddi::D3D12DDI_HRTTABLE RuntimeCommandLists::TableOf(ddi::D3D12DDI_HRTCOMMANDLIST list) const
{
    std::lock_guard lock(mutex_);
    auto found = tables_.find(list.handle);
    return {found == tables_.end() ? nullptr : found->second};
}

std::vector<HRESULT> RuntimeCommandLists::ErrorsOf(ddi::D3D12DDI_HRTCOMMANDLIST list) const
{
    std::lock_guard lock(mutex_);
    auto found = errors_.find(list.handle);
    return found == errors_.end() ? std::vector<HRESULT>{} : found->second;
}

}  // namespace platform::runtime
