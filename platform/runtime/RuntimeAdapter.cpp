#include "platform/runtime/RuntimeAdapter.h"

#include "platform/runtime/DdiTableSizes.h"

namespace platform::runtime {

RuntimeAdapter::RuntimeAdapter(ddi::PFND3D12DDI_OPENADAPTER openAdapter,
                               const ddi::D3DDDI_ADAPTERCALLBACKS* adapterCallbacks)
    : openAdapter_(openAdapter), adapterCallbacks_(adapterCallbacks)
{
}

RuntimeAdapter::~RuntimeAdapter()
{
    if (open_) {
        Close();
    }
}

ddi::HRESULT RuntimeAdapter::Open()
{
    openArgs_ = MakeOpenAdapterArgs(info_, adapterCallbacks_, &functions_);
    ddi::HRESULT hr = openAdapter_(&openArgs_);
    open_ = hr >= 0;
    return hr;
}

ddi::HRESULT RuntimeAdapter::Close()
{
    ddi::HRESULT hr = functions_.pfnCloseAdapter(openArgs_.hAdapter);
    open_ = false;
    return hr;
}

ddi::HRESULT RuntimeAdapter::SupportedVersions(std::uint32_t& count, std::vector<std::uint64_t>* versions)
{
    ddi::HRESULT hr = functions_.pfnGetSupportedVersions(openArgs_.hAdapter, &count, nullptr);
    if (hr < 0 || versions == nullptr) {
        return hr;
    }
    versions->assign(count, 0);
    return functions_.pfnGetSupportedVersions(openArgs_.hAdapter, &count, versions->data());
}

ddi::HRESULT RuntimeAdapter::Caps(std::uint32_t type, void* info, void* data, std::uint32_t size)
{
    const ddi::D3D12DDIARG_GETCAPS args{type, info, data, size};
    return functions_.pfnGetCaps(openArgs_.hAdapter, &args);
}

ddi::HRESULT RuntimeAdapter::CreateDevice(std::uint64_t version, void* deviceMemory)
{
    ddi::D3D12DDIARG_CREATEDEVICE_0003 args{};
    args.Interface = std::uint32_t(version >> 32);
    args.Version = std::uint32_t(version);
    args.hDrvDevice.pDrvPrivate = deviceMemory;
    ddi::HRESULT hr = functions_.pfnCreateDevice(openArgs_.hAdapter, &args);
    version_ = version;
    return hr;
}

ddi::HRESULT RuntimeAdapter::FillTable(std::uint32_t type, std::vector<ddi::DdiFunction>& entries,
                                       std::uint32_t size, std::uint32_t variant,
                                       ddi::D3D12DDI_HRTTABLE runtimeTable)
{
    if (size == 0) {
        size = DdiTableSize(type, version_);
    }
    entries.assign(size / sizeof(ddi::DdiFunction), nullptr);
    return functions_.pfnFillDdiTable(openArgs_.hAdapter, type, entries.data(), size, variant, runtimeTable);
}

}  // namespace platform::runtime
